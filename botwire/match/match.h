// botwire-match: plays two engines against each other, or a tournament of
// several (plan.h says who plays whom in which game), keeps every game as
// an SGF record and a results line, and prints who is stronger.
//
// RunMatch first looks at everything that can refuse the match before it
// writes anything (outputs.h, the results file, the records directory, a
// stop file), then checks every engine (preflight.h) when this run has
// games to play, then plays the games of this run's shard that the results file
// does not hold yet, -threads at a time, each with engines of its own
// (game.h). As each game ends, its record is written, then its results
// line, then the progress (progress.h), on standard error.
//
// Threads (run_on_loops.h and run_on_threads.h tell each design in full,
// run.h what the games share). The games run on event loops:
// min(-threads, cores, 8) loop threads (gtpcommand/event_loop.h), the
// -threads games at once spread over them. Each game is a coroutine that lives on one loop: its engines'
// processes are started by one of two spawner threads (a start blocks
// until the child has exec'd) and then linked there (LoopLink over
// LoopSession), the loop's thread owns their pipes and pidfds, and every
// reply, deadline (a timer of the loop) and end resumes the game there;
// nothing on a loop blocks for long. When
// a game ends, a writer thread of the run keeps it (record flushed to disk
// and renamed, results line, progress, report), so that no loop waits for
// the disk, and then starts the next game on the same loop. Ending an
// engine's orphans, which waits up to a grace, runs on the live list's
// helper thread (live_engines.h). No thread is made per game or engine:
// the match runs on its main thread, the signal thread, the loops, the
// spawners, the writer and the helper: 16 at most. With the environment variable
// BOTWIRE_MATCH_DESIGN=threads each game runs instead on a thread of its
// own over GTPSession (its sessions on one loop thread), the design of earlier
// releases, kept for the benchmarks' comparison; results, records and
// messages are the same either way. The check before the first game runs
// on GTPSession in the main thread in both.
// At the end it prints the summary table (summary.h) of every game of the
// results file and of this run on standard output, and under it the
// statistics (standings_text.h: each pairing's Elo difference and LOS, a
// tournament's ratings and crosstable, the sequential test).
//
// Ends without a stop. With -sprt (in a run that is no shard) the test is
// recomputed, under the run's lock, after each game that completes one of
// its samples, from the counts of every game of the results file and of
// this run (tally.h); once it accepts H0 or H1 the decision stands (the
// games counted after it move the LLR, not the state), the line of that
// game records it, and the schedule is closed (schedule.h): no further pair
// starts, the games in play and the second game of every started pair are
// played, and the match ends with status 0. A continued match whose file
// holds the decision plays nothing. With -stop-file, a stop file that
// exists before the first game ends the run at once (status 3; a shard's
// 0); one that appears later is asked for by each worker before it takes a
// game, and closes the schedule the same way. A shard never closes on its
// own test.
//
// The report. With -report the page (report.h) is rewritten, under the
// run's lock, after a game when the last page is 5 seconds old, and once
// more at the end; a page that cannot be written is left as it was, told
// on standard error when it first fails and again at the end, and the
// match goes on (and ends with status 1).
//
// Stops. SIGINT, SIGTERM, SIGHUP or SIGQUIT (signals.h), or a failure that
// ends the match: no new game starts, every engine still running is ended
// in order at once (live_engines.h), the games in play end as Void
// (interrupted) and are written like any other, and the summary is
// printed. A later run with the same results file plays them again.
// However the program ends, short of SIGKILL of itself, no engine is left:
// they are ended before RunMatch returns, and a crash kills their process
// groups and every process that carries a marker of this match
// (crash_cleanup.h).
//
// What engines leave. RunMatch makes the program a child subreaper at once:
// a process an engine started outside its process group (setsid, a
// daemon) comes to this program when its parent ends, and is ended with
// its engine's game, never another game's (orphans.h); what is left at the
// end, marked or not, is ended before RunMatch returns.
//
// Logs. With -log-dir each game writes one file per engine with its GTP
// traffic and standard error (game_log.h); the directory is made at start.
//
// Descriptors. RunMatch first raises its soft limit of open files to the
// hard limit, and refuses a match whose -threads games at once would need
// more than that (open_files.h), before anything else is done.
#ifndef BOTWIRE_MATCH_MATCH_H_
#define BOTWIRE_MATCH_MATCH_H_

#include "botwire/match/options.h"

namespace botwire::match {

// Plays the match; returns the exit status:
//   0    every game of the shard has been played, or the test has
//        decided; or a shard found the stop file before its first game
//   1    the -threads games at once need more open files than the limit
//        allows (open_files.h), an engine cannot start or fails the check
//        before the first game
//        (no game is played and no table printed), three games in a row
//        ended with a refused set-up, a file cannot be read or written (a
//        log among them; the report: after the games, with the table), or
//        the program cannot become a subreaper: the message
//        "botwire-match: TEXT" is on standard error
//   2    a file given is refused before any game, nothing written at all:
//        an output outputs.h refuses; -results names no results file of
//        this program (a link among them), one that another match is using
//        (it is locked while a match runs), one of a match with other
//        settings (a larger -games extends the match; a smaller one is
//        refused), or one whose lines name a game the match does not have
//        or give a game two results ("PATH:N: ..."); or -sgf-dir holds a
//        record of this match that this run would have to overwrite
//   3    the stop file existed before the first game, in a match without
//        -shard: "botwire-match: stop file PATH exists: no game started",
//        nothing written, no table
//   128+N  stopped by signal N (130 SIGINT, 143 SIGTERM); stopped before
//        the first game (while the results file is read, say), it prints
//        no table
// Call once, from main's flow, before any other thread has started.
int RunMatch(const MatchOptions& options);

// Prints the summary of the results files options.summary names on
// standard output: each file's games as LatestGames gives them; a game
// (its match's identity and its number) that two files hold counts once
// when its lines are the same. The files of one match (its shards) add up;
// the files of different matches get one table each, under a line
// "match ID: SETTINGS". The test's decision is the one the file of an
// unsharded match recorded; shards, which never run the test, have it
// from the merged games replayed in order over their prefix without a gap
// (tally.h, SummariseGames). Returns 0; or, with "botwire-match: TEXT" on
// standard error, 1 when a file cannot be read or holds a line that is no
// results line, and 2 when a file is no results file of this program,
// gives a game two results or names one its match does not have, or two
// files hold different lines for one game:
//   game K of match ID differs between FILE and FILE
// Under each table, the statistics of its match (paired or not, and its
// test, as its settings line says; -anchor names an engine by its NAME or
// its name). With options.json, the statistics alone as one JSON line
// (stats_json.h). Also refused with status 2: -json over the files of more
// than one match, and an -anchor that names no engine:
//   -json takes the results files of one match; these hold 2 (ID, ID, ...)
//   -anchor "TEXT": no engine is named "NAME"
int RunSummary(const MatchOptions& options);

}  // namespace botwire::match

#endif  // BOTWIRE_MATCH_MATCH_H_
