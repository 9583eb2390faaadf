#include "engines/demo/gtp_engine.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>
#include <vector>

#include "engines/demo/analysis.h"
#include "engines/demo/cleanup.h"
#include "engines/demo/final_status.h"
#include "engines/demo/vertex.h"
#include "stonerec/board.h"
#include "textutil/number.h"

namespace engines::demo {
namespace {

// The line as GTP reads it: control characters other than tab dropped,
// tabs made spaces, the comment cut off.
std::string Clean(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char ch : line) {
    // Plain char may be signed; without the cast, bytes from 128 up could be negative and be
    // dropped as control characters.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '#') break;
    if (c == '\t') {
      out += ' ';
    } else if (c >= 32 && c != 127) {
      out += ch;
    }
  }
  return out;
}

// The views point into text, so its storage must outlive them. Runs of spaces give no empty words;
// tabs need no care here because Clean has replaced them.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(i, end - i));
    i = end;
  }
  return words;
}

// The word is not converted to a number, so an id of any length, or with leading zeros, is
// repeated as it came. A sign makes it no id.
bool AllDigits(std::string_view word) {
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  return !word.empty();
}

constexpr char kSyntaxError[] = "syntax error";

// The match and the records place fixed handicaps by stonerec's table; the
// engine answers from the same one, so that both agree on every size.
int MaxFixedHandicap(int size) { return static_cast<int>(stonerec::Board::MaxFixedHandicap(size)); }

// stonerec's points are (column, row from the top), as PointAt takes them.
std::vector<std::pair<int, int>> FixedHandicapPoints(int size, int stones) {
  std::vector<std::pair<int, int>> points;
  for (const auto& [x, y] : stonerec::Board::FixedHandicapPoints(size, stones)) {
    points.push_back({static_cast<int>(x), static_cast<int>(y)});
  }
  return points;
}

}  // namespace

GtpEngine::GtpEngine(const EngineSettings& settings)
    : settings_(settings), rng_(settings.seed), board_(19), history_(board_) {}

std::span<const GtpEngine::Command> GtpEngine::Commands() {
  static constexpr Command kCommands[] = {
      {"protocol_version", &GtpEngine::ProtocolVersion},
      {"name", &GtpEngine::Name},
      {"version", &GtpEngine::Version},
      {"known_command", &GtpEngine::KnownCommand},
      {"list_commands", &GtpEngine::ListCommands},
      {"boardsize", &GtpEngine::BoardSize},
      {"clear_board", &GtpEngine::ClearBoard},
      {"komi", &GtpEngine::Komi},
      {"play", &GtpEngine::Play},
      {"genmove", &GtpEngine::GenMove},
      {"kgs-genmove_cleanup", &GtpEngine::GenMoveCleanup},
      {"showboard", &GtpEngine::ShowBoard},
      {"final_score", &GtpEngine::FinalScore},
      {"final_status_list", &GtpEngine::FinalStatusList},
      {"fixed_handicap", &GtpEngine::FixedHandicap},
      {"place_free_handicap", &GtpEngine::PlaceFreeHandicap},
      {"set_free_handicap", &GtpEngine::SetFreeHandicap},
      {"time_settings", &GtpEngine::TimeSettings},
      {"kgs-time_settings", &GtpEngine::KgsTimeSettings},
      {"time_left", &GtpEngine::TimeLeft},
      {"quit", &GtpEngine::Quit},
  };
  return kCommands;
}

GtpEngine::Reply GtpEngine::Handle(std::string_view line) {
  Reply reply;
  // Must live until the answer is built, since the words and the id are views into it.
  std::string cleaned = Clean(line);
  std::vector<std::string_view> words = Words(cleaned);
  if (words.empty()) return reply;
  std::string_view id;
  // "7 name" leaves id 7 and the command name. "42" leaves no command at all, which ends as "?42
  // unknown command".
  if (AllDigits(words.front())) {
    id = words.front();
    words.erase(words.begin());
  }
  bool ok = false;
  std::string text = "unknown command";
  if (!words.empty()) {
    for (const Command& command : Commands()) {
      if (command.name == words.front()) {
        // Handlers that build lists append to text and test whether it is empty, so the preset
        // message has to go first.
        text.clear();
        ok = (this->*command.handler)(Args(words).subspan(1), &text, &reply);
        break;
      }
    }
  }
  reply.answer = ok ? "=" : "?";
  reply.answer += id;
  reply.answer += ' ';
  reply.answer += text;
  reply.answer += "\n\n";
  return reply;
}

bool GtpEngine::ProtocolVersion(Args, std::string* text, Reply*) {
  *text = "2";
  return true;
}

bool GtpEngine::Name(Args, std::string* text, Reply*) {
  *text = "botwire demo";
  return true;
}

// A number the driver reads as a version that prints the lower confidence
// bound in its analysis lines.
bool GtpEngine::Version(Args, std::string* text, Reply*) {
  *text = "1.0";
  return true;
}

bool GtpEngine::KnownCommand(Args args, std::string* text, Reply*) {
  if (args.size() != 1) {
    *text = kSyntaxError;
    return false;
  }
  *text = "false";
  for (const Command& command : Commands()) {
    if (command.name == args[0]) *text = "true";
  }
  return true;
}

bool GtpEngine::ListCommands(Args, std::string* text, Reply*) {
  for (const Command& command : Commands()) {
    if (!text->empty()) *text += '\n';
    *text += command.name;
  }
  return true;
}

bool GtpEngine::BoardSize(Args args, std::string* text, Reply*) {
  int64_t size = 0;
  if (args.size() != 1 || textutil::ParseInt64(args[0], &size) != textutil::NumberStatus::kOk) {
    *text = kSyntaxError;
    return false;
  }
  if (size < kMinSize || size > kMaxSize) {
    *text = "unacceptable size";
    return false;
  }
  board_ = Board(static_cast<int>(size));
  history_.Reset(board_);
  passes_ = 0;
  return true;
}

bool GtpEngine::ClearBoard(Args, std::string*, Reply*) {
  board_ = Board(board_.size());
  history_.Reset(board_);
  passes_ = 0;
  return true;
}

bool GtpEngine::Komi(Args args, std::string* text, Reply*) {
  double komi = 0;
  // A NaN or infinite komi would spoil every later margin, so only finite values are accepted.
  if (args.size() != 1 || textutil::ParseFloat64(args[0], &komi) != textutil::NumberStatus::kOk ||
      !std::isfinite(komi)) {
    *text = kSyntaxError;
    return false;
  }
  komi_ = komi;
  return true;
}

bool GtpEngine::Play(Args args, std::string* text, Reply*) {
  Color color = kEmpty;
  int point = kPass;
  VertexStatus status = VertexStatus::kSyntax;
  if (args.size() == 2 && ParseColor(args[0], &color)) {
    status = ParseVertex(args[1], board_, &point);
  }
  if (status == VertexStatus::kSyntax) {
    *text = kSyntaxError;
    return false;
  }
  if (status == VertexStatus::kOffBoard || !board_.Play(color, point)) {
    *text = "illegal move";
    return false;
  }
  Played(point);
  return true;
}

bool GtpEngine::GenMove(Args args, std::string* text, Reply* reply) {
  return Generate(args, false, text, reply);
}

bool GtpEngine::GenMoveCleanup(Args args, std::string* text, Reply* reply) {
  return Generate(args, true, text, reply);
}

bool GtpEngine::Generate(Args args, bool cleanup, std::string* text, Reply* reply) {
  Color color = kEmpty;
  if (args.size() != 1 || !ParseColor(args[0], &color)) {
    *text = kSyntaxError;
    return false;
  }
  SearchSettings search;
  search.playouts = settings_.playouts;
  search.komi = komi_;
  search.resign_below = settings_.resign_below;
  int empty = 0;
  for (int row = 0; row < board_.size(); ++row) {
    for (int col = 0; col < board_.size(); ++col) {
      if (board_.At(board_.PointAt(col, row)) == kEmpty) ++empty;
    }
  }
  if (const auto budget = time_.ForMove(color, empty)) {
    search.stop_at = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(*budget);
  }
  SearchResult result = Search(board_, color, passes_, search, rng_, &history_);
  reply->analysis = FormatAnalysis(result, board_);
  if (result.resign) {
    *text = "resign";
    return true;
  }
  int move = result.move;
  if (cleanup && move == kPass) {
    move = CleanupMove(board_, color, JudgeStrings(board_, settings_.seed), &history_);
  }
  *text = FormatVertex(board_, move);
  board_.Play(color, move);
  Played(move);
  return true;
}

bool GtpEngine::TimeSettings(Args args, std::string* text, Reply*) {
  if (time_.Settings(args)) return true;
  *text = kSyntaxError;
  return false;
}

bool GtpEngine::KgsTimeSettings(Args args, std::string* text, Reply*) {
  if (time_.KgsSettings(args)) return true;
  *text = kSyntaxError;
  return false;
}

bool GtpEngine::TimeLeft(Args args, std::string* text, Reply*) {
  if (time_.TimeLeft(args)) return true;
  *text = kSyntaxError;
  return false;
}

bool GtpEngine::ShowBoard(Args, std::string* text, Reply*) {
  int size = board_.size();
  std::string letters = "  ";
  for (int col = 0; col < size; ++col) {
    letters += ' ';
    letters += static_cast<char>('A' + col + (col >= 8 ? 1 : 0));
  }
  *text = "\n" + letters + "\n";
  for (int row = 0; row < size; ++row) {
    std::string number = std::to_string(size - row);
    if (number.size() < 2) number.insert(0, " ");
    *text += number;
    for (int col = 0; col < size; ++col) {
      int p = board_.PointAt(col, row);
      Color c = board_.At(p);
      *text += ' ';
      *text += c == kBlack ? 'X' : c == kWhite ? 'O' : p == board_.ko_point() ? '*' : '.';
    }
    *text += ' ' + std::to_string(size - row) + "\n";
  }
  *text += letters;
  return true;
}

bool GtpEngine::FinalScore(Args, std::string* text, Reply*) {
  double margin = board_.AreaScore() - komi_;
  if (margin == 0) {
    *text = "0";
    return true;
  }
  char buf[64];
  // Without a precision, to_chars gives the shortest form that reads back as the same value: 7.5
  // stays "7.5" and 81 has no decimals.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(margin));
  *text = margin > 0 ? "B+" : "W+";
  if (ec == std::errc()) text->append(buf, end);
  return true;
}

bool GtpEngine::FinalStatusList(Args args, std::string* text, Reply*) {
  if (args.size() != 1) {
    *text = kSyntaxError;
    return false;
  }
  StoneStatus status = StoneStatus::kAlive;
  if (args[0] == "dead") {
    status = StoneStatus::kDead;
  } else if (args[0] == "seki") {
    status = StoneStatus::kSeki;
  } else if (args[0] != "alive") {
    *text = "invalid status";
    return false;
  }
  for (const JudgedString& s : JudgeStrings(board_, settings_.seed)) {
    if (s.status != status) continue;
    if (!text->empty()) *text += '\n';
    for (size_t i = 0; i < s.stones.size(); ++i) {
      if (i > 0) *text += ' ';
      *text += FormatVertex(board_, s.stones[i]);
    }
  }
  return true;
}

bool GtpEngine::BoardEmpty() const {
  for (int row = 0; row < board_.size(); ++row) {
    for (int col = 0; col < board_.size(); ++col) {
      if (board_.At(board_.PointAt(col, row)) != kEmpty) return false;
    }
  }
  return true;
}

bool GtpEngine::PlaceHandicap(const std::vector<std::pair<int, int>>& points, std::string* text) {
  for (const auto& [col, row] : points) {
    const int point = board_.PointAt(col, row);
    board_.Play(kBlack, point);
    if (!text->empty()) *text += ' ';
    *text += FormatVertex(board_, point);
  }
  history_.Add(board_);
  passes_ = 0;
  return true;
}

// Reads the stone count of a handicap command.
static bool StoneCount(std::span<const std::string_view> args, int64_t* stones, std::string* text) {
  if (args.size() != 1 || textutil::ParseInt64(args[0], stones) != textutil::NumberStatus::kOk) {
    *text = kSyntaxError;
    return false;
  }
  return true;
}

bool GtpEngine::FixedHandicap(Args args, std::string* text, Reply*) {
  int64_t stones = 0;
  if (!StoneCount(args, &stones, text)) return false;
  // On a board where the maximum is 0 no count passes, because at least 2 is asked for. The check
  // comes before the count is narrowed to int.
  if (stones < 2 || stones > MaxFixedHandicap(board_.size())) {
    *text = "invalid number of stones";
    return false;
  }
  if (!BoardEmpty()) {
    *text = "board not empty";
    return false;
  }
  return PlaceHandicap(FixedHandicapPoints(board_.size(), static_cast<int>(stones)), text);
}

bool GtpEngine::PlaceFreeHandicap(Args args, std::string* text, Reply*) {
  int64_t stones = 0;
  if (!StoneCount(args, &stones, text)) return false;
  const int64_t points = static_cast<int64_t>(board_.size()) * board_.size();
  // A 9 by 9 board has 81 points, so 20 is accepted here and cut to 9 below; on 5 by 5 the maximum
  // is 0 and even 2 is refused.
  if (stones < 2 || stones >= points || MaxFixedHandicap(board_.size()) == 0) {
    *text = "invalid number of stones";
    return false;
  }
  if (!BoardEmpty()) {
    *text = "board not empty";
    return false;
  }
  // GTP lets an engine place fewer stones than asked: the fixed points are
  // the ones this engine knows how to play with.
  const int placed = static_cast<int>(std::min<int64_t>(stones, MaxFixedHandicap(board_.size())));
  return PlaceHandicap(FixedHandicapPoints(board_.size(), placed), text);
}

bool GtpEngine::SetFreeHandicap(Args args, std::string* text, Reply*) {
  if (!BoardEmpty()) {
    *text = "board not empty";
    return false;
  }
  // The whole list is read before a stone is placed, so one bad vertex leaves the board empty.
  std::vector<std::pair<int, int>> points;
  for (std::string_view word : args) {
    int point = kPass;
    if (ParseVertex(word, board_, &point) != VertexStatus::kOk || point == kPass) {
      *text = "bad vertex list";
      return false;
    }
    const std::pair<int, int> at = {board_.ColOf(point), board_.RowOf(point)};
    if (std::find(points.begin(), points.end(), at) != points.end()) {
      *text = "bad vertex list";
      return false;
    }
    points.push_back(at);
  }
  // At least one point must stay empty, or the last black stone would have no liberty.
  if (points.size() < 2 ||
      points.size() >= static_cast<size_t>(board_.size()) * static_cast<size_t>(board_.size())) {
    *text = "bad vertex list";
    return false;
  }
  PlaceHandicap(points, text);
  text->clear();  // set_free_handicap answers nothing
  return true;
}

bool GtpEngine::Quit(Args, std::string*, Reply* reply) {
  // The flag only tells the caller to stop after writing the answer, which Handle still builds as
  // usual.
  reply->quit = true;
  return true;
}

void GtpEngine::Played(int point) {
  history_.Add(board_);
  passes_ = point == kPass ? std::min(passes_ + 1, 2) : 0;
}

}  // namespace engines::demo
