// Scratch directories and whole-file reads and writes for tests.
//
// Any thread may call these; a TempDir is used by one thread at a time.
// None throws.
#ifndef TESTSUPPORT_FILES_H_
#define TESTSUPPORT_FILES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh directory under $TMPDIR (/tmp when that is unset or empty),
// named `prefix` and six random characters ("botwire-test-Ab3xYz"); it is
// removed with everything in it, subdirectories included, when the value
// goes. When it cannot be made, adds a test failure ("mkdtemp: ERRNO") and
// path() is empty.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "botwire-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The whole content of the file at `path`, byte for byte, read through
// base/file_read.h; empty when it cannot be read whole (missing, or a
// /proc file of a process that ends meanwhile). Past kReadFileCap it adds
// a test failure ("PATH: larger than 256 MiB") and gives empty. Never
// throws.
constexpr size_t kReadFileCap = 256 << 20;
std::string ReadFile(const std::string& path);

// Replaces the file at `path` by `bytes` (creating it with mode 0644 less
// the umask), then with `executable` makes its mode 0755. Failures pass
// silently: the test's next step shows them.
void WriteFile(const std::string& path, std::string_view bytes, bool executable = false);

// The paths of the entries of directory `dir` (not below it) whose
// extension is `extension`: the last "." of the name and what follows it
// (".sgf"), where a name's leading "." does not count. Sorted by byte
// value; empty when the directory cannot be read.
std::vector<std::string> EntriesWithExtension(const std::string& dir,
                                              std::string_view extension);

}  // namespace testsupport

#endif  // TESTSUPPORT_FILES_H_
