#include "botwire/gtpcommand/loop_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "botwire/gtpcommand/test_support.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace botwire::gtpcommand {
namespace {

using Clock = std::chrono::steady_clock;
using testing::Enc;
using testing::TempDir;
using testing::kEngine;
using testing::kPatience;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Records what a client hands over, one entry per call, in order:
//   "err:LINE" "out:LINE" "cut:out" "cut:err" "ended" "input:TEXT" "exit:TEXT"
// `then` (when set) runs after each entry is recorded.
class Events : public LoopTarget {
 public:
  void StdErr(std::string_view line) override { Add("err:" + std::string(line)); }
  void StdOut(std::string_view line) override { Add("out:" + std::string(line)); }
  void LineCut(bool is_stdout) override { Add(is_stdout ? "cut:out" : "cut:err"); }
  void OutputEnded() override { Add("ended"); }
  void InputFailed(const Error& error) override { Add("input:" + error.text()); }
  void Exited(const std::string& description) override { Add("exit:" + description); }

  std::vector<std::string> log;
  std::function<void(const std::string&)> then;

 private:
  void Add(std::string entry) {
    log.push_back(std::move(entry));
    if (then) then(log.back());
  }
};

class LoopClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    children_before_ = testing::CountChildren();
    fds_before_ = testing::OpenFds();
    Error err = EventLoop::Create(&loop_);
    ASSERT_TRUE(err.ok()) << err.text();
  }

  void TearDown() override {
    clients_.clear();
    loop_.reset();
    for (pid_t pid : strays_) kill(pid, SIGKILL);
    // Every client reaped its engine and closed its descriptors.
    EXPECT_EQ(testing::CountChildren(), children_before_);
    EXPECT_EQ(testing::OpenFds(), fds_before_);
  }

  // Starts `command_line` on the loop with `target`; the test fails if it
  // cannot. The client is kept until the test ends (or `Drop`).
  LoopClient* Start(const std::string& command_line, LoopTarget* target,
                    const ClientOptions& options = ClientOptions()) {
    std::unique_ptr<LoopClient> c;
    Error err = LoopClient::Start(loop_.get(), command_line, options, target, &c);
    EXPECT_TRUE(err.ok()) << command_line << ": " << err.text();
    if (!c) return nullptr;
    clients_.push_back(std::move(c));
    return clients_.back().get();
  }

  // The test engine with `args`.
  LoopClient* Engine(const std::string& args, LoopTarget* target,
                     const ClientOptions& options = ClientOptions()) {
    return Start(kEngine + " " + args, target, options);
  }

  void Drop(LoopClient* client) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
      if (it->get() == client) {
        clients_.erase(it);
        return;
      }
    }
  }

  // Runs the loop until a callback stops it; the test fails after
  // kPatience instead of hanging.
  void Run() {
    bool timed_out = false;
    loop_->AddTimer(Clock::now() + kPatience, [&] {
      timed_out = true;
      loop_->Stop();
    });
    loop_->Run();
    EXPECT_FALSE(timed_out) << "the loop did not stop by itself";
  }

  // Stops the loop once `events` records an entry starting with `prefix`.
  void StopAt(Events* events, const std::string& prefix) {
    events->then = [this, prefix](const std::string& e) {
      if (e.rfind(prefix, 0) == 0) loop_->Stop();
    };
  }

  std::unique_ptr<EventLoop> loop_;
  std::vector<std::unique_ptr<LoopClient>> clients_;
  std::vector<pid_t> strays_;  // processes that outlive their engine on purpose
  int children_before_ = 0;
  std::set<int> fds_before_;
};

// An engine that writes and ends at once, before it is sent anything (one
// that cannot load its network, say), is told in full: every line it wrote,
// then its end. (The shared table's engines end on a command, since the
// driver's link drops what comes before its first write.)
TEST_F(LoopClientTest, AnEngineThatEndsAtStartIsToldInFull) {
  std::vector<std::string> flood;
  for (int i = 1; i <= 20000; ++i) flood.push_back("err:flood " + std::to_string(i) + "\n");
  std::vector<std::string> flood_then_exit = flood;
  flood_then_exit.insert(flood_then_exit.end(), {"err:last\n", "out:bye\n", "exit:exit status 4"});
  struct Case {
    std::string args;
    std::vector<std::string> events;
  } cases[] = {
      {"stderr=oops%0A stdout=answer%0Apartial exit=start:0:5",
       {"err:oops\n", "out:answer\n", "out:partial", "exit:exit status 5"}},
      {"stderr=warning%0A stdout=%3D%20x%0A%0A kill=start:0:SEGV",
       {"err:warning\n", "out:= x\n", "out:\n", "exit:signal: segmentation fault"}},
      {"stderr=unfinished exit=start:0:0", {"err:unfinished", "exit:exit status 0"}},
      {"kill=start:0:KILL", {"exit:signal: killed"}},
      // Far more than a pipe holds: the engine is still writing when the
      // loop first looks, and ends right after its last line.
      {"flood:start=20000 stderr=last%0A stdout=bye%0A exit=start:0:4", flood_then_exit},
  };
  for (const Case& c : cases) {
    Events events;
    StopAt(&events, "exit:");
    LoopClient* client = Engine(c.args, &events);
    ASSERT_TRUE(client);
    Run();
    EXPECT_THAT(events.log, ElementsAreArray(c.events)) << c.args;
    EXPECT_TRUE(client->Reaped());
    Drop(client);
    ASSERT_TRUE(EventLoop::Create(&loop_).ok());
  }
}

// Every answer must come after all the standard error its engine wrote
// before it, whichever stream the loop happens to see first, with many
// engines flooding one loop at once.
TEST_F(LoopClientTest, StandardErrorBeforeTheAnswerUnderLoad) {
  constexpr int kEngines = 8;
  constexpr int kMoves = 30;
  constexpr int kFlood = 300;
  constexpr int kAnalysis = 3;
  struct Peer : Events {
    LoopClient* client = nullptr;
    int err_lines = 0;
    int answers = 0;
    bool in_order = true;
  };
  std::vector<std::unique_ptr<Peer>> peers;
  int exited = 0;
  for (int i = 0; i < kEngines; ++i) {
    auto peer = std::make_unique<Peer>();
    Peer* p = peer.get();
    p->then = [&, p](const std::string& e) {
      if (e.rfind("err:", 0) == 0) {
        ++p->err_lines;
      } else if (e.rfind("out:=", 0) == 0) {
        ++p->answers;
        // The answer to quit comes without standard error.
        if (p->answers <= kMoves) {
          p->in_order = p->in_order && p->err_lines == p->answers * (kFlood + kAnalysis);
        }
        EXPECT_TRUE(p->client->Write(p->answers < kMoves ? "genmove b" : "quit").ok());
      } else if (e.rfind("exit:", 0) == 0) {
        if (++exited == kEngines) loop_->Stop();
      }
      p->log.clear();  // only the counts matter here
    };
    peers.push_back(std::move(peer));
  }
  for (auto& p : peers) {
    p->client = Engine("flood:genmove=" + std::to_string(kFlood) +
                           " analysis=v17 lines=" + std::to_string(kAnalysis),
                       p.get());
    ASSERT_TRUE(p->client);
    ASSERT_TRUE(p->client->Write("genmove b").ok());
  }
  Run();
  for (auto& p : peers) {
    EXPECT_EQ(p->answers, kMoves + 1);  // the moves and the quit
    EXPECT_TRUE(p->in_order);
  }
}

// Engines on several loops, each loop on a thread of its own, reached from
// this thread by Post alone, as the match runs them: each engine is made,
// played and destroyed on its loop's thread.
TEST_F(LoopClientTest, EnginesOnLoopThreads) {
  constexpr int kLoops = 4;
  constexpr int kPerLoop = 4;
  constexpr int kMoves = 20;
  struct Game : Events {
    std::unique_ptr<LoopClient> client;
    int answers = 0;
  };
  // Made here; from the first Post on, touched only on its loop's thread,
  // and its client made and destroyed there. The rest is freed here once
  // the threads have been joined.
  std::vector<std::unique_ptr<Game>> games;
  // Declared after the games: on every way out the threads are joined
  // before a game is freed.
  std::unique_ptr<LoopThreads> threads;
  ASSERT_TRUE(LoopThreads::Start(kLoops, &threads).ok());
  std::mutex mu;
  std::condition_variable cv;
  int done = 0;
  std::vector<std::string> failures;  // taken under mu
  const auto finish = [&](const std::string& failure) {
    std::lock_guard<std::mutex> lock(mu);
    if (!failure.empty()) failures.push_back(failure);
    ++done;
    cv.notify_all();
  };
  for (int l = 0; l < kLoops; ++l) {
    EventLoop* loop = threads->loop(l);
    for (int k = 0; k < kPerLoop; ++k) {
      games.push_back(std::make_unique<Game>());
      Game* g = games.back().get();
      ASSERT_TRUE(loop->Post([&, loop, g] {
        g->then = [&, loop, g](const std::string& e) {
          if (!loop->InLoopThread()) finish("called off its loop");
          if (e.rfind("out:=", 0) == 0 && ++g->answers <= kMoves) {
            Error err = g->client->Write(g->answers < kMoves ? "genmove b" : "quit");
            if (!err.ok()) finish(err.text());
          } else if (e.rfind("exit:", 0) == 0) {
            // The client goes from inside its own last call.
            g->client.reset();
            finish(e == "exit:exit status 0" ? "" : e);
          }
          g->log.clear();
        };
        Error err = LoopClient::Start(loop, kEngine + " flood:genmove=50", ClientOptions(), g,
                                      &g->client);
        if (!err.ok() || !g->client->Write("genmove b").ok()) finish("start: " + err.text());
      }));
    }
  }
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, kPatience, [&] { return done == kLoops * kPerLoop; }));
    EXPECT_THAT(failures, ::testing::IsEmpty());
  }
  threads.reset();
}

// The same promise with a shell script for an engine: its lines come from
// separate processes (echo is a builtin, cat is not), as a wrapper's do.
TEST_F(LoopClientTest, StandardErrorBeforeTheAnswerFromAScript) {
  TempDir dir;
  const std::string script = dir.File("engine.sh");
  testing::WriteFile(script,
                     "#!/bin/sh\n"
                     "while read cmd; do\n"
                     "  i=0; while [ $i -lt 50 ]; do echo \"info $i\" >&2; i=$((i+1)); done\n"
                     "  echo 'last words' | cat >&2\n"
                     "  printf '= ok\\n\\n'\n"
                     "done\n",
                     /*executable=*/true);
  Events events;
  LoopClient* c = nullptr;
  int answers = 0, err_lines = 0;
  bool in_order = true;
  events.then = [&](const std::string& e) {
    if (e.rfind("err:", 0) == 0) ++err_lines;
    if (e == "out:= ok\n") {
      ++answers;
      in_order = in_order && err_lines == answers * 51;
      if (answers < 20) {
        EXPECT_TRUE(c->Write("again").ok());
      } else {
        c->CloseInput();
      }
    }
    if (e.rfind("exit:", 0) == 0) loop_->Stop();
  };
  c = Start(script, &events);
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->Write("go").ok());
  Run();
  EXPECT_EQ(answers, 20);
  EXPECT_TRUE(in_order);
  EXPECT_EQ(events.log.back(), "exit:exit status 0");
}

// The sleepers that the test engine leaves behind, by pid, once it has
// started: its answer to the first command comes after the spawn log.
std::vector<pid_t> Sleepers(const std::string& log) {
  std::vector<pid_t> pids;
  const std::string text = testing::ReadFile(log);
  for (std::string_view rest = text; !rest.empty();) {
    size_t lf = rest.find('\n');
    pids.push_back(std::stoi(std::string(rest.substr(0, lf))));
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  }
  return pids;
}

// What the engine leaves in its own process group ends with it; what has
// left the group (and still holds the pipes) neither ends nor holds up
// the exit.
TEST_F(LoopClientTest, WhatTheEngineLeavesBehind) {
  struct Case {
    const char* kind;
    bool own_group;
    bool sleeper_ends;
  } cases[] = {
      {"group", true, true},
      {"group", false, false},
      {"setsid", true, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string log = dir.File("spawned");
    ClientOptions options;
    options.own_process_group = c.own_group;
    Events events;
    LoopClient* client = nullptr;
    int sleeper_fd = -1;
    events.then = [&](const std::string& e) {
      if (e == "out:= \n" && sleeper_fd < 0) {  // the answer to name, not to quit
        std::vector<pid_t> pids = Sleepers(log);
        ASSERT_EQ(pids.size(), 1u);
        if (!c.sleeper_ends) strays_.push_back(pids[0]);
        sleeper_fd = testing::PidFd(pids[0]);
        EXPECT_TRUE(client->Write("quit").ok());
      }
      if (e.rfind("exit:", 0) == 0) loop_->Stop();
    };
    client = Engine(std::string("spawn=") + c.kind + ":600 spawnlog=" + Enc(log), &events,
                    options);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Write("name").ok());
    Run();
    EXPECT_EQ(events.log.back(), "exit:exit status 0") << c.kind;
    ASSERT_GE(sleeper_fd, 0);
    if (c.sleeper_ends) {
      EXPECT_TRUE(testing::Ended(sleeper_fd)) << c.kind;
    } else {
      pollfd p = {sleeper_fd, POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 0), 0) << c.kind << ": the sleeper was ended";
    }
    close(sleeper_fd);
    Drop(client);
    ASSERT_TRUE(EventLoop::Create(&loop_).ok());
  }
}

// The destructor of a client whose engine lives ends it (and its group)
// and reaps it; TearDown checks for children and descriptors.
TEST_F(LoopClientTest, DestroyingALiveClientLeavesNoProcess) {
  struct Case {
    std::string args;
    bool own_group;
  } cases[] = {
      {"hang=name:1", false},
      {"hang=name:1 spawn=group:600", true},
      {"deaf=start:0", true},  // its input pipe full of queued lines
  };
  for (const Case& c : cases) {
    TempDir dir;
    ClientOptions options;
    options.own_process_group = c.own_group;
    Events events;
    LoopClient* client = Engine(c.args + " spawnlog=" + Enc(dir.File("spawned")) +
                                    " stdout=ready%0A",
                                &events, options);
    ASSERT_TRUE(client);
    const int engine_fd = testing::PidFd(client->pid());
    std::vector<int> sleeper_fds;
    events.then = [&](const std::string& e) {
      if (e != "out:ready\n") return;
      for (pid_t pid : Sleepers(dir.File("spawned"))) {
        sleeper_fds.push_back(testing::PidFd(pid));
      }
      for (int i = 0; i < 2000; ++i) {
        EXPECT_TRUE(client->Write("name " + std::string(100, 'n')).ok());
      }
      Drop(client);  // from inside the client's own call
      loop_->Stop();
    };
    Run();
    EXPECT_TRUE(testing::Ended(engine_fd)) << c.args;
    close(engine_fd);
    for (int fd : sleeper_fds) {
      EXPECT_TRUE(testing::Ended(fd)) << c.args;
      close(fd);
    }
    EXPECT_THAT(events.log, ElementsAre("out:ready\n")) << c.args;
    ASSERT_TRUE(EventLoop::Create(&loop_).ok());
  }
}

// The two halves of a start: the spawn on a thread of its own (as a
// spawner thread does it), the attach on the loop, and the client is the
// one Start would have made. An engine spawned and dropped unattached, on
// whatever thread, is ended with its group and reaped; TearDown checks for
// children and descriptors.
TEST_F(LoopClientTest, SpawnedOnAnotherThreadThenAttachedOrDropped) {
  struct Case {
    const char* name;
    bool attach;
    bool own_group;
    bool sleeper;  // a sleeper in its group, started before the drop
  } cases[] = {
      {"attached", true, true, false},
      {"dropped at once", false, false, false},
      {"dropped with a sleeper in its group", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fifo = dir.File("spawned");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Open for reading first, so that the engine's write never waits.
    const int log = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(log, 0);
    ClientOptions options;
    options.own_process_group = c.own_group;
    const std::string command =
        kEngine + " nameis=Two" + (c.sleeper ? " spawn=group:600 spawnlog=" + Enc(fifo) : "");
    std::unique_ptr<SpawnedEngine> spawned;
    Error spawn_error;
    std::thread spawner([&] { spawn_error = LoopClient::Spawn(command, options, &spawned); });
    spawner.join();
    ASSERT_TRUE(spawn_error.ok()) << spawn_error.text();
    ASSERT_TRUE(spawned);
    const pid_t pid = spawned->pid();
    const int engine_fd = testing::PidFd(pid);
    ASSERT_GE(engine_fd, 0);
    int sleeper_fd = -1;
    if (c.sleeper) {
      pollfd p = {log, POLLIN, 0};
      ASSERT_EQ(poll(&p, 1, static_cast<int>(kPatience.count())), 1);
      char buf[64] = {};
      ASSERT_GT(read(log, buf, sizeof buf - 1), 0);
      sleeper_fd = testing::PidFd(static_cast<pid_t>(std::stoi(buf)));
      ASSERT_GE(sleeper_fd, 0);
    }
    if (c.attach) {
      Events events;
      std::unique_ptr<LoopClient> client;
      Error attached = LoopClient::Attach(loop_.get(), std::move(spawned), &events, &client);
      ASSERT_TRUE(attached.ok()) << attached.text();
      EXPECT_EQ(client->pid(), pid);
      StopAt(&events, "exit:");
      ASSERT_TRUE(client->Write("name").ok());
      ASSERT_TRUE(client->Write("quit").ok());
      Run();
      EXPECT_THAT(events.log, ElementsAre("out:= Two\n", "out:\n", "out:= \n", "out:\n",
                                          "exit:exit status 0"));
    } else {
      spawned.reset();  // on this thread, not the spawner's
      EXPECT_TRUE(testing::Ended(engine_fd));
      if (sleeper_fd >= 0) {
        EXPECT_TRUE(testing::Ended(sleeper_fd));
      }
    }
    close(engine_fd);
    if (sleeper_fd >= 0) close(sleeper_fd);
    close(log);
  }
}

// An engine that never reads: writes queue, nothing blocks, and another
// engine on the same loop goes on answering.
TEST_F(LoopClientTest, AnEngineThatNeverReadsHoldsUpNothing) {
  Events deaf_events, live_events;
  LoopClient* deaf = Engine("deaf=start:0", &deaf_events);
  LoopClient* live = nullptr;
  ASSERT_TRUE(deaf);
  // Far more than a pipe holds.
  const std::string line(1000, 'w');
  for (int i = 0; i < 4000; ++i) ASSERT_TRUE(deaf->Write(line).ok());
  EXPECT_EQ(deaf->Queued(), 4000u * 1001u);
  EXPECT_LT(deaf->Written(), deaf->Queued());
  int answers = 0;
  live_events.then = [&](const std::string& e) {
    if (e.rfind("out:=", 0) != 0) return;
    // The deaf engine's queue grows on the way; the live one is not held up.
    EXPECT_TRUE(deaf->Write(line).ok());
    if (++answers < 200) {
      EXPECT_TRUE(live->Write("genmove w").ok());
    } else {
      loop_->Stop();
    }
  };
  live = Engine("analysis=none", &live_events);
  ASSERT_TRUE(live);
  ASSERT_TRUE(live->Write("genmove w").ok());
  Run();
  EXPECT_EQ(answers, 200);
  EXPECT_LT(deaf->Written(), deaf->Queued());
  // The last line has not been touched: it can be taken back, and the next
  // line is queued where it was.
  const uint64_t before = deaf->Queued();
  EXPECT_TRUE(deaf->Retract());
  EXPECT_EQ(deaf->Queued(), before - 1001);
  EXPECT_TRUE(deaf->Write("x").ok());
  EXPECT_EQ(deaf->Queued(), before - 1001 + 2);
  EXPECT_TRUE(deaf_events.log.empty());
}

// The CPU time this thread has used.
std::chrono::nanoseconds ThreadCpuTime() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Engines in the states that leave a descriptor forever ready if it is
// still watched (a full input with lines queued, an output or error stream
// at its end, a process that lives on): the loop over them waits, it does
// not spin. Measured over a stretch of wall time in which nothing happens.
TEST_F(LoopClientTest, IdleEnginesCostNoTime) {
  TempDir dir;
  const std::string no_stderr = dir.File("no-stderr.sh");
  testing::WriteFile(no_stderr, "#!/bin/sh\nexec 2>&-\necho ready\nexec sleep 600\n",
                     /*executable=*/true);
  Events deaf_events, closed_events, quiet_events;
  LoopClient* deaf = Engine("deaf=start:0", &deaf_events);
  LoopClient* closed = Engine("closeout=name:1", &closed_events);
  ASSERT_TRUE(deaf && closed);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(deaf->Write(std::string(999, 'w')).ok());
  ASSERT_TRUE(closed->Write("name").ok());
  int settled = 0;
  constexpr std::chrono::milliseconds kStretch{200};
  std::chrono::nanoseconds used{};
  const auto measure = [&] {
    if (++settled < 2) return;
    const std::chrono::nanoseconds start = ThreadCpuTime();
    loop_->AddTimer(Clock::now() + kStretch, [&, start] {
      used = ThreadCpuTime() - start;
      loop_->Stop();
    });
  };
  closed_events.then = [&](const std::string& e) {
    if (e == "ended") measure();
  };
  quiet_events.then = [&](const std::string& e) {
    if (e == "out:ready\n") measure();
  };
  ASSERT_TRUE(Start(no_stderr, &quiet_events));
  Run();
  EXPECT_EQ(settled, 2);
  // A loop that spins would use about all of it.
  EXPECT_LT(used, kStretch / 4);
  EXPECT_LT(deaf->Written(), deaf->Queued());
}

// A write to an engine that has closed its input fails from the loop,
// whether the pipe was empty (the write itself fails) or full of queued
// lines (the failure comes when the pipe is watched for room); later
// writes are refused.
TEST_F(LoopClientTest, WriteFailures) {
  struct Case {
    const char* script;
    int lines;  // written on "ready", 1000 bytes each
  } cases[] = {
      {"exec 0<&-\necho ready\nexec sleep 600\n", 1},
      // It reads one line and closes its input with the pipe full behind it.
      {"echo ready\nread line\nexec 0<&-\nexec sleep 600\n", 300},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string script = dir.File("closes-input.sh");
    testing::WriteFile(script, std::string("#!/bin/sh\n") + c.script, /*executable=*/true);
    Events events;
    LoopClient* client = nullptr;
    events.then = [&](const std::string& e) {
      if (e == "out:ready\n") {
        for (int i = 0; i < c.lines; ++i) {
          // The engine may close its input while the lines go in: from
          // then on a write is refused with the failure.
          Error err = client->Write(std::string(999, 'w'));
          if (!err.ok()) {
            EXPECT_EQ(err.text(), "write: broken pipe");
            break;
          }
        }
        // Never told from inside Write.
        EXPECT_EQ(events.log.size(), 1u);
      } else if (e.rfind("input:", 0) == 0) {
        loop_->Stop();
      }
    };
    client = Start(script, &events);
    ASSERT_TRUE(client);
    Run();
    EXPECT_THAT(events.log, ElementsAre("out:ready\n", "input:write: broken pipe")) << c.script;
    EXPECT_FALSE(client->Retract()) << c.script;  // the queue was dropped
    struct Refusal {
      const char* what;
      std::function<Error()> write;
      const char* text;
    } refusals[] = {
        {"a line feed", [&] { return client->Write("name\nquit"); }, "command holds a line feed"},
        {"after the failure", [&] { return client->Write("name"); }, "write: broken pipe"},
        {"after CloseInput",
         [&] {
           client->CloseInput();
           client->CloseInput();
           return client->Write("name");
         },
         "write: file already closed"},
    };
    for (const Refusal& r : refusals) {
      Error err = r.write();
      EXPECT_EQ(err.ok() ? "ok" : err.text(), r.text) << c.script << ": " << r.what;
    }
    Drop(client);
    ASSERT_TRUE(EventLoop::Create(&loop_).ok());
  }
}

}  // namespace
}  // namespace botwire::gtpcommand
