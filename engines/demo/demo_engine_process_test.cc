// The engine program as the driver sees it: bytes in, answers out, the
// analysis on standard error before each genmove answer; and normal.sh,
// which starts it.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "botwire/version.h"
#include "testsupport/program_run.h"

namespace {

struct EngineRun {
  std::string output;  // standard output (and standard error, where it is sent there)
  int status = -1;     // exit status; 128 + N when signal N ended it
};

// Runs `command` with the shell, standard input on /dev/null unless it
// says otherwise: what it writes on standard output, and its exit status.
// The run is noted for the test (testsupport's NoteRun), so that a failed
// test prints the command, its exit status and its standard error: the
// output itself when the command sends its standard error there ("2>&1").
EngineRun RunShell(const std::string& command) {
  EngineRun run;
  const testsupport::StartedProgram started =
      testsupport::StartProgram("/bin/sh", "sh", {"-c", command}, ".");
  if (started.pid < 0) return run;
  testsupport::ProgramOutput output;
  testsupport::DrainPipes(started.out_fd, started.err_fd, &output.out, &output.err);
  output.status = testsupport::WaitForExit(started.pid);
  run.output = output.out;
  run.status = output.status;
  if (command.ends_with(" 2>&1")) output.err = output.out;
  testsupport::NoteRun(command, output);
  return run;
}

// Runs the engine with `args`, `input` on its standard input and both
// output streams into one pipe.
EngineRun RunEngine(const std::string& args, const std::string& input) {
  // Tests run at the same time, also those of other builds on the same
  // machine: each input gets a file of its own.
  std::string path = testing::TempDir() + "demo_engine_input_XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return EngineRun{};
  close(fd);
  std::ofstream(path, std::ios::binary) << input;
  EngineRun run = RunShell(std::string(DEMO_ENGINE) + " " + args + " <" + path + " 2>&1");
  unlink(path.c_str());
  return run;
}

TEST(DemoEngineProcess, AnswersUntilTheEndOfInput) {
  EngineRun run = RunEngine("--seed=1", "version\n\n2 boardsize 30\r\nname");
  EXPECT_EQ(run.output, "= 1.0\n\n?2 unacceptable size\n\n= botwire demo\n\n");
  EXPECT_EQ(run.status, 0);
}

TEST(DemoEngineProcess, QuitEndsIt) {
  EngineRun run = RunEngine("", "quit\nname\n");
  EXPECT_EQ(run.output, "= \n\n");
  EXPECT_EQ(run.status, 0);
}

TEST(DemoEngineProcess, OverlongLineIsRefusedAndReadingGoesOn) {
  EngineRun run = RunEngine("", "name " + std::string(3 << 20, 'x') + "\nversion\n");
  EXPECT_EQ(run.output, "? line too long\n\n= 1.0\n\n");
  EXPECT_EQ(run.status, 0);
}

TEST(DemoEngineProcess, AnalysisComesBeforeTheAnswer) {
  EngineRun run = RunEngine("--playouts=100 --pause-ms=0 --seed=9", "boardsize 9\ngenmove b\n");
  ASSERT_EQ(run.output.substr(0, 4), "= \n\n");
  std::string rest = run.output.substr(4);
  size_t answer = rest.find("= ");
  ASSERT_NE(answer, std::string::npos);
  EXPECT_EQ(rest.find("= ", answer + 1), std::string::npos);
  EXPECT_EQ(rest.substr(answer + 2).find(" -> "), std::string::npos);
  EXPECT_EQ(rest.substr(rest.size() - 2), "\n\n");
  std::string analysis = rest.substr(0, answer);
  ASSERT_FALSE(analysis.empty());
  EXPECT_EQ(analysis.front(), ' ');
  EXPECT_EQ(analysis.back(), '\n');
  EXPECT_NE(analysis.find(" -> "), std::string::npos);
}

TEST(DemoEngineProcess, BadArgumentsEndItWithStatus2) {
  for (const char* args : {"--playouts=0", "--playouts=x", "--seed=-1", "--resign=101",
                           "--pause-ms", "--frobnicate", "-h", "--frobnicate --help"}) {
    EngineRun run = RunEngine(args, "name\n");
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.output.find("= "), std::string::npos) << args;
    EXPECT_TRUE(run.output.starts_with("botwire-demo-engine: bad argument: ")) << run.output;
  }
}

// --help answers on standard output alone, under the installed name, and
// reads no input.
TEST(DemoEngineProcess, HelpShowsTheUsageAndExits) {
  for (const char* args : {"--help", "--seed=1 --help --frobnicate"}) {
    EngineRun run = RunShell(std::string(DEMO_ENGINE) + " " + args);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_TRUE(run.output.starts_with("Usage: botwire-demo-engine [OPTION]...\n")) << run.output;
    for (const char* option : {"--playouts=N", "--seed=N", "--resign=PCT", "--pause-ms=N", "--help"}) {
      EXPECT_NE(run.output.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
  }
  EngineRun answered = RunEngine("--help", "name\n");
  EXPECT_EQ(answered.output.find("= "), std::string::npos);
  EngineRun version = RunEngine("--version", "name\n");
  EXPECT_EQ(version.output, "botwire-demo-engine " BOTWIRE_VERSION "\n");
  EXPECT_EQ(version.status, 0);
}

// normal.sh runs the engine found below its own directory, wherever it is
// started from, and says so in one line when there is none.
TEST(NormalScript, StartsTheBuiltEngineOrExplains) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(testing::TempDir()) / "demo_normal_sh";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(NORMAL_SH, dir / "normal.sh");
  std::string script = (dir / "normal.sh").string();

  EngineRun missing = RunShell("cd / && " + script + " 2>&1");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(std::count(missing.output.begin(), missing.output.end(), '\n'), 1) << missing.output;
  EXPECT_NE(missing.output.find("build/bin/demo_engine"), std::string::npos) << missing.output;

  fs::create_directories(dir / "build" / "bin");
  fs::create_symlink(DEMO_ENGINE, dir / "build" / "bin" / "demo_engine");
  EngineRun found = RunShell("cd / && echo name | " + script + " --seed=1");
  EXPECT_EQ(found.output, "= botwire demo\n\n");
  EXPECT_EQ(found.status, 0);
}

}  // namespace
