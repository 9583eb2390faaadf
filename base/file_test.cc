#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/file_grow.h"
#include "base/file_lock.h"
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
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  EXPECT_EQ(NewFileMode(), 0666u & ~mask);

  // A name as long as a name may be still gets its temporary file.
  const std::string longest = dir_ + "/" + std::string(255, 'n');
  EXPECT_TRUE(ReplaceFile(longest, "long").ok());
  ASSERT_EQ(unlink(longest.c_str()), 0);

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

// Every writer of output files, each given `path` (the lock: a path whose
// ".lock" is `path`). The text of each refusal, or "" when it wrote.
std::vector<std::string> WriteEveryWay(const std::string& path) {
  std::vector<std::string> texts;
  texts.push_back(ReplaceFile(path, "new").text());
  for (GrowMode mode : {GrowMode::kAppend, GrowMode::kCreateNew}) {
    UniqueFd fd;
    const Error opened = OpenGrowingFile(path, mode, &fd);
    texts.push_back(opened.text());
    EXPECT_EQ(fd.get() >= 0, opened.ok());
    if (fd.get() >= 0) {
      EXPECT_EQ(WriteAll(fd.get(), "new"), 0);
    }
  }
  std::unique_ptr<FileLock> lock;
  const std::string locked = FileLock::Take(path.substr(0, path.size() - 5), &lock).text();
  EXPECT_TRUE(locked.starts_with(path + ": ")) << locked;
  texts.push_back(locked.substr(std::min(locked.size(), path.size() + 2)));
  return texts;
}

// What stands at an output's name is refused by every writer, and is left
// as it was: a link's file keeps its text, a FIFO stays a FIFO (and no
// open waits for a reader of it), a directory stays empty.
TEST_F(FileTest, EveryWriterRefusesWhatIsNoRegularFile) {
  const std::string victim = dir_ + "/victim";
  ASSERT_TRUE(ReplaceFile(victim, "keep").ok());
  struct Case {
    std::string name;
    mode_t type;
    std::string text;
  } cases[] = {
      {"link.lock", S_IFLNK, "is a symbolic link"},
      {"fifo.lock", S_IFIFO, "is a FIFO"},
      {"dir.lock", S_IFDIR, "is a directory"},
  };
  ASSERT_EQ(symlink(victim.c_str(), (dir_ + "/link.lock").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ + "/fifo.lock").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((dir_ + "/dir.lock").c_str(), 0755), 0);
  for (const Case& c : cases) {
    const std::string path = dir_ + "/" + c.name;
    EXPECT_EQ(WriteEveryWay(path), std::vector<std::string>(4, c.text)) << c.name;
    struct stat st{};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name;
  }
  std::string text;
  ASSERT_TRUE(ReadWholeFile(victim, 100, &text).ok());
  EXPECT_EQ(text, "keep");
  rmdir((dir_ + "/dir.lock").c_str());
  EXPECT_EQ(Names().size(), 3u) << "no temporary file is left";
}

// As root, a device node at an output's name (here one that works as
// /dev/null does) would be replaced by a rename or written to: it must
// stay the device it is.
TEST_F(FileTest, EveryWriterRefusesADevice) {
  const std::string path = dir_ + "/null.lock";
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod needs root (CI runs this as root): device targets not checked";
  }
  EXPECT_EQ(WriteEveryWay(path), std::vector<std::string>(4, "is a device"));
  struct stat st{};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(st.st_rdev, makedev(1, 3));
  EXPECT_EQ(Names(), std::vector<std::string>{"null.lock"});
}

TEST_F(FileTest, GrowingFilesAppendOrAreNew) {
  const std::string path = dir_ + "/log";
  const mode_t mask = umask(077);
  UniqueFd fd;
  const Error made = OpenGrowingFile(path, GrowMode::kCreateNew, &fd);
  umask(mask);
  ASSERT_TRUE(made.ok()) << made.text();
  ASSERT_EQ(WriteAll(fd.get(), "one\n"), 0);
  struct stat st{};
  ASSERT_EQ(fstat(fd.get(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the umask of the moment";

  // A second opening for appending adds at the end, whatever the first
  // has written meanwhile; a new file may not take an existing name.
  UniqueFd again;
  ASSERT_TRUE(OpenGrowingFile(path, GrowMode::kAppend, &again).ok());
  ASSERT_EQ(WriteAll(fd.get(), "two\n"), 0);
  ASSERT_EQ(WriteAll(again.get(), "three\n"), 0);
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, 100, &text).ok());
  EXPECT_EQ(text, "one\ntwo\nthree\n");
  UniqueFd refused;
  const Error exists = OpenGrowingFile(path, GrowMode::kCreateNew, &refused);
  EXPECT_EQ(exists.code(), ErrorCode::kRefused);
  EXPECT_EQ(exists.text(), "file exists");
  EXPECT_EQ(refused.get(), -1);
  EXPECT_EQ(OpenGrowingFile(dir_ + "/none/log", GrowMode::kAppend, &refused).text(),
            "no such file or directory");
}

TEST_F(FileTest, ALockIsHeldUntilItGoes) {
  const std::string path = dir_ + "/results";
  std::unique_ptr<FileLock> first, second;
  ASSERT_TRUE(FileLock::Take(path, &first).ok());
  const Error busy = FileLock::Take(path, &second);
  EXPECT_EQ(busy.code(), ErrorCode::kRefused);
  EXPECT_EQ(busy.text(), "in use by another run");
  EXPECT_EQ(second, nullptr);
  first.reset();
  EXPECT_TRUE(FileLock::Take(path, &second).ok());
  EXPECT_EQ(Names(), std::vector<std::string>{"results.lock"});
}

}  // namespace
}  // namespace botwire
