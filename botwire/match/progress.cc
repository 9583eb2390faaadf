#include "botwire/match/progress.h"

#include "base/fdio.h"
#include "textutil/shown_text.h"
#include "botwire/match/results/summary.h"

namespace botwire::match {

Progress::Progress(int fd, bool terminal, int64_t total, int64_t done)
    : fd_(fd), terminal_(terminal), total_(total), done_(done) {}

void Progress::GameDone(const game::GameOutcome& o) {
  if (o.reason != game::Reason::kInterrupted) ++done_;
  for (const game::EngineSide* side : {&o.black, &o.white}) {
    auto& entry = wins_[side->engine];
    entry.first = game::EngineLabel(*side);
  }
  if (o.winner != 0) ++wins_[o.winner == 1 ? o.black.engine : o.white.engine].second;
  if (o.result == "0") ++draws_;

  std::string line;
  if (terminal_) {
    // Back to the start of the line and clear it, then the new score; a
    // game whose result may mislead leaves a line of its own above it.
    line = "\r\x1b[K";
    if (!o.warning.empty()) {
      line += "game " + std::to_string(o.game) + ": " + textutil::ShownText(o.result) + ", " +
              textutil::ShownText(o.warning) + "\n";
    }
    line += std::to_string(done_) + "/" + std::to_string(total_) + " games";
    for (const auto& [engine, entry] : wins_) {
      line += "  " + entry.first + ": " + std::to_string(entry.second);
    }
    line += "  draws: " + std::to_string(draws_);
    line_open_ = true;
  } else {
    line = "game " + std::to_string(o.game) + ": " + textutil::ShownText(o.result) + " (" +
           std::string(game::ReasonText(o.reason)) + "), black " + game::EngineLabel(o.black) +
           ", white " + game::EngineLabel(o.white) + ", " + std::to_string(o.moves) +
           (o.moves == 1 ? " move" : " moves");
    // One line per game, whatever the engine's text holds.
    if (!o.detail.empty()) line += ": " + textutil::ShownText(o.detail);
    line += "\n";
  }
  botwire::WriteAll(fd_, line);
}

void Progress::Finish() {
  if (line_open_) botwire::WriteAll(fd_, "\n");
  line_open_ = false;
}

}  // namespace botwire::match
