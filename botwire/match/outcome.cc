#include "botwire/match/outcome.h"

namespace botwire::match {
namespace {

constexpr std::pair<Reason, std::string_view> kTexts[] = {
    {Reason::kResignation, "resignation"},     {Reason::kScore, "score"},
    {Reason::kScoresDisagree, "scores disagree"}, {Reason::kNoScore, "no score"},
    {Reason::kIllegalMove, "illegal move"},    {Reason::kTime, "time"},
    {Reason::kEngineError, "engine error"},    {Reason::kEngineEnded, "engine ended"},
    {Reason::kMoveLimit, "move limit"},        {Reason::kInterrupted, "interrupted"},
    {Reason::kRefereeError, "referee error"},  {Reason::kOpeningRefused, "opening refused"},
};

}  // namespace

std::string_view ReasonText(Reason reason) {
  for (const auto& [r, text] : kTexts) {
    if (r == reason) return text;
  }
  // Reached only by a value without a row. The compiler does not check the table against the enum,
  // so a new Reason needs its row added by hand.
  return "";
}

bool ReasonOfText(std::string_view text, Reason* reason) {
  for (const auto& [r, t] : kTexts) {
    if (t == text) {
      *reason = r;
      return true;
    }
  }
  // *reason keeps its earlier value here, so callers must test the result before using it.
  return false;
}

std::string EngineName(const EngineSide& side) {
  if (side.name.empty()) return side.command;
  return side.version.empty() ? side.name : side.name + " " + side.version;
}

}  // namespace botwire::match
