// Orphaned descendants of engines: processes an engine started that
// escaped its process group (a child that ran setsid, a daemon that forked
// twice) and so outlive the engine, or lost their parent while it ran.
//
// The match program makes itself a child subreaper (BecomeChildSubreaper):
// such a process, once its parent has ended, becomes a child of the match
// program instead of init, and only the match program can reap it. Each
// engine carries a marker (engine_marker.h) that its descendants inherit.
// When an engine has ended, EndOrphansOf ends the orphans that carry its
// marker; an orphan of another engine, whose game may still be in play, is
// never touched; orphans without a readable marker wait for EndAllOrphans
// at the end of the match.
//
// Reaping never takes what the link waits for. The link waits for each
// engine by its pid (or its pidfd); a wait for any child (wait(-1)) would
// steal its exit status. Here every wait names its pid, and only for
// processes that are not engines: an engine's pid is noted (NoteEngine)
// before it can be taken for an orphan, because the engine is started
// while the start hold (HoldForStart) is held, and whatever may take an
// unmarked child (the reaping of a zombie, EndAllOrphans) holds the same
// lock exclusively; it is forgotten (ForgetEngine) only once the link has
// reaped it. A child that carries the marker of an engine that has ended
// is no engine, so ending those takes no hold and never delays a start.
// Orphans being ended are claimed, so that two scans never handle one
// process, and a claimed orphan is signalled only while it is unreaped
// (its pid, and the number of the session it leads, cannot be reused
// before this program reaps it).
//
// Ending an orphan: SIGTERM (to the whole session's process group as well
// when it leads a session, as a process that ran setsid does), up to the
// grace for it to end, then SIGKILL the same way, then waitpid on its pid.
// Its own children then become ours in turn and carry the same marker: the
// scan repeats until it finds none. The grace is waited on a pidfd per
// orphan (poll); where pidfds are not available, SIGKILL follows SIGTERM
// at once. A zombie child that is no engine (an orphan that ended by
// itself) is reaped by any scan, whatever its marker was.
//
// Every operation may be called from any thread; they block only for the
// graces and the final waits.
#ifndef BOTWIRE_SUPERVISE_ORPHANS_H_
#define BOTWIRE_SUPERVISE_ORPHANS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/mutex.h"

namespace botwire::supervise {

// Makes this process a child subreaper (prctl PR_SET_CHILD_SUBREAPER).
// Error: "prctl PR_SET_CHILD_SUBREAPER: ERRNO TEXT". Any thread; it holds
// for the whole process and is kept across fork.
botwire::Error BecomeChildSubreaper();

// A child of this process as /proc shows it.
struct ChildProcess {
  pid_t pid = 0;
  bool zombie = false;          // ended, not reaped yet
  bool session_leader = false;  // its session id is its pid (it ran setsid)
};

// The children of this process, from /proc/PID/stat; none when /proc
// cannot be read. With `thread` (a thread id of this process) only the
// children of that thread and of the main thread, where the kernel keeps
// such lists (otherwise all).
// A snapshot. Any thread.
std::vector<ChildProcess> ListChildren(pid_t thread = 0);

class OrphanReaper {
 public:
  OrphanReaper() = default;
  OrphanReaper(const OrphanReaper&) = delete;
  OrphanReaper& operator=(const OrphanReaper&) = delete;

  // Hold it from before an engine is started until its pid has been noted
  // (or the start has failed). Many starts may hold it at once.
  std::shared_lock<std::shared_mutex> HoldForStart() {
    return std::shared_lock<std::shared_mutex>(scan_mu_);
  }
  // An engine the link watches and reaps; never waited for here. Call while
  // the start hold taken before its start is held.
  void NoteEngine(pid_t pid);
  // After the link has reaped the engine.
  void ForgetEngine(pid_t pid);

  // Ends and reaps every orphan marked with `token` (and their orphans in
  // turn), waiting at most `grace` for each round to end by SIGTERM.
  // `starter`, when not 0, is the thread that started the engine (its
  // gettid()): the kernel hands an orphan to a living thread of the
  // subreaper, the one that started its oldest living ancestor or the
  // first of the thread group, as kernels differ; so only the children of
  // `starter` and of the main thread are read (an orphan found nowhere else
  // would wait for EndAllOrphans). 0 reads every thread's list. Returns how
  // many processes it ended; with `cpu`, adds to it the CPU time they used
  // (each with the children it waited for), as their reaping tells it.
  int EndOrphansOf(std::string_view token, std::chrono::milliseconds grace, pid_t starter = 0,
                   std::chrono::nanoseconds* cpu = nullptr);

  // Ends and reaps every child that is not a noted engine, marked or not:
  // for the end of the match, when no engine is left to start. Returns how
  // many processes it ended.
  int EndAllOrphans(std::chrono::milliseconds grace);

 private:
  // One round over the children of `thread` (0: all): claims the orphans
  // `wanted` picks (given its pid; it reads markers as it needs) and reaps
  // stray zombies. `any`: `wanted` may pick any child, so the whole round
  // holds the scan lock; otherwise only the reaping of zombies does.
  std::vector<ChildProcess> claim(pid_t thread, const std::function<bool(pid_t)>& wanted,
                                  bool any);
  int endWhile(pid_t thread, const std::function<bool(pid_t)>& wanted, bool any,
               std::chrono::milliseconds grace, std::chrono::nanoseconds* cpu = nullptr);
  void unclaim(const std::vector<ChildProcess>& ended);

  // Starts hold it shared; what may take an unmarked child holds it
  // exclusively, so that it sees every started engine noted.
  std::shared_mutex scan_mu_;
  botwire::Mutex mu_;
  // A pid may come back before it is forgotten.
  std::multiset<pid_t> engines_ GUARDED_BY(mu_);
  std::set<pid_t> claimed_ GUARDED_BY(mu_);  // being ended by some caller
};

}  // namespace botwire::supervise

#endif  // BOTWIRE_SUPERVISE_ORPHANS_H_
