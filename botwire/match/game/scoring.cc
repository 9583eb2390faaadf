#include "botwire/match/game/scoring.h"

#include <utility>

#include "botwire/match/game/gtp_text.h"

namespace botwire::match::game {
namespace {

AreaCount CountOf(const CountedBoard& at, const std::vector<Point>& dead) {
  return CountArea(at.board, dead, at.rules, at.handicap);
}

Verdict Unsettled(Reason reason, std::string detail) {
  Verdict verdict;
  verdict.result = "?";
  verdict.reason = reason;
  verdict.detail = std::move(detail);
  return verdict;
}

// The result of a player's score that the count backs.
Verdict Backed(const EngineScore& score, Reason reason, std::string detail, AreaCount count,
               const std::vector<Point>& dead) {
  Verdict verdict;
  verdict.result = ScoreResult(score.score);
  verdict.winner = score.score.winner;
  verdict.reason = reason;
  verdict.detail = std::move(detail);
  verdict.territory = std::move(count.territory);
  verdict.dead = dead;
  return verdict;
}

}  // namespace

DeadList ReadDeadList(bool refused, const std::string& answer, int64_t size) {
  DeadList list;
  if (refused) {
    list.text = "? " + answer;
    return list;
  }
  list.read = ReadPointList(answer, size, &list.points);
  list.text = list.read ? PointListText(list.points, size) : answer;
  return list;
}

bool ListsAgree(const DeadList& black, const DeadList& white) {
  return black.read && white.read && black.points == white.points;
}

Verdict CountWithout(const CountedBoard& at, const std::vector<Point>& dead, Reason reason) {
  AreaCount count = CountOf(at, dead);
  Verdict verdict;
  verdict.result = ScoreResult(count.score);
  verdict.winner = count.score.winner;
  verdict.reason = reason;
  verdict.territory = std::move(count.territory);
  verdict.dead = dead;
  return verdict;
}

Verdict CountStanding(const CountedBoard& at, const DeadList& black, const DeadList& white,
                      Reason reason) {
  std::string note;
  for (const DeadList* list : {&black, &white}) {
    if (!list->read) continue;
    const std::vector<Point> standing = StonesStanding(at.board, list->points);
    if (standing.empty()) continue;
    if (!note.empty()) note += "; ";
    note += "counted alive, listed as dead by " + std::string(list == &black ? "Black" : "White") +
            ": " + PointListText(standing, at.rules.size);
  }
  Verdict verdict = CountWithout(at, {}, reason);
  verdict.detail = note;
  verdict.warning = std::move(note);
  return verdict;
}

Verdict SettleByScores(const CountedBoard& at, const DeadList& black_dead,
                       const DeadList& white_dead, const EngineScore& black,
                       const EngineScore& white) {
  const std::string both = "Black " + black.text + ", White " + white.text;
  const std::string lists = "; dead: Black " + black_dead.text + ", White " + white_dead.text;
  if (black.read && white.read) {
    if (black.score == white.score) {
      Verdict verdict;
      verdict.result = ScoreResult(black.score);
      verdict.winner = black.score.winner;
      verdict.reason = Reason::kScore;
      return verdict;
    }
    if (black.score.winner == white.score.winner && black.score.winner != 0) {
      Verdict verdict;
      verdict.result = WinResult(black.score.winner, "");
      verdict.winner = black.score.winner;
      verdict.reason = Reason::kSameWinner;
      verdict.detail = both;
      return verdict;
    }
    // Different winners: a score stands when the board, counted with its
    // player's own dead stones, names its winner, and the other's does not.
    int backed = 0;
    const EngineScore* stands = nullptr;
    const DeadList* its_dead = nullptr;
    AreaCount its_count;
    for (const auto& [score, dead] :
         {std::pair{&black, &black_dead}, std::pair{&white, &white_dead}}) {
      if (!dead->read) continue;
      AreaCount count = CountOf(at, dead->points);
      if (count.score.winner != score->score.winner) continue;
      ++backed;
      stands = score;
      its_dead = dead;
      its_count = std::move(count);
    }
    if (backed != 1) return Unsettled(Reason::kScoresDisagree, both + lists);
    const std::string detail = both + lists + "; area count with " +
                               (stands == &black ? "Black" : "White") + "'s dead stones " +
                               ScoreResult(its_count.score);
    return Backed(*stands, Reason::kOneScoreAgrees, detail, std::move(its_count),
                  its_dead->points);
  }
  if (!black.read && !white.read) return Unsettled(Reason::kNoScore, both + lists);
  const EngineScore& one = black.read ? black : white;
  const DeadList& one_dead = black.read ? black_dead : white_dead;
  const std::vector<Point> dead = one_dead.read ? one_dead.points : std::vector<Point>{};
  AreaCount count = CountOf(at, dead);
  const std::string detail = both + "; area count " + ScoreResult(count.score);
  if (one.score.winner != count.score.winner) {
    return Unsettled(Reason::kScoreAgainstArea, detail + lists);
  }
  return Backed(one, Reason::kScoreAndArea, detail, std::move(count), dead);
}

}  // namespace botwire::match::game
