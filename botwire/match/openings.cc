#include "botwire/match/openings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "stonerec/sgfparser.h"

namespace botwire::match {
namespace {

using gtpcommand::Error;

bool OnBoard(int64_t x, int64_t y, int64_t size) {
  return (x == -1 && y == -1) || (x >= 0 && x < size && y >= 0 && y < size);
}

bool AllOnBoard(const stonerec::GameRecord& record, int64_t size) {
  for (const stonerec::RecordNode& node : record.Nodes) {
    for (const stonerec::RecordStone& stone : node.Setup) {
      if (stone.X == -1 || !OnBoard(stone.X, stone.Y, size)) return false;
    }
    if (node.C != 0 && !OnBoard(node.X, node.Y, size)) return false;
  }
  return true;
}

}  // namespace

Error LoadOpenings(const std::string& dir, int64_t size,
                   std::vector<stonerec::GameRecord>* openings) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    if (path.extension() == ".sgf" && it->is_regular_file(ec)) paths.push_back(path.string());
  }
  if (ec) return Error::Failure("cannot read -openings " + dir + ": " + ec.message());
  if (paths.empty()) return Error::Failure("-openings " + dir + " holds no .sgf records");
  std::sort(paths.begin(), paths.end());

  std::vector<stonerec::GameRecord> loaded;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return Error::Failure("cannot read -openings " + dir + ": cannot read " + path);
    const stonerec::Kifu kifu = stonerec::ParseSgf(text.str());
    stonerec::GameRecord record = stonerec::MainLineOf(kifu);
    if (record.Size != size) {
      const std::string want = std::to_string(size) + "x" + std::to_string(size);
      const std::string got = std::to_string(record.Size) + "x" + std::to_string(record.Size);
      return Error::Failure("opening " + path + " is for " + got + ", not " + want);
    }
    if (!AllOnBoard(record, size)) {
      return Error::Failure("opening " + path + " has a point off the board");
    }
    loaded.push_back(std::move(record));
  }
  *openings = std::move(loaded);
  return Error();
}

size_t OpeningIndex(int64_t game, bool alternate, size_t count) {
  // With `alternate`, games 1 and 2 give 0 and games 3 and 4 give 1; with 3 openings game 7 gives
  // 3, which wraps to 0. `game` must be 1 or more, as a negative difference would become a huge
  // unsigned number.
  const uint64_t k = static_cast<uint64_t>(game - 1) / (alternate ? 2 : 1);
  return static_cast<size_t>(k % count);
}

}  // namespace botwire::match
