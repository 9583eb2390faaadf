#include "botwire/match/game/move_comment.h"

#include "botwire/match/game/outcome.h"

namespace botwire::match::game {

void BestCandidate::Begin(std::string_view version) {
  open_ = true;
  found_ = false;
  select_.clear();
  visits_ = 0;
  win_rate_ = 0;
  // The version decides exactly when the text cannot change its verdict.
  form_ = stonerec::AnalysisFormOf(version, std::string_view());
  version_decides_ = form_ == stonerec::AnalysisFormOf(version, "LCB:");
}

void BestCandidate::Line(std::string_view line) {
  if (!open_ || line.find("->") == std::string_view::npos) return;
  const stonerec::AnalysisForm form =
      version_decides_ ? form_ : stonerec::AnalysisFormOf(std::string_view(), line);
  // No line of play is needed: a limit of 0 keeps none.
  const stonerec::LZOutput read = stonerec::ParseAnalysis(form, line, size_, {0});
  for (const stonerec::AIOutput& candidate : read.first) {
    if (found_ && candidate.Times <= visits_) continue;
    found_ = true;
    select_ = candidate.Select;
    visits_ = candidate.Times;
    win_rate_ = candidate.WineRate;
  }
}

std::string BestCandidate::Finish() {
  open_ = false;
  if (!found_) return "";
  return "best " + select_ + ": " + std::to_string(visits_) + " visits, win rate " +
         ShortestDecimal(win_rate_) + "%";
}

}  // namespace botwire::match::game
