/*
 * Tests the PATH lookup, the refusal of NUL bytes and the merged environment without starting a
 * program. The lookup tests share a fixture that lays out small directories holding a plain file,
 * an executable and a subdirectory. Its Find helper sets PATH for a single call through ScopedPath
 * and returns either the path or the error text.
 */
#include "botwire/gtpcommand/spawn.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "botwire/gtpcommand/test_support.h"
#include "gtest/gtest.h"

extern char** environ;

namespace botwire::gtpcommand {
namespace {

using testing::TempDir;

// Sets PATH for one test and puts the old value back. The test program
// starts no threads, so changing the environment is safe here.
class ScopedPath {
 public:
  explicit ScopedPath(const char* value) {
    const char* old = getenv("PATH");
    // An unset PATH and an empty one are different states, so whether it existed is kept apart
    // from its value.
    had_ = old != nullptr;
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    if (had_) old_ = old;
    if (value) {
      setenv("PATH", value, 1);
    } else {
      unsetenv("PATH");
    }
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;
  ~ScopedPath() {
    if (had_) {
      setenv("PATH", old_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  bool had_;
  std::string old_;
};

class FindProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"/a", "/b", "/b/dir"}) mkdir((dir_.path() + sub).c_str(), 0755);
    Make("/a/engine", 0644);      // no execute bit
    Make("/b/engine", 0755);      // the one to find
    Make("/b/dir/engine", 0755);  // so that "dir" is a directory in /b
  }
  void TearDown() override {
    for (const char* f : {"/a/engine", "/b/engine", "/b/dir/engine"}) {
      unlink((dir_.path() + f).c_str());
    }
    // rmdir needs empty directories, so the files go first and "/b/dir" goes before "/b".
    for (const char* sub : {"/b/dir", "/a", "/b"}) rmdir((dir_.path() + sub).c_str());
  }
  void Make(const std::string& rel, mode_t mode) {
    testing::WriteFile(dir_.path() + rel, "#!/bin/sh\n");
    // chmod sets the exact mode, independent of the umask.
    chmod((dir_.path() + rel).c_str(), mode);
  }
  std::string Find(const std::string& name, const char* path_value) {
    ScopedPath scoped(path_value);
    std::string path;
    Error err = FindProgram(name, &path);
    // Success and failure both come back as text, so one comparison checks either outcome.
    return err.ok() ? path : err.text();
  }
  TempDir dir_;
};

TEST_F(FindProgramTest, SearchesPathInOrder) {
  const std::string a = dir_.path() + "/a", b = dir_.path() + "/b";
  const std::string missing = "exec: \"engine\": executable file not found in $PATH";
  // The file in /a lacks an execute bit, so the search must pass over it and go on to /b.
  EXPECT_EQ(Find("engine", (a + ":" + b).c_str()), b + "/engine");
  EXPECT_EQ(Find("engine", a.c_str()), missing);
  // Mode 0755 gives the directory execute bits; it is turned down for not being a regular file.
  EXPECT_EQ(Find("dir", b.c_str()), "exec: \"dir\": executable file not found in $PATH");
  EXPECT_EQ(Find("engine", ""), missing);
  EXPECT_EQ(Find("engine", nullptr), missing);
  EXPECT_EQ(Find("", b.c_str()), "exec: \"\": executable file not found in $PATH");
  // A name with a "/" is a path, taken as it is.
  EXPECT_EQ(Find("./engine", a.c_str()), "./engine");
  // No such file has to exist: a name with a slash skips both PATH and the file check.
  EXPECT_EQ(Find("a/engine", "/nowhere"), "a/engine");
}

TEST_F(FindProgramTest, EmptyElementIsTheCurrentDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((dir_.path() + "/b").c_str()), 0);
  const std::string a = dir_.path() + "/a";
  // The empty element is tried at the end, at the start and in the middle of PATH. The file in /a
  // cannot win, so "./engine" is the answer each time.
  EXPECT_EQ(Find("engine", (a + ":").c_str()), "./engine");
  EXPECT_EQ(Find("engine", (":" + a).c_str()), "./engine");
  EXPECT_EQ(Find("engine", (a + "::/nowhere").c_str()), "./engine");
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(SpawnProgramTest, NulByteIsRefused) {
  pid_t pid = -1;
  // The explicit length 3 keeps the NUL and the "b"; a plain literal would end at "a". The
  // descriptors are placeholders, since the refusal comes before they are used.
  Error err = SpawnProgram("/bin/true", "true", {std::string("a\0b", 3)}, {3, 3, 3}, false, "", &pid);
  EXPECT_EQ(err.text(), "fork/exec /bin/true: invalid argument");
  EXPECT_EQ(pid, -1);
}

TEST(SpawnProgramTest, EnvironmentWithReplacesAndAddsAtTheEnd) {
  // Set before any thread: the test program starts none.
  setenv("BOTWIRE_SPAWN_A", "old", 1);
  const std::vector<std::string> env =
      EnvironmentWith({"BOTWIRE_SPAWN_A=new", "BOTWIRE_SPAWN_B=added"});
  unsetenv("BOTWIRE_SPAWN_A");
  std::vector<std::string> ours;
  size_t entries = 0;
  // Counted after A was unset, so the total leaves out both test variables.
  for (char** at = environ; *at != nullptr; ++at) ++entries;
  for (const std::string& entry : env) {
    if (entry.starts_with("BOTWIRE_SPAWN_")) ours.push_back(entry);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"BOTWIRE_SPAWN_A=new", "BOTWIRE_SPAWN_B=added"}));
  EXPECT_EQ(env.back(), "BOTWIRE_SPAWN_B=added");
  // One for A, replaced in its old place, and one for B, added at the end. A duplicate of A would
  // make it three.
  EXPECT_EQ(env.size(), entries + 2);  // A was there then, and is gone now
}

}  // namespace
}  // namespace botwire::gtpcommand
