#include "botwire/match/game/outcome.h"

#include <charconv>

#include "textutil/shown_text.h"

namespace botwire::match::game {
namespace {

// The one table of reason texts: written into the results file and read
// back from it.
constexpr std::pair<Reason, std::string_view> kTexts[] = {
    {Reason::kResignation, "resignation"},
    {Reason::kScore, "score"},
    {Reason::kSameWinner, "same winner"},
    {Reason::kScoreAndArea, "score and area count"},
    {Reason::kRefereeScore, "referee score"},
    {Reason::kAreaCount, "area count"},
    {Reason::kDeadAgreed, "area count, dead stones agreed"},
    {Reason::kAfterCleanup, "area count after clean-up"},
    {Reason::kOneScoreAgrees, "one score agrees with the board"},
    {Reason::kScoresDisagree, "scores disagree"},
    {Reason::kScoreAgainstArea, "score against area count"},
    {Reason::kNoScore, "no score"},
    {Reason::kOccupied, "occupied point"},
    {Reason::kSuicide, "suicide"},
    {Reason::kKo, "ko"},
    {Reason::kSuperko, "superko"},
    {Reason::kOffBoard, "off the board"},
    {Reason::kUnreadableMove, "unreadable move"},
    {Reason::kIllegalMove, "illegal move"},
    {Reason::kRefusedLegalMove, "refused a legal move"},
    {Reason::kBadHandicap, "bad handicap"},
    {Reason::kTime, "time"},
    {Reason::kEngineError, "engine error"},
    {Reason::kEngineEnded, "engine ended"},
    {Reason::kNoAnswer, "no answer"},
    {Reason::kOutputEnded, "output ended"},
    {Reason::kBadAnswer, "bad answer"},
    {Reason::kMoveLimit, "move limit"},
    {Reason::kInterrupted, "interrupted"},
    {Reason::kRefereeError, "referee error"},
    {Reason::kSetupRefused, "set-up refused"},
    {Reason::kOpeningRefused, "opening refused"},
    {Reason::kHandicapDiffers, "handicap placement differs"},
};

}  // namespace

std::string_view ReasonText(Reason reason) {
  for (const auto& [r, text] : kTexts) {
    if (r == reason) return text;
  }
  return "";
}

bool ReasonOfText(std::string_view text, Reason* reason) {
  for (const auto& [r, t] : kTexts) {
    if (t == text) {
      *reason = r;
      return true;
    }
  }
  return false;
}

bool IsEngineFault(Reason reason) {
  switch (reason) {
    case Reason::kEngineError:
    case Reason::kEngineEnded:
    case Reason::kNoAnswer:
    case Reason::kOutputEnded:
    case Reason::kBadAnswer:
      return true;
    default:
      return false;
  }
}

bool IsSetupRefusal(Reason reason) {
  return reason == Reason::kSetupRefused || reason == Reason::kOpeningRefused ||
         reason == Reason::kHandicapDiffers;
}

std::string EngineName(const EngineSide& side) {
  if (!side.alias.empty()) return side.alias;
  if (side.name.empty()) return side.command;
  return side.version.empty() ? side.name : side.name + " " + side.version;
}

std::string EngineLabel(const EngineSide& side) {
  return std::to_string(side.engine) + " " + textutil::ShownText(EngineName(side));
}

std::string ShortestDecimal(double value) {
  // Every double, infinities and NaN included, fits in 64 bytes.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

std::string ScoreResult(const Score& score) {
  if (score.winner == 0) return "0";
  return (score.winner == 1 ? "B+" : "W+") + ShortestDecimal(score.margin);
}

std::string WinResult(int64_t winner, std::string_view how) {
  std::string text = winner == 1 ? "B+" : "W+";
  text.append(how);
  return text;
}

}  // namespace botwire::match::game
