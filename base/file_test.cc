#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/file_read.h"
#include "base/file_replace.h"
#include "gtest/gtest.h"

namespace botwire {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = getenv("TMPDIR");
    dir_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/botwire-file-XXXXXX";
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
  }
  void TearDown() override {
    for (const std::string& name : Names()) unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  // Every name in the directory, hidden ones too.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    if (d == nullptr) return names;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
  }
  std::string dir_;
};

TEST_F(FileTest, ReadsWholeFilesUpToTheirCap) {
  const std::string path = dir_ + "/f";
  ASSERT_TRUE(ReplaceFile(path, std::string(70000, 'x')).ok());
  struct Case {
    std::string path;
    size_t cap;
    ErrorCode code;
    std::string text;
  } cases[] = {
      {path, 70000, ErrorCode::kOk, ""},
      {path, 69999, ErrorCode::kTooLarge, "larger than 69999 bytes"},
      {path, 64 << 10, ErrorCode::kTooLarge, "larger than 64 KiB"},
      {dir_ + "/missing", 10, ErrorCode::kIo, "no such file or directory"},
      {dir_, 10, ErrorCode::kIo, "is a directory"},
  };
  for (const Case& c : cases) {
    std::string text;
    const Error read = ReadWholeFile(c.path, c.cap, &text);
    EXPECT_EQ(read.code(), c.code) << c.path << " " << c.cap;
    EXPECT_EQ(read.text(), c.text) << c.path << " " << c.cap;
    if (read.ok()) {
      EXPECT_EQ(text, std::string(70000, 'x'));
    }
  }
  EXPECT_EQ(SizeText(64 << 20), "64 MiB");

  // A pipe has no offsets to read at, and a shell's "<(...)" is one.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "1 name\n", 7), 7);
  close(fds[1]);
  std::string text;
  const Error read = ReadWholeFile("/dev/fd/" + std::to_string(fds[0]), 100, &text);
  close(fds[0]);
  EXPECT_TRUE(read.ok()) << read.text();
  EXPECT_EQ(text, "1 name\n");
}

TEST_F(FileTest, ReplacesWholeFilesAndLeavesNoTemporary) {
  const std::string path = dir_ + "/report.html";
  ASSERT_TRUE(ReplaceFile(path, "old").ok());
  ASSERT_TRUE(ReplaceFile(path, "new", {.may_replace = true, .sync = true}).ok());
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, 100, &text).ok());
  EXPECT_EQ(text, "new");
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);

  // A file that may not be replaced keeps its text.
  const Error refused = ReplaceFile(path, "other", {.may_replace = false});
  EXPECT_EQ(refused.code(), ErrorCode::kRefused);
  EXPECT_EQ(refused.text(), "file exists");
  ASSERT_TRUE(ReadWholeFile(path, 100, &text).ok());
  EXPECT_EQ(text, "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"report.html"});

  // A link at the target is refused: neither it nor the file it names is
  // touched.
  const std::string outside = dir_ + "/outside";
  ASSERT_TRUE(ReplaceFile(outside, "keep").ok());
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), path.c_str()), 0);
  const Error linked = ReplaceFile(path, "new");
  EXPECT_EQ(linked.code(), ErrorCode::kRefused);
  EXPECT_EQ(linked.text(), "is a symbolic link");
  ASSERT_TRUE(ReadWholeFile(outside, 100, &text).ok());
  EXPECT_EQ(text, "keep");
  struct stat link_st{};
  ASSERT_EQ(lstat(path.c_str(), &link_st), 0);
  EXPECT_TRUE(S_ISLNK(link_st.st_mode));

  // A FIFO and a directory are refused before anything is written.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(ReplaceFile(fifo, "x").text(), "is a FIFO");
  EXPECT_EQ(ReplaceFile(dir_, "x").text(), "is a directory");
  EXPECT_EQ(CheckOutputTarget(dir_ + "/missing").code(), ErrorCode::kOk);
}

TEST_F(FileTest, AFailedReplaceLeavesTheTargetAlone) {
  if (geteuid() == 0) {
    // Root writes into a read-only directory; a missing one fails alike.
    const Error failed = ReplaceFile(dir_ + "/none/f", "x");
    EXPECT_EQ(failed.code(), ErrorCode::kIo);
    EXPECT_EQ(failed.text(), "no such file or directory");
    return;
  }
  const std::string path = dir_ + "/f";
  ASSERT_TRUE(ReplaceFile(path, "old").ok());
  ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
  const Error failed = ReplaceFile(path, "new");
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  EXPECT_EQ(failed.code(), ErrorCode::kIo);
  EXPECT_EQ(failed.text(), "permission denied");
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, 100, &text).ok());
  EXPECT_EQ(text, "old");
}

}  // namespace
}  // namespace botwire
