#include "botwire/match/move_comment.h"

#include "botwire/match/rules.h"
#include "stonerec/analysis_form.h"

namespace botwire::match {

std::string MoveComment(std::string_view analysis, int64_t size) {
  // No line of play is needed: a limit of 0 keeps none. No version is at
  // hand here, so the text decides the form.
  const stonerec::LZOutput read = stonerec::ParseAnalysis(
      stonerec::AnalysisFormOf(std::string_view(), analysis), analysis, size, {0});
  const std::vector<stonerec::AIOutput>& candidates = read.first;
  if (candidates.empty()) return "";
  const stonerec::AIOutput* best = &candidates.front();
  for (const stonerec::AIOutput& candidate : candidates) {
    if (candidate.Times > best->Times) best = &candidate;
  }
  return "best " + best->Select + ": " + std::to_string(best->Times) + " visits, win rate " +
         ShortestDecimal(best->WineRate) + "%";
}

}  // namespace botwire::match
