// botwire-regress end to end: the real program against the test engine
// (suites written here, one per case) and against GNU Go (the suite in
// testdata/regress/gnugo, with GNU Go's own answers as expectations).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testsupport/program_run.h"
#include "testsupport/supervised_run.h"

namespace botwire::regress {
namespace {

using testsupport::supervised::Percent;
using testsupport::supervised::ProgramRun;
using testsupport::supervised::ReadFile;
using testsupport::supervised::TempDir;
using testsupport::supervised::WriteFile;

// The build passes in these three paths as macros.
const std::string kRegress = REGRESS_PATH;
const std::string kEngine = TESTENGINE_PATH;
const std::string kSuites = SUITE_DIR;

// The outcome of every test in a results file, as "NUMBER outcome", in order.
std::vector<std::string> Outcomes(const std::string& results) {
  std::vector<std::string> out;
  size_t start = 0;
  // Takes only lines that end in "\n". A line that is not JSON, or lacks a field, throws and so
  // fails the test.
  for (size_t lf; (lf = results.find('\n', start)) != std::string::npos; start = lf + 1) {
    const nlohmann::json j = nlohmann::json::parse(results.substr(start, lf - start));
    out.push_back(std::to_string(j.at("number").get<int64_t>()) + " " +
                  j.at("outcome").get<std::string>());
  }
  return out;
}

bool Installed(const std::string& program) {
  // The shell's "command -v" exits with 0 only when it finds the program.
  return system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Debian installs GNU Go in /usr/games, which root's PATH often leaves out.
std::string GnuGo() {
  if (Installed("gnugo")) return "gnugo";
  if (access("/usr/games/gnugo", X_OK) == 0) return "/usr/games/gnugo";
  // Empty means not installed, and the caller then skips its test.
  return "";
}

class RegressTest : public ::testing::Test {
 public:
  ProgramRun Run(std::vector<std::string> args) {
    ProgramRun run = testsupport::supervised::Run(kRegress, args, dir_.path());
    EXPECT_TRUE(run.leftovers.empty()) << "engines left behind";
    return run;
  }
  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

 protected:
  TempDir dir_;
};

// Each row: a suite, the engine's arguments, the outcomes it must give and
// the exit status. The test engine answers "t1" with B2 and so on.
TEST_F(RegressTest, SuitesAgainstTheTestEngine) {
  const std::string answers = "answer:t1=B2 answer:t2=A1 answer:t3=" + Percent("W+3.5") +
                              " answer:name=tester";
  struct Case {
    const char* what;
    std::string suite;
    // These words script the engine. "hang=t1:2" makes it answer the first t1 and hang on the
    // second. "fail=genmove" makes that command give an error answer.
    std::string engine_args;
    // Added after -results and before the file name, since the first word without a hyphen ends
    // the options.
    std::vector<std::string> args;
    std::vector<std::string> want;
    int status;
  };
  // In an expectation "!" turns the match round, a "*" at the end says the test is known to fail,
  // and "&" has the result ignored. In the timeout row test 2 hangs, 3 is not run because its
  // position is lost, and boardsize lets a fresh engine answer 4 with its own first t1. In the
  // -only row tests 2 and 4 are left out: test 2 would fail, as t2 answers A1, so status 0 shows
  // that it did not run.
  const Case cases[] = {
      {"patterns", 
       "boardsize 9\n"
       "1 t1\n#? [A1|B2]\n"
       "2 t1\n#? [B]\n"                 // the whole line must match
       "3 t3\n#? [(B|W)\\+[0-9.]+]\n"
       "4 t2\n#? [!B2]\n"
       "5 t2\n#? [!A1]\n",
       answers, {}, {"1 pass", "2 unexpected-fail", "3 pass", "4 pass", "5 unexpected-fail"}, 1},
      {"expected failures, ignored, no expectation",
       "1 t1\n#? [A1]*\n"
       "2 t1\n#? [B2]*\n"
       "3 t2\n#? [C3]&\n"
       "4 name\n",
       answers, {}, {"1 fail", "2 unexpected-pass", "3 ignored", "4 no-expectation"}, 1},
      {"all as expected",
       "1 t1\n#? [B2]\n2 t2\n#? [B2]*\n3 name\n#? [TESTER]\n",
       answers, {"-ignore-case"}, {"1 pass", "2 fail", "3 pass"}, 0},
      {"set-up error until the next reset",
       "loadsgf missing.sgf 3\n1 t1\n#? [B2]\nclear_board\n2 t1\n#? [B2]\n",
       answers + " fail=loadsgf", {}, {"1 error", "2 pass"}, 1},
      {"an error answer to a test",
       "1 t1\n#? [B2]\n2 genmove b\n#? [.*]\n",
       answers + " fail=genmove", {}, {"1 pass", "2 error"}, 1},
      {"a timeout: a fresh engine resumes at the next reset",
       "komi 6.5\n1 t1\n#? [B2]\n2 t1\n#? [B2]\n3 t1\n#? [B2]\nboardsize 9\n4 t1\n#? [B2]\n",
       answers + " hang=t1:2", {"-command-time", "300ms"},
       {"1 pass", "2 timeout", "3 not-run", "4 pass"}, 1},
      {"a crash in the middle of the file",
       "1 t1\n#? [B2]\n2 t2\n#? [A1]\nplay b C3\n3 t1\n#? [B2]\nclear_board\n4 t1\n#? [B2]\n",
       answers + " exit=t2:1:3", {}, {"1 pass", "2 error", "3 not-run", "4 pass"}, 1},
      {"-only runs the set-up of the named tests",
       "boardsize 9\n1 t1\n#? [B2]\n2 t2\n#? [B2]\nplay b C3\n3 t1\n#? [B2]\n4 t2\n#? [B2]\n",
       answers, {"-only", "1,3"}, {"1 pass", "3 pass"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row writes over the same suite and results files. The program reads the last row's
    // results for their times and then replaces them, so the outcomes below are this row's alone.
    WriteFile(Path("case.tst"), c.suite);
    std::vector<std::string> args = {"-engine", kEngine + " " + c.engine_args, "-results",
                                     Path("out.jsonl")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("case.tst");
    const ProgramRun run = Run(args);
    // The output is printed on a mismatch, as it names the tests that went wrong.
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(Outcomes(ReadFile(Path("out.jsonl"))), c.want) << run.out;
  }
}

// Follows one timeout through: test 1 passes, test 2 hangs, and clear_board is the reset at which
// a second engine takes over for test 3. The engine's own log then shows what that second engine
// was told.
TEST_F(RegressTest, FreshEngineHearsTheOptionsAndRunsInTheFilesDirectory) {
  // The suite lies one level below the directory the program runs in, so the log turns up beside
  // it only if the engine was started there.
  ASSERT_EQ(mkdir(Path("suite").c_str(), 0755), 0);
  WriteFile(Path("suite/a.tst"),
            "komi 6.5\nboardsize 9\n1 t1\n#? [B2]\nplay b C3\nkomi 0.5\n2 t1\n#? [B2]\n"
            "clear_board\n3 t1\n#? [B2]\n");
  // The log is named relative to the engine's working directory.
  const ProgramRun run = Run({"-engine", kEngine + " answer:t1=B2 hang=t1:2 log=engine.log",
                              "-command-time", "200ms", "suite/a.tst"});
  EXPECT_EQ(run.status, 1);
  // The time varies from run to run, so it is cut out of the output itself: the three characters
  // before the first " s", such as "0.4". Everything else in the line is fixed.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "suite/a.tst: 2 of 3 passed, 0 unexpected passes, 0 unexpected failures, "
            "1 timeout, " + run.out.substr(run.out.find(" s\n") - 3, 3) + " s")
      << run.out;
  EXPECT_NE(run.out.find("suite/a.tst:2 timeout: timeout after 200ms\n"), std::string::npos)
      << run.out;
  // The second engine heard both komi commands, in order, before the
  // position was built again; "play" was not replayed.
  const std::string log = ReadFile(Path("suite/engine.log"));
  // The first engine logs two t1 commands, the second being the one that hangs. The next "komi
  // 6.5" after them is therefore the start of the second engine's log.
  const size_t second = log.find("komi 6.5", log.find("t1", log.find("t1") + 1));
  ASSERT_NE(second, std::string::npos) << log;
  // The text begins after the first command's number. "boardsize 9" is absent as well as "play b
  // C3".
  EXPECT_EQ(log.substr(second), "komi 6.5\n2 komi 0.5\n3 clear_board\n4 t1\n5 quit\n")
      << log;
}

TEST_F(RegressTest, ExitStatusesAndTheJunitReport) {
  WriteFile(Path("ok.tst"), "1 t1\n#? [B2]\n");
  // One test for each kind: an unexpected failure, an unexpected pass, a pass, and a t2 on which
  // the engine hangs.
  WriteFile(Path("bad.tst"), "1 t1\n#? [A1]\n2 t1\n#? [B2]*\n3 t1\n#? [B2]\n4 t2\n#? [x]\n");
  const std::string engine = kEngine + " answer:t1=B2 hang=t2:1";
  // No time limit is given here, which costs nothing: ok.tst never sends the t2 that hangs.
  EXPECT_EQ(Run({"-engine", engine, "ok.tst"}).status, 0);
  // ok.tst comes first and could run, but the missing file is noticed before any engine starts, so
  // standard output stays empty.
  const ProgramRun missing = Run({"-engine", engine, "ok.tst", "missing.tst"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "botwire-regress: cannot read missing.tst: no such file or directory\n");
  // An engine that cannot start counts as a bad result, status 1; a command line without a suite
  // is a mistake, status 2.
  EXPECT_EQ(Run({"-engine", kEngine + "-missing", "ok.tst"}).status, 1);
  EXPECT_EQ(Run({"-engine", engine}).status, 2);

  const ProgramRun run = Run({"-engine", engine, "-command-time", "200ms", "-junit",
                              Path("report.xml"), "ok.tst", "bad.tst"});
  EXPECT_EQ(run.status, 1);
  const std::string xml = ReadFile(Path("report.xml"));
  // One test from ok.tst and four from bad.tst. The unexpected pass counts as a failure beside the
  // unexpected failure, and the timeout is the error. The pattern stops before the time, which
  // varies.
  EXPECT_NE(xml.find("<testsuites name=\"botwire-regress\" tests=\"5\" failures=\"2\" "
                     "errors=\"1\" skipped=\"0\""),
            std::string::npos)
      << xml;
  if (!Installed("xmllint")) {
    // Skipping returns from the test, so only the schema check is lost; the checks above have
    // already been made.
    GTEST_SKIP() << "xmllint is not installed (Debian libxml2-utils): schema check skipped";
  }
  const std::string check = "xmllint --noout --schema " + kSuites + "/junit.xsd " +
                            Path("report.xml") + " 2>&1";
  EXPECT_EQ(system(check.c_str()), 0) << xml;
}

// A file that cannot be read or written is named with the reason: a .tst
// file is its own result, a report ends the run with status 2.
TEST_F(RegressTest, FilesThatCannotBeReadOrWritten) {
  WriteFile(Path("ok.tst"), "1 t1\n#? [B2]\n");
  WriteFile(Path("big.tst"), "");
  ASSERT_EQ(truncate(Path("big.tst").c_str(), (64 << 20) + 1), 0);
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // a line of standard output; empty: any
    std::string err;
  };
  const Case cases[] = {
      {{"big.tst"}, 1, "big.tst: cannot read big.tst: larger than 64 MiB", ""},
      // Found before the run (nothing on standard output)...
      {{"-results", "nodir/r.jsonl", "ok.tst"}, 2, "",
       "botwire-regress: -results nodir/r.jsonl: nodir/r.jsonl.lock: no such file or "
       "directory\n"},
      {{"-junit", "sub", "ok.tst"}, 2, "", "botwire-regress: cannot write sub: is a directory\n"},
      {{"-report", "ok.tst", "ok.tst"}, 2, "",
       "botwire-regress: cannot write ok.tst: not a directory\n"},
      // ... or at its end, after the results: said, and status 2 all the same.
      {{"-junit", "nodir/r.xml", "ok.tst"}, 2, "ok.tst: 1 of 1 passed",
       "botwire-regress: cannot write nodir/r.xml: no such file or directory\n"},
      {{"-report", "sub/none/report", "ok.tst"}, 2, "ok.tst: 1 of 1 passed",
       "botwire-regress: cannot make sub/none/report: no such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = {"-engine", kEngine + " answer:t1=B2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = Run(args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    EXPECT_EQ(run.err, c.err);
  }
  // A failed write leaves no temporary file behind, hidden or not.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"big.tst", "ok.tst", "sub"}));
}

// A report that cannot be written into a read-only directory: the old file
// stays as it was. Root writes there all the same.
TEST_F(RegressTest, AReadOnlyDirectoryKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores a read-only directory: not checked as root";
  WriteFile(Path("ok.tst"), "1 t1\n#? [B2]\n");
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  WriteFile(Path("sub/r.xml"), "old");
  ASSERT_EQ(chmod(Path("sub").c_str(), 0555), 0);
  const ProgramRun run = Run({"-engine", kEngine + " answer:t1=B2", "-junit", "sub/r.xml",
                              "ok.tst"});
  ASSERT_EQ(chmod(Path("sub").c_str(), 0755), 0);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "botwire-regress: cannot write sub/r.xml: permission denied\n");
  EXPECT_EQ(ReadFile(Path("sub/r.xml")), "old");
}

// Runs the program on ok.tst with `outputs` and an engine that would log
// its start: the run must end with status 2 and `err` before any engine
// has started.
void ExpectRefusedFirst(RegressTest* test, std::vector<std::string> outputs,
                        const std::string& err) {
  SCOPED_TRACE(outputs[0] + " " + outputs[1]);
  std::vector<std::string> args = {"-engine", kEngine + " answer:t1=B2 log=engine.log"};
  args.insert(args.end(), outputs.begin(), outputs.end());
  args.push_back("ok.tst");
  const ProgramRun run = test->Run(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "botwire-regress: " + err + "\n");
  EXPECT_NE(access(test->Path("engine.log").c_str(), F_OK), 0) << "an engine was started";
}

// The kind of what stands at `path`, not followed.
mode_t TypeAt(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & S_IFMT;
}

// What stands at an output's name and is no regular file is refused before
// any engine starts, with nothing written: a link (its file keeps its
// text), a FIFO, a directory.
TEST_F(RegressTest, OutputsThatAreNoRegularFilesAreRefusedFirst) {
  WriteFile(Path("ok.tst"), "1 t1\n#? [B2]\n");
  WriteFile(Path("victim"), "keep");
  ASSERT_EQ(mkdir(Path("rep").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("r.jsonl").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Path("rep/index.html").c_str(), 0644), 0);
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("j.xml").c_str()), 0);
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("v.jsonl.lock").c_str()), 0);
  ASSERT_EQ(symlink(Path("dir").c_str(), Path("replink").c_str()), 0);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-results", "r.jsonl"}, "cannot write r.jsonl: is a FIFO"},
      {{"-junit", "j.xml"}, "cannot write j.xml: is a symbolic link"},
      {{"-junit", "dir"}, "cannot write dir: is a directory"},
      {{"-report", "rep"}, "cannot write rep/index.html: is a FIFO"},
      {{"-report", "replink"}, "cannot write replink: is a symbolic link"},
      {{"-results", "v.jsonl"}, "-results v.jsonl: v.jsonl.lock: is a symbolic link"},
  };
  for (const auto& [outputs, err] : cases) ExpectRefusedFirst(this, outputs, err);
  EXPECT_EQ(ReadFile(Path("victim")), "keep");
  const std::pair<const char*, mode_t> kept[] = {
      {"r.jsonl", S_IFIFO}, {"rep/index.html", S_IFIFO}, {"j.xml", S_IFLNK},
      {"v.jsonl.lock", S_IFLNK}, {"replink", S_IFLNK}};
  for (const auto& [name, type] : kept) EXPECT_EQ(TypeAt(Path(name)), type) << name;
  EXPECT_TRUE(std::filesystem::is_empty(Path("dir")));
}

// As root, a device node at an output's name (here one that works as
// /dev/null does) stays the device it is: "-results /dev/null" must not
// replace the system's.
TEST_F(RegressTest, ADeviceStaysADevice) {
  WriteFile(Path("ok.tst"), "1 t1\n#? [B2]\n");
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
  if (mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod(Path("dir/001-ok.tst.html").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod needs root (CI runs this as root): device outputs not checked";
  }
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-results", "null"}, "cannot write null: is a device"},
      {{"-junit", "null"}, "cannot write null: is a device"},
      {{"-report", "dir"}, "cannot write dir/001-ok.tst.html: is a device"},
  };
  for (const auto& [outputs, err] : cases) ExpectRefusedFirst(this, outputs, err);
  for (const char* name : {"null", "dir/001-ok.tst.html"}) {
    struct stat st {};
    ASSERT_EQ(lstat(Path(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << name;
    EXPECT_EQ(st.st_rdev, makedev(1, 3)) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("dir")),
                          std::filesystem::directory_iterator()),
            1);
}

// A link planted where a writer with a fixed temporary name would write
// ("r.jsonl.tmp") is never followed; the results take a new file's mode.
TEST_F(RegressTest, ALinkAtATemporaryNameIsNeverFollowed) {
  WriteFile(Path("ok.tst"), "1 t1\n#? [B2]\n");
  WriteFile(Path("victim"), "keep");
  ASSERT_EQ(symlink(Path("victim").c_str(), Path("r.jsonl.tmp").c_str()), 0);
  const ProgramRun first = Run({"-engine", kEngine + " answer:t1=B2", "-results", "r.jsonl",
                                "ok.tst"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(Outcomes(ReadFile(Path("r.jsonl"))), std::vector<std::string>{"1 pass"});
  EXPECT_EQ(ReadFile(Path("victim")), "keep");
  struct stat st {};
  ASSERT_EQ(lstat(Path("r.jsonl").c_str(), &st), 0);
  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(lstat(Path("r.jsonl.tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Two runs at once on one results file: the second refuses it while the
// first holds it (its engine has started, so it has read the file), and
// the first, stopped, writes what it has.
TEST_F(RegressTest, TwoRunsAtOnceOnOneResultsFile) {
  WriteFile(Path("ok.tst"), "1 t1\n#? [B2]\n");
  // The first run's engine logs what it hears into a FIFO, so that this
  // test knows, without waiting blindly, when it has been started.
  ASSERT_EQ(mkfifo(Path("heard").c_str(), 0644), 0);
  const int heard = open(Path("heard").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(heard, 0);
  testsupport::supervised::Started first = testsupport::supervised::Start(
      kRegress,
      {"-engine", kEngine + " hang=t1:1 log=heard", "-command-time", "60s", "-results",
       "r.jsonl", "ok.tst"},
      dir_.path());
  ASSERT_GT(first.pid, 0);
  pollfd p = {heard, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 30000), 1) << "the first run's engine heard nothing in 30 s";
  close(heard);

  // Run alone would take the first run for a leftover of this one.
  const testsupport::ProgramOutput second = testsupport::Collect(testsupport::StartProgram(
      kRegress, "botwire-regress",
      {"-engine", kEngine + " answer:t1=B2 log=second.log", "-results", "r.jsonl", "ok.tst"},
      dir_.path()));
  EXPECT_EQ(second.status, 2);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "botwire-regress: -results r.jsonl: in use by another run\n");
  EXPECT_NE(access(Path("second.log").c_str(), F_OK), 0) << "the second run started an engine";

  kill(first.pid, SIGTERM);
  const ProgramRun stopped = testsupport::supervised::Finish(first, std::chrono::seconds(10));
  EXPECT_EQ(stopped.status, 128 + SIGTERM) << stopped.err;
  EXPECT_TRUE(stopped.leftovers.empty());
  EXPECT_EQ(Outcomes(ReadFile(Path("r.jsonl"))), std::vector<std::string>{"1 not-run"});
  // The lock ends with its run.
  EXPECT_EQ(Run({"-engine", kEngine + " answer:t1=B2", "-results", "r.jsonl", "ok.tst"}).status,
            0);
}

// An engine that floods standard error, in lines and in one line without
// end, costs the run no more memory than a quiet one: what is kept of
// each is capped (run_file.h).
TEST_F(RegressTest, AFloodOfStandardErrorRunsInBoundedMemory) {
  WriteFile(Path("ok.tst"), "1 t1\n#? [B2]\n2 t2\n#? [A1]\n");
  const std::vector<std::string> args = {
      "-engine", kEngine + " answer:t1=B2 answer:t2=A1 flood:t1=12000000 hugeerr:t2=400000000",
      "ok.tst"};
  testsupport::StartedProgram started = testsupport::StartProgram(kRegress, "botwire-regress",
                                                                   args, dir_.path());
  ASSERT_GT(started.pid, 0);
  testsupport::ProgramOutput output;
  testsupport::DrainPipes(started.out_fd, started.err_fd, &output.out, &output.err);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(started.pid, &status, 0, &usage), started.pid);
  output.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  testsupport::NoteRun(started.command, output);
  EXPECT_EQ(output.status, 0) << output.out;
  // Its own peak and its engine's, which writes in pieces: far below the
  // 400 MB of the long line, with room for a sanitizer's own memory.
  EXPECT_LT(usage.ru_maxrss, 160 << 10) << "KiB at the peak";
}

// GNU Go's own answers are the expectations of testdata/regress/gnugo: the
// runner's verdicts must be what those answers make them.
TEST_F(RegressTest, GnuGoSuite) {
  // The low level keeps the run short and the fixed seed makes GNU Go's answers repeatable,
  // without which the exact counts below could not hold.
  const std::string gnugo = GnuGo();
  if (gnugo.empty()) GTEST_SKIP() << "gnugo is not installed: GNU Go suite skipped";
  std::vector<std::string> args = {"-engine", gnugo + " --mode gtp --level 1 --seed 1", "-results",
                                   Path("gnugo.jsonl"), "-report", Path("report")};
  // The order matters: corpus.tst is the second file, which gives its page the name
  // 002-corpus.tst.html.
  for (const char* f : {"captures.tst", "corpus.tst"}) args.push_back(kSuites + "/gnugo/" + f);
  const ProgramRun run = Run(args);
  EXPECT_EQ(run.status, 1) << run.out << run.err;  // the suite holds unexpected results on purpose
  std::map<std::string, int> counts;
  for (const std::string& o : Outcomes(ReadFile(Path("gnugo.jsonl")))) {
    // Cuts off the number, so "12 unexpected-pass" counts under "unexpected-pass".
    ++counts[o.substr(o.find(' ') + 1)];
  }
  // An outcome that never came up reads as 0 from the map, so a missing kind fails here like a
  // wrong count.
  EXPECT_EQ(counts["pass"], 9) << run.out;
  EXPECT_EQ(counts["fail"], 2) << run.out;
  EXPECT_EQ(counts["unexpected-fail"], 1) << run.out;
  EXPECT_EQ(counts["unexpected-pass"], 1) << run.out;
  EXPECT_EQ(counts["error"], 1) << run.out;

  // The report: an index and a page per file, the positions of the
  // unexpected results drawn with the engine's answer marked.
  const std::string index = ReadFile(Path("report/index.html"));
  EXPECT_NE(index.find("<a href=\"002-corpus.tst.html\">"), std::string::npos) << index;
  const std::string page = ReadFile(Path("report/002-corpus.tst.html"));
  size_t drawings = 0;
  // Moving on by one character is enough to get past the match just counted.
  for (size_t at = 0; (at = page.find("<svg", at)) != std::string::npos; ++at) ++drawings;
  EXPECT_EQ(drawings, 2u);  // tests 12 and 13
  const size_t t13 = page.find("<tr id=\"t13\">");
  ASSERT_NE(t13, std::string::npos);
  // Only the row of test 13 is kept, so that marks in another test's drawing cannot satisfy the
  // checks below.
  const std::string row = page.substr(t13, page.find("</tr>", t13) - t13);
  EXPECT_NE(row.find("class=\"answer\" cx=\"148\" cy=\"460\""), std::string::npos) << row;  // F1
  EXPECT_NE(row.find("class=\"expected\""), std::string::npos) << row;

  const std::string chromium = Installed("chromium") ? "chromium" : "";
  if (chromium.empty()) {
    // All checks on the written files are done by now; only the look through a browser is skipped.
    GTEST_SKIP() << "chromium is not installed: the report was not checked in a browser";
  }
  const std::string dom = Path("dom.html");
  // The profile goes into the test's own directory, so that no user's profile is touched. Chromium
  // does not start as root with its sandbox on, hence the extra option for user 0. --dump-dom
  // prints the page as the browser holds it after parsing.
  const std::string command =
      chromium + " --headless --disable-gpu --no-first-run --disable-background-networking"
      " --disable-component-update --disable-sync --user-data-dir=" + Path("profile") +
      (geteuid() == 0 ? " --no-sandbox" : "") + " --dump-dom file://" + Path("report/002-corpus.tst.html") +
      " >" + dom + " 2>/dev/null";
  ASSERT_EQ(system(command.c_str()), 0);
  const std::string shown = ReadFile(dom);
  // The same texts are looked for in the browser's version of the page, which shows that its
  // markup was read as meant. Only the first 2000 characters are printed on failure.
  EXPECT_NE(shown.find("4 of 7 passed, 1 unexpected pass, 0 unexpected failures, 1 error"),
            std::string::npos) << shown.substr(0, 2000);
  EXPECT_NE(shown.find("class=\"answer\""), std::string::npos);
}

}  // namespace
}  // namespace botwire::regress
