// The board replaying every record of CORPUS_DIR, beside ParseSgf reading
// the same records: reading a game is both, and the board must not be the
// slower part.
//
//   board_bench            full run, 21 repetitions
//   board_bench --small    a quick run for CI (few files, 11 repetitions)
//
// Every record is read and its main line's moves and set-up stones taken
// out before anything is timed. A replay makes a fresh board per record
// (the match's rules: suicide refused, positional superko), places the
// set-up stones and plays every move; a move the board refuses is counted
// like any other. Each repetition times the reader over the whole corpus
// and the board with superko and without, one right after the other, in
// an order that turns round every repetition (bench/peers/measured_run.h),
// so that both sides of a ratio see the same load; each row is the median
// of the repetitions' ratios, with their range.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/peers/child.h"
#include "bench/peers/measured_run.h"
#include "stonerec/board.h"
#include "stonerec/kifu.h"
#include "stonerec/sgfparser.h"

namespace {

struct Stone {
  bool setup;
  int colour;
  int64_t x, y;
};

struct Game {
  int64_t size;
  std::vector<Stone> stones;
};

Game mainLine(const stonerec::Kifu& kifu) {
  Game game{kifu.Size, {}};
  kifu.EachNode([&](stonerec::Node* node, int64_t) {
    for (const stonerec::Node& s : node->Steup) {
      game.stones.push_back({true, static_cast<int>(s.C), s.X, s.Y});
    }
    if (node->C != 0) game.stones.push_back({false, static_cast<int>(node->C), node->X, node->Y});
    return false;
  });
  return game;
}

// Replays every game; returns the moves played (refused ones included).
int64_t replay(const std::vector<Game>& games, stonerec::BoardRules rules, int64_t* refused) {
  int64_t moves = 0;
  for (const Game& game : games) {
    stonerec::Board board(game.size, rules);
    for (const Stone& s : game.stones) {
      if (s.setup) {
        board.Place(s.colour, s.x, s.y);
        continue;
      }
      ++moves;
      if (board.Play(s.colour, s.x, s.y) != stonerec::MoveError::kOk) ++*refused;
    }
  }
  return moves;
}

// The records of CORPUS_DIR in name order, at most `limit` of them.
std::vector<std::string> readCorpus(size_t limit) {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS_DIR, error)) {
    if (entry.path().extension() == ".sgf") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  if (paths.size() > limit) paths.resize(limit);
  std::vector<std::string> texts;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return texts;
}

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  const bool small = bench::peers::SmallRun(&args);
  const std::vector<std::string> texts = readCorpus(small ? 64 : SIZE_MAX);
  std::vector<Game> games;
  for (const std::string& text : texts) games.push_back(mainLine(stonerec::ParseSgf(text)));
  if (games.empty()) {
    std::fprintf(stderr, "no records in %s\n", CORPUS_DIR);
    return 1;
  }

  const int repetitions = small ? 11 : 21;
  const stonerec::BoardRules superko{};
  const stonerec::BoardRules simple_ko{.suicide_allowed = false, .positional_superko = false};
  std::vector<double> read_s, board_s, simple_s;
  int64_t moves = 0, refused = 0, refused_simple = 0;
  auto timed = [](std::vector<double>* into, auto work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    into->push_back(seconds(start));
    return true;
  };
  bench::peers::Interleave(
      repetitions,
      // The reader in the middle, next to both boards in every round.
      {[&] {
         refused = 0;
         return timed(&board_s, [&] { moves = replay(games, superko, &refused); });
       },
       [&] {
         return timed(&read_s, [&] {
           int64_t nodes = 0;
           for (const std::string& text : texts) nodes += stonerec::ParseSgf(text).NodeCount;
           if (nodes == 0) std::printf("(no moves read)\n");
         });
       },
       [&] {
         refused_simple = 0;
         return timed(&simple_s, [&] { replay(games, simple_ko, &refused_simple); });
       }});
  using bench::peers::MedianOf;
  const double read = MedianOf(read_s), board = MedianOf(board_s), simple = MedianOf(simple_s);
  std::printf("%zu records, %lld moves (%lld refused under superko, %lld under simple ko)\n",
              games.size(), static_cast<long long>(moves), static_cast<long long>(refused),
              static_cast<long long>(refused_simple));
  std::printf("ParseSgf:             %9.3f ms\n", read * 1e3);
  std::printf("board, superko:       %9.3f ms  %6.2f Mmoves/s\n", board * 1e3,
              static_cast<double>(moves) / board / 1e6);
  std::printf("board, simple ko:     %9.3f ms  %6.2f Mmoves/s\n", simple * 1e3,
              static_cast<double>(moves) / simple / 1e6);

  // Rates as value and floor; the ratio is of times, the board's over the
  // reader's, pair by pair.
  using bench::peers::Fixed;
  auto rate = [&](double s) { return Fixed(static_cast<double>(moves) / s / 1e6, 2, "Mmoves/s"); };
  bench::peers::PrintRatioRow("replaying the corpus: board (superko) / ParseSgf, time",
                              rate(board), rate(read), bench::peers::Ratios(board_s, read_s),
                              bench::peers::Goal::Below(1));
  bench::peers::PrintRatioRow("replaying the corpus: board (simple ko) / ParseSgf, time",
                              rate(simple), rate(read), bench::peers::Ratios(simple_s, read_s),
                              bench::peers::Goal::None());
  return 0;
}
