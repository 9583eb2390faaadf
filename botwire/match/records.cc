#include "botwire/match/records.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "botwire/gtpcommand/errno_text.h"
#include "botwire/gtpcommand/fdio.h"

namespace botwire::match {

using gtpcommand::Error;

std::string RecordPath(const std::string& dir, int64_t game, int64_t games) {
  const size_t width = std::to_string(games < 1 ? 1 : games).size();
  std::string number = std::to_string(game);
  if (number.size() < width) number.insert(0, width - number.size(), '0');
  return (std::filesystem::path(dir) / ("game-" + number + ".sgf")).string();
}

Error WriteRecordFile(const std::string& path, std::string_view text) {
  const std::string temporary = path + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error::Failure("write " + path + ": " + gtpcommand::ErrnoText(errno));
  int err = gtpcommand::WriteAll(fd, text);
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temporary.c_str());
    return Error::Failure("write " + path + ": " + gtpcommand::ErrnoText(err));
  }
  return Error();
}

Error MakeRecordDir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error::Failure("cannot create -sgf-dir " + dir + ": " + ec.message());
  return Error();
}

}  // namespace botwire::match
