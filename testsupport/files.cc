#include "testsupport/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/file_read.h"
#include "gtest/gtest.h"

namespace testsupport {

TempDir::TempDir(std::string_view prefix) {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" +
                        std::string(prefix) + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << errno;
    return;
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::string content;
  const botwire::Error read = botwire::ReadWholeFile(path, kReadFileCap, &content);
  if (read.Is(botwire::ErrorCode::kTooLarge)) ADD_FAILURE() << path << ": " << read.text();
  if (!read.ok()) content.clear();
  return content;
}

void WriteFile(const std::string& path, std::string_view bytes, bool executable) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  if (executable) chmod(path.c_str(), 0755);
}

std::vector<std::string> EntriesWithExtension(const std::string& dir,
                                              std::string_view extension) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == extension) paths.push_back(it->path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace testsupport
