// The comment a game record keeps on a move: the mover's best candidate in
// the analysis it wrote on standard error while it chose the move.
//
// The analysis is read line by line as it arrives and only the best
// candidate so far is kept, so that an engine may write any amount of it:
// the memory taken is that of one line and one candidate.
#ifndef BOTWIRE_MATCH_GAME_MOVE_COMMENT_H_
#define BOTWIRE_MATCH_GAME_MOVE_COMMENT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "stonerec/analysis_form.h"

namespace botwire::match::game {

// The best candidate of one move's analysis, kept while its lines come.
//
// A plain value, not thread-safe: a caller that feeds it from another
// thread (a session's traffic callback) keeps it GUARDED_BY a Mutex of its
// own (base/mutex.h), as the player's analysis does.
class BestCandidate {
 public:
  // `size`: the board's size, as the analysis readers take it.
  explicit BestCandidate(int64_t size) : size_(size) {}

  // Forgets the candidate kept and begins a move: the lines until Finish
  // are its analysis. `version` is the engine's answer to "version" (empty
  // when it gave none): when it reads as a number it names the form of the
  // lines (stonerec::AnalysisFormOf), otherwise each line's text does.
  void Begin(std::string_view version);

  // One line of the engine's standard error, with or without its line
  // feed. Read with the analysis reader of its form; a line that holds no
  // candidate changes nothing. Ignored outside Begin .. Finish.
  void Line(std::string_view line);

  // Ends the move and returns its comment:
  //   best D4: 1234 visits, win rate 52.5%
  // for the candidate with the most visits (the first of equals), its move
  // as the engine wrote it; empty when no line held a candidate. Lines
  // after it are ignored until the next Begin.
  std::string Finish();

 private:
  const int64_t size_;
  bool open_ = false;  // between Begin and Finish
  // The form `version` gave to Begin; unused when the lines decide.
  bool version_decides_ = false;
  stonerec::AnalysisForm form_ = stonerec::AnalysisForm::kOlder;
  // The best candidate since Begin; found_ false while there is none.
  bool found_ = false;
  std::string select_;
  int64_t visits_ = 0;
  double win_rate_ = 0;
};

}  // namespace botwire::match::game

#endif  // BOTWIRE_MATCH_GAME_MOVE_COMMENT_H_
