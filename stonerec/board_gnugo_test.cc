// The board against GNU Go's: every record of the corpus replayed into both,
// the stones compared after every move; and positions of the corpus played
// out by GNU Go to two passes, its final score compared with the board's
// area count.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "stonerec/board.h"
#include "stonerec/kifu.h"
#include "stonerec/sgfparser.h"
#include "stonerec/util.h"
#include "testsupport/files.h"
#include "testsupport/gtp_program.h"

namespace stonerec {
namespace {

// GNU Go's boards end at 19x19.
constexpr int64_t kGnuGoMaxSize = 19;

std::string gnugoPath() {
  static const std::string path = testsupport::FindProgram("gnugo");
  return path;
}

std::string colourWord(int64_t colour) { return colour == 1 ? "B" : "W"; }

std::string boardVertices(const Board& board, int colour) {
  std::string list;
  for (const auto& [x, y] : board.Stones(colour)) list += CoorToBoardNode(x, y, board.size()) + " ";
  return testsupport::SortedVertices(list);
}

// The moves and set-up stones of a record's main line, in order.
struct Stone {
  bool setup = false;
  int64_t colour = 0, x = -1, y = -1;
  int64_t move = 0;  // the move's number; for set-up stones, that of the move before
};

struct Record {
  Kifu kifu;
  std::vector<Stone> stones;
  std::string unusable;  // why the record cannot be replayed, if it cannot
};

Record readRecord(const std::string& path) {
  Record record{ParseSgf(testsupport::ReadFile(path)), {}, ""};
  const Kifu& kifu = record.kifu;
  if (kifu.Size < kMinBoardSize || kifu.Size > kGnuGoMaxSize) {
    record.unusable = "size " + std::to_string(kifu.Size) + ": GNU Go plays up to 19x19";
    return record;
  }
  int64_t move = 0;
  kifu.EachNode([&](Node* node, int64_t) {
    if (node->Info.count("AE") != 0) {
      record.unusable = "AE after move " + std::to_string(move) + ": GTP cannot take stones off";
      return true;
    }
    for (const Node& s : node->Steup) record.stones.push_back({true, s.C, s.X, s.Y, move});
    if (node->C != 0) record.stones.push_back({false, node->C, node->X, node->Y, ++move});
    return false;
  });
  return record;
}

// What became of one record.
struct Replay {
  std::string file;
  int64_t moves = 0;     // moves compared
  std::string skipped;   // the reason the replay stopped short, if it did
  std::string failure;   // the first disagreement with GNU Go, if any
};

// One GTP command and what the board expects of its answer.
struct Step {
  enum Kind { kSetup, kMove, kStones } kind;
  std::string command;
  bool want_ok = true;     // kSetup, kMove
  MoveError verdict{};     // kMove
  std::string want;        // kStones: the board's stones, sorted
  int64_t move = 0;
  bool after_setup = false;  // kStones: set-up stones came last
};

Replay replayRecord(testsupport::GtpProgram& gnugo, const std::string& path) {
  Replay replay;
  replay.file = path.substr(path.rfind('/') + 1);
  Record record = readRecord(path);
  if (!record.unusable.empty()) {
    replay.skipped = record.unusable;
    return replay;
  }
  const int64_t size = record.kifu.Size;
  // Records played under Japanese rules may repeat a position: simple ko
  // only, as GNU Go's own default.
  Board board(size, BoardRules{.suicide_allowed = false, .positional_superko = false});
  std::vector<Step> steps;
  steps.push_back({Step::kSetup, "boardsize " + std::to_string(size), true, {}, {}, 0});
  steps.push_back({Step::kSetup, "clear_board", true, {}, {}, 0});
  auto listStones = [&](int64_t move, bool after_setup) {
    steps.push_back({Step::kStones, "list_stones black", true, {}, boardVertices(board, 1), move,
                     after_setup});
    steps.push_back({Step::kStones, "list_stones white", true, {}, boardVertices(board, -1), move,
                     after_setup});
  };
  for (size_t i = 0; i < record.stones.size(); ++i) {
    const Stone& s = record.stones[i];
    const std::string play =
        "play " + colourWord(s.colour) + " " + CoorToBoardNode(s.x, s.y, size);
    if (s.setup) {
      // GTP has no set-up: the stones are played, which is the same while
      // none of them captures (the stones compared afterwards show it).
      if (!board.Place(static_cast<int>(s.colour), s.x, s.y)) {
        replay.skipped = "set-up stone off the board after move " + std::to_string(s.move);
        return replay;
      }
      steps.push_back({Step::kSetup, play, true, {}, {}, s.move});
      if (i + 1 == record.stones.size() || !record.stones[i + 1].setup) listStones(s.move, true);
      continue;
    }
    const MoveError verdict = board.Play(static_cast<int>(s.colour), s.x, s.y);
    steps.push_back({Step::kMove, play, verdict == MoveError::kOk, verdict, {}, s.move});
    listStones(s.move, false);
    if (verdict != MoveError::kOk) break;  // the game cannot go on from here
  }

  constexpr size_t kBatch = 600;
  std::vector<testsupport::GtpAnswer> answers;
  for (size_t start = 0; start < steps.size(); start += kBatch) {
    std::vector<std::string> commands;
    for (size_t i = start; i < std::min(steps.size(), start + kBatch); ++i) {
      commands.push_back(steps[i].command);
    }
    std::string error;
    if (!gnugo.Send(commands, &answers, &error)) {
      replay.failure = "GNU Go: " + error;
      return replay;
    }
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const testsupport::GtpAnswer& answer = answers[i];
    const std::string where = "move " + std::to_string(step.move);
    switch (step.kind) {
      case Step::kSetup:
        if (!answer.ok) {
          replay.skipped = "GNU Go refuses \"" + step.command + "\" (" + where + "): " + answer.text;
          return replay;
        }
        break;
      case Step::kMove:
        if (answer.ok != step.want_ok) {
          replay.failure = where + " \"" + step.command + "\": the board says " +
                           std::string(step.want_ok ? "legal" : MoveErrorText(step.verdict)) +
                           ", GNU Go says " + (answer.ok ? "legal" : answer.text);
          return replay;
        }
        if (!answer.ok) {
          replay.skipped = where + " \"" + step.command + "\" is illegal (board: " +
                           std::string(MoveErrorText(step.verdict)) + "; GNU Go: " + answer.text + ")";
          return replay;
        }
        replay.moves = step.move;
        break;
      case Step::kStones:
        if (answer.ok && step.after_setup &&
            testsupport::SortedVertices(answer.text) != step.want) {
          replay.skipped = "set-up stones after " + where + " capture when played";
          return replay;
        }
        if (!answer.ok || testsupport::SortedVertices(answer.text) != step.want) {
          replay.failure = "after " + where + ", \"" + step.command + "\": board [" + step.want +
                           "], GNU Go [" + testsupport::SortedVertices(answer.text) + "]";
          return replay;
        }
        break;
    }
  }
  return replay;
}

// Runs `work(program, index)` for indexes 0 to count - 1 on a thread per
// core, each thread with a GNU Go of its own started with `args`.
template <typename Work>
void onEveryCore(size_t count, const std::vector<std::string>& args, Work work) {
  std::atomic<size_t> next{0};
  const size_t threads =
      std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  std::vector<std::string> errors(threads);
  for (size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      auto gnugo = testsupport::GtpProgram::Start(gnugoPath(), args, &errors[t]);
      if (gnugo == nullptr) return;
      for (size_t i = next++; i < count; i = next++) work(*gnugo, i);
    });
  }
  for (std::thread& t : pool) t.join();
  for (const std::string& e : errors) EXPECT_EQ(e, "") << "starting GNU Go";
}

class BoardGnuGoTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(gnugoPath(), "") << "GNU Go (gnugo) not found; scripts/setup.sh installs it";
    files_ = testsupport::EntriesWithExtension(CORPUS_DIR, ".sgf");
    ASSERT_FALSE(files_.empty()) << CORPUS_DIR;
  }
  std::vector<std::string> files_;
};

TEST_F(BoardGnuGoTest, StonesAgreeAfterEveryMoveOfTheCorpus) {
  std::vector<Replay> replays(files_.size());
  onEveryCore(files_.size(), {"--mode", "gtp", "--quiet"},
              [&](testsupport::GtpProgram& gnugo, size_t i) {
                replays[i] = replayRecord(gnugo, files_[i]);
              });
  int64_t moves = 0, whole = 0;
  for (const Replay& r : replays) {
    EXPECT_EQ(r.failure, "") << r.file;
    if (!r.skipped.empty()) std::printf("%s: replayed %lld moves, then skipped: %s\n",
                                        r.file.c_str(), static_cast<long long>(r.moves),
                                        r.skipped.c_str());
    if (r.skipped.empty() && r.failure.empty()) ++whole;
    moves += r.moves;
  }
  std::printf("%lld moves of %zu records compared; %lld records whole\n",
              static_cast<long long>(moves), replays.size(), static_cast<long long>(whole));
  // Most of the corpus is ordinary games: a replay that skips them all
  // compares nothing.
  EXPECT_GT(whole, static_cast<int64_t>(replays.size() / 2));
}

// Random games on small boards, where captures, ko and repeated positions
// come often: every move tried (most of them refused as occupied, suicide,
// ko or superko) must get the same verdict from the board and from GNU Go
// under the same rules, and the stones must agree after every move played.
struct RandomGames {
  const char* name;
  BoardRules rules;
  std::vector<std::string> gnugo_args;
};

struct RandomGame {
  std::string failure;
  int64_t verdicts[6] = {};  // moves tried, by the board's verdict
  int64_t unjudged = 0;      // suicides refused as repeats, not sent
};

RandomGame playRandomGame(testsupport::GtpProgram& gnugo, BoardRules rules, uint64_t seed) {
  RandomGame game;
  uint64_t state = seed * 0x9e3779b97f4a7c15u + 1;
  auto random = [&state](uint64_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % n;
  };
  const int64_t sizes[] = {2, 3, 4, 5, 7};
  const int64_t size = sizes[seed % std::size(sizes)];
  Board board(size, rules);
  // The same moves without superko, to tell a suicide among the repeats.
  Board loose(size, BoardRules{.suicide_allowed = rules.suicide_allowed, .positional_superko = false});
  std::vector<std::string> commands = {"boardsize " + std::to_string(size), "clear_board"};
  struct Expect {
    bool ok;
    MoveError verdict;
    std::string black, white;
  };
  std::vector<Expect> expects = {{true, MoveError::kOk, "", ""}, {true, MoveError::kOk, "", ""}};
  int colour = 1;
  for (int tries = 0; tries < 600; ++tries) {
    const bool pass = random(20) == 0;
    const int64_t x = pass ? -1 : static_cast<int64_t>(random(static_cast<uint64_t>(size)));
    const int64_t y = pass ? -1 : static_cast<int64_t>(random(static_cast<uint64_t>(size)));
    const MoveError verdict = board.Play(colour, x, y);
    ++game.verdicts[static_cast<int>(verdict)];
    if (verdict == MoveError::kSuperko) {
      // GNU Go lets a suicide of more than one stone repeat a position; the
      // rules here do not. Such a move is not sent, so that both boards go
      // on alike.
      Board probe = loose;
      if (probe.Play(colour, x, y) == MoveError::kOk &&
          probe.Captured(colour) > loose.Captured(colour) + 1) {
        ++game.unjudged;
        continue;
      }
    }
    if (verdict == MoveError::kOk) loose.Play(colour, x, y);
    commands.push_back("play " + colourWord(colour) + " " + CoorToBoardNode(x, y, size));
    expects.push_back({verdict == MoveError::kOk, verdict, "", ""});
    if (verdict != MoveError::kOk) continue;
    commands.push_back("list_stones black");
    expects.push_back({true, MoveError::kOk, boardVertices(board, 1), ""});
    commands.push_back("list_stones white");
    expects.push_back({true, MoveError::kOk, "", boardVertices(board, -1)});
    colour = -colour;
  }
  std::vector<testsupport::GtpAnswer> answers;
  std::string error;
  if (!gnugo.Send(commands, &answers, &error)) {
    game.failure = "GNU Go: " + error;
    return game;
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    const Expect& want = expects[i];
    const std::string where = "game " + std::to_string(seed) + " (" + std::to_string(size) + "x" +
                              std::to_string(size) + "), command " + std::to_string(i) + " \"" +
                              commands[i] + "\": ";
    if (answers[i].ok != want.ok) {
      game.failure = where + "the board says " +
                     std::string(want.ok ? "legal" : MoveErrorText(want.verdict)) + ", GNU Go " +
                     (answers[i].ok ? "legal" : answers[i].text);
      return game;
    }
    const bool black = commands[i] == "list_stones black";
    if ((black || commands[i] == "list_stones white") &&
        testsupport::SortedVertices(answers[i].text) != (black ? want.black : want.white)) {
      game.failure = where + "board [" + (black ? want.black : want.white) + "], GNU Go [" +
                     testsupport::SortedVertices(answers[i].text) + "]";
      return game;
    }
  }
  return game;
}

TEST_F(BoardGnuGoTest, RandomGamesGetTheSameVerdicts) {
  const RandomGames sets[] = {
      {"suicide refused, positional superko", BoardRules{},
       {"--mode", "gtp", "--quiet", "--positional-superko"}},
      // GNU Go's --allow-suicide leaves out a single stone's suicide, which
      // superko refuses here since it gives the same position again.
      {"suicide allowed, positional superko", BoardRules{.suicide_allowed = true},
       {"--mode", "gtp", "--quiet", "--positional-superko", "--allow-suicide"}},
  };
  constexpr size_t kGames = 200;
  for (const RandomGames& set : sets) {
    std::vector<RandomGame> games(kGames);
    onEveryCore(kGames, set.gnugo_args, [&](testsupport::GtpProgram& gnugo, size_t i) {
      games[i] = playRandomGame(gnugo, set.rules, i);
    });
    int64_t verdicts[6] = {};
    int64_t unjudged = 0;
    for (const RandomGame& g : games) {
      EXPECT_EQ(g.failure, "") << set.name;
      for (int v = 0; v < 6; ++v) verdicts[v] += g.verdicts[v];
      unjudged += g.unjudged;
    }
    std::printf(
        "%s: %lld legal, %lld occupied, %lld suicide, %lld ko, %lld superko (of which %lld "
        "suicides of groups, which GNU Go does not judge)\n",
        set.name, static_cast<long long>(verdicts[0]), static_cast<long long>(verdicts[2]),
        static_cast<long long>(verdicts[3]), static_cast<long long>(verdicts[4]),
        static_cast<long long>(verdicts[5]), static_cast<long long>(unjudged));
    // The games must reach the rules they are here for.
    EXPECT_GT(verdicts[static_cast<int>(MoveError::kKo)], 0) << set.name;
    EXPECT_GT(verdicts[static_cast<int>(MoveError::kSuperko)], 0) << set.name;
    if (!set.rules.suicide_allowed) {
      EXPECT_GT(verdicts[static_cast<int>(MoveError::kSuicide)], 0) << set.name;
    }
  }
}

// GNU Go's "B+3.5" / "W+0.5" / "0" as Black's margin.
bool readScore(const std::string& text, double* margin) {
  if (text == "0") {
    *margin = 0;
    return true;
  }
  if (text.size() < 3 || (text[0] != 'B' && text[0] != 'W') || text[1] != '+') return false;
  char* end = nullptr;
  const double value = std::strtod(text.c_str() + 2, &end);
  if (end == text.c_str() + 2 || *end != '\0') return false;
  *margin = text[0] == 'B' ? value : -value;
  return true;
}

// One position played out to two passes and scored by both.
struct Playout {
  std::string file;
  std::string skipped;
  std::string failure;
  bool compared = false;
  int64_t played = 0;  // moves GNU Go played to reach two passes
};

constexpr double kKomi = 7.5;
// GNU Go takes about 0.1 s a move; a position that needs longer is left.
constexpr int64_t kMaxPlayoutMoves = 120;

Playout playOut(testsupport::GtpProgram& gnugo, const std::string& path) {
  Playout playout;
  playout.file = path.substr(path.rfind('/') + 1);
  Record record = readRecord(path);
  if (!record.unusable.empty()) {
    playout.skipped = record.unusable;
    return playout;
  }
  Board board(record.kifu.Size);  // suicide refused, positional superko
  std::vector<std::string> commands = {"boardsize " + std::to_string(record.kifu.Size),
                                       "clear_board", "komi 7.5"};
  int64_t colour = 1;
  for (const Stone& s : record.stones) {
    if (s.setup) {
      playout.skipped = "set-up stones";
      return playout;
    }
    const MoveError verdict = board.Play(static_cast<int>(s.colour), s.x, s.y);
    if (verdict != MoveError::kOk) {
      playout.skipped = "move " + std::to_string(s.move) + ": " + std::string(MoveErrorText(verdict));
      return playout;
    }
    commands.push_back("play " + colourWord(s.colour) + " " +
                       CoorToBoardNode(s.x, s.y, record.kifu.Size));
    colour = -s.colour;
  }
  std::vector<testsupport::GtpAnswer> answers;
  std::string error;
  if (!gnugo.Send(commands, &answers, &error)) {
    playout.failure = "GNU Go: " + error;
    return playout;
  }
  for (size_t i = 0; i < answers.size(); ++i) {
    if (!answers[i].ok) {
      playout.failure = "\"" + commands[i] + "\": " + answers[i].text;
      return playout;
    }
  }
  for (int64_t n = 0; board.ConsecutivePasses() < 2; ++n, colour = -colour) {
    if (n == kMaxPlayoutMoves) {
      playout.skipped = "no two passes in " + std::to_string(n) + " moves";
      return playout;
    }
    const testsupport::GtpAnswer move = gnugo.Ask("genmove " + colourWord(colour));
    if (!move.ok) {
      playout.failure = "genmove: " + move.text;
      return playout;
    }
    ++playout.played;
    const auto [x, y] = StoneToXY(move.text, record.kifu.Size);
    const MoveError verdict = board.Play(static_cast<int>(colour), x, y);
    if (verdict != MoveError::kOk) {
      playout.failure = "GNU Go's move " + colourWord(colour) + " " + move.text +
                        ": the board says " + std::string(MoveErrorText(verdict));
      return playout;
    }
  }
  const testsupport::GtpAnswer dead = gnugo.Ask("final_status_list dead");
  if (!dead.ok || !dead.text.empty()) {
    playout.skipped = "dead stones left: " + testsupport::SortedVertices(dead.text);
    return playout;
  }
  const testsupport::GtpAnswer score = gnugo.Ask("final_score");
  double margin = 0;
  if (!score.ok || !readScore(score.text, &margin)) {
    playout.failure = "final_score: " + score.text;
    return playout;
  }
  const Board::Area area = board.Count();
  const double counted = static_cast<double>(area.black - area.white) - kKomi;
  if (counted != margin) {
    playout.failure = "the board counts B " + std::to_string(area.black) + ", W " +
                      std::to_string(area.white) + " with komi 7.5, GNU Go scores " + score.text;
  }
  playout.compared = true;
  return playout;
}

TEST_F(BoardGnuGoTest, AreaCountAgreesWithFinalScore) {
  // Games without handicap that were counted to the end: few moves are left
  // to play out, so GNU Go reaches two passes quickly.
  std::vector<std::string> chosen;
  for (const std::string& path : files_) {
    if (chosen.size() == 10) break;
    const std::string text = testsupport::ReadFile(path);
    const Kifu kifu = ParseSgf(text);
    if (kifu.Size != kGnuGoMaxSize || kifu.Handicap != 0) continue;
    if (text.find("AB[") != std::string::npos) continue;
    const size_t result = text.find("RE[");
    if (result == std::string::npos) continue;
    const std::string re = text.substr(result + 3, text.find(']', result) - result - 3);
    if (re.size() < 3 || re[1] != '+' || re.find_first_of("RrTtF") != std::string::npos) continue;
    chosen.push_back(path);
  }
  ASSERT_FALSE(chosen.empty());
  std::vector<Playout> playouts(chosen.size());
  onEveryCore(chosen.size(),
              {"--mode", "gtp", "--quiet", "--chinese-rules", "--capture-all-dead",
               "--positional-superko", "--level", "0"},
              [&](testsupport::GtpProgram& gnugo, size_t i) {
                playouts[i] = playOut(gnugo, chosen[i]);
              });
  int compared = 0;
  for (const Playout& p : playouts) {
    EXPECT_EQ(p.failure, "") << p.file;
    if (!p.skipped.empty()) {
      std::printf("%s: skipped: %s\n", p.file.c_str(), p.skipped.c_str());
    } else if (p.compared) {
      std::printf("%s: scored by both after %lld moves to two passes\n", p.file.c_str(),
                  static_cast<long long>(p.played));
    }
    compared += p.compared;
  }
  std::printf("%d of %zu positions scored by both\n", compared, playouts.size());
  EXPECT_GE(compared, 3) << "too few positions ended without dead stones";
}

}  // namespace
}  // namespace stonerec
