#include "engines/demo/search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engines/demo/playout.h"

namespace engines::demo {
namespace {

constexpr double kExploration = 0.05;
// How many visits a move needs before its own results count as much as
// the all-moves-as-first results of its siblings' games.
constexpr double kRaveEquivalence = 500;
// The value of a move nothing is known about yet: try it soon.
constexpr double kFirstPlayUrgency = 1.0;
constexpr int kExpandVisits = 2;
constexpr int kPvLimit = 20;
// Bounds the tree's memory whatever the budget: past this, leaves are no
// longer expanded and iterations end in playouts from them.
constexpr size_t kMaxNodes = 1 << 20;

// Win counts are floats: they are multiples of one half below 2^23, which
// a float holds exactly.
struct Node {
  int move = kPass;
  int first_child = -1;  // index into the pool; -1 until expanded
  int num_children = 0;
  int visits = 0;
  float wins = 0;  // for the player who made `move`
  // Games through the parent in which the player who made `move` played
  // this point before anyone else did, and how many of them that player
  // won ("all moves as first"). Always 0 for a pass.
  int amaf_visits = 0;
  float amaf_wins = 0;
};

class Tree {
 public:
  Tree(const Board& board, Color to_move, int passes,
       const SearchSettings& settings, Rng& rng, const PositionHistory* history)
      : root_board_(board), root_color_(to_move),
        root_passes_(std::min(passes, 1)), komi_(settings.komi), rng_(rng) {
    nodes_.reserve(1024);
    nodes_.emplace_back();
    Expand(0, root_board_, root_color_, root_passes_, history);
  }

  void Iterate() {
    Board board = root_board_;
    Color to_move = root_color_;
    int passes = root_passes_;
    path_.assign(1, 0);
    moves_.clear();
    int node = 0;
    while (passes < 2) {
      if (nodes_[node].first_child < 0) {
        if (nodes_[node].visits < kExpandVisits || !Expand(node, board, to_move, passes)) {
          break;
        }
      }
      node = Select(node);
      int move = nodes_[node].move;
      board.Play(to_move, move);
      moves_.push_back({move, to_move});
      passes = move == kPass ? passes + 1 : 0;
      to_move = Opponent(to_move);
      path_.push_back(node);
    }
    double margin = Playout(board, to_move, passes, rng_, &moves_) - komi_;
    float black = margin > 0 ? 1.0f : margin < 0 ? 0.0f : 0.5f;
    // The root's move was made by the opponent of the side to move; the
    // movers alternate down the path.
    Color mover = Opponent(root_color_);
    for (int n : path_) {
      nodes_[n].visits += 1;
      nodes_[n].wins += mover == kBlack ? black : 1 - black;
      mover = Opponent(mover);
    }
    UpdateAmaf(black);
  }

  SearchResult Result(double resign_below) const {
    SearchResult result;
    const Node& root = nodes_[0];
    for (int i = 0; i < root.num_children; ++i) {
      const Node& child = nodes_[root.first_child + i];
      if (child.visits == 0) continue;
      Candidate c;
      c.move = child.move;
      c.visits = child.visits;
      c.winrate = static_cast<double>(child.wins) / child.visits;
      c.lcb = WilsonLowerBound(child.wins, child.visits);
      c.prior = 1.0 / root.num_children;
      c.pv = PrincipalVariation(root.first_child + i);
      result.candidates.push_back(std::move(c));
    }
    std::sort(result.candidates.begin(), result.candidates.end(),
              [](const Candidate& a, const Candidate& b) {
                if (a.visits != b.visits) return a.visits > b.visits;
                if (a.winrate != b.winrate) return a.winrate > b.winrate;
                return a.move < b.move;
              });
    const Candidate& best = result.candidates.front();
    result.move = best.move;
    result.resign = resign_below > 0 && best.visits >= kResignMinVisits &&
                    best.winrate < resign_below;
    return result;
  }

 private:
  // Adds the children of `node`, the position `board` with `to_move` to
  // play after `passes` passes, in random order, leaving out the moves
  // that give a position `history` holds. False when the pool is full.
  //
  // A pass is among them only once the opponent has passed or few moves
  // are left: random playouts can hardly tell a pass from a move on a big
  // board, so a pass early on would look as good as any move.
  bool Expand(int node, const Board& board, Color to_move, int passes,
              const PositionHistory* history = nullptr) {
    int count = board.EmptyCount();
    if (nodes_.size() + count + 1 > kMaxNodes && node != 0) return false;
    int first = static_cast<int>(nodes_.size());
    for (int i = 0; i < count; ++i) {
      int p = board.EmptyPoint(i);
      if (!board.IsEye(to_move, p) && board.IsLegal(to_move, p) &&
          (history == nullptr || !history->Repeats(board, to_move, p))) {
        nodes_.emplace_back().move = p;
      }
    }
    int n = static_cast<int>(nodes_.size()) - first;
    if (passes > 0 || n < board.size()) {
      nodes_.emplace_back().move = kPass;
      ++n;
    }
    for (int i = n - 1; i > 0; --i) {
      int j = static_cast<int>(rng_.Below(static_cast<uint32_t>(i + 1)));
      std::swap(nodes_[first + i].move, nodes_[first + j].move);
    }
    nodes_[node].first_child = first;
    nodes_[node].num_children = n;
    return true;
  }

  // The moves of the iteration are moves_; moves_[j] was played from
  // path_[j] while j < path_.size() - 1. Walking them backwards, first[p]
  // ends up as the colour that played p first from move j on, which is
  // what the children of path_[j] need.
  void UpdateAmaf(float black) {
    first_.fill(kEmpty);
    size_t tree_moves = path_.size() - 1;
    for (size_t j = moves_.size(); j-- > 0;) {
      const Move& m = moves_[j];
      if (m.point != kPass) first_[m.point] = m.color;
      if (j >= tree_moves) continue;
      const Node& parent = nodes_[path_[j]];
      float won = m.color == kBlack ? black : 1 - black;
      for (int i = 0; i < parent.num_children; ++i) {
        Node& child = nodes_[parent.first_child + i];
        if (child.move != kPass && first_[child.move] == m.color) {
          child.amaf_visits += 1;
          child.amaf_wins += won;
        }
      }
    }
  }

  // UCB1 over a blend of a move's own win rate and its all-moves-as-first
  // win rate, the latter weighing less as the move gathers visits. Ties go
  // to the earlier child, and children are in random order.
  int Select(int node) const {
    const Node& parent = nodes_[node];
    double log_visits = std::log(static_cast<double>(std::max(parent.visits, 1)));
    int best = parent.first_child;
    double best_value = -1;
    for (int i = 0; i < parent.num_children; ++i) {
      int c = parent.first_child + i;
      const Node& child = nodes_[c];
      double value = kFirstPlayUrgency;
      if (child.amaf_visits > 0) {
        double amaf = static_cast<double>(child.amaf_wins) / child.amaf_visits;
        value = amaf;
        if (child.visits > 0) {
          double beta = std::sqrt(kRaveEquivalence / (3.0 * child.visits + kRaveEquivalence));
          value = (1 - beta) * (static_cast<double>(child.wins) / child.visits) + beta * amaf;
        }
      } else if (child.visits > 0) {
        value = static_cast<double>(child.wins) / child.visits;
      }
      value += kExploration * std::sqrt(log_visits / (child.visits + 1));
      if (value > best_value) {
        best_value = value;
        best = c;
      }
    }
    return best;
  }

  std::vector<int> PrincipalVariation(int node) const {
    std::vector<int> pv;
    while (node >= 0 && nodes_[node].visits > 0 && pv.size() < kPvLimit) {
      pv.push_back(nodes_[node].move);
      const Node& n = nodes_[node];
      int next = -1;
      for (int i = 0; i < n.num_children; ++i) {
        int c = n.first_child + i;
        if (nodes_[c].visits > 0 && (next < 0 || nodes_[c].visits > nodes_[next].visits)) {
          next = c;
        }
      }
      node = next;
    }
    return pv;
  }

  const Board& root_board_;
  Color root_color_;
  int root_passes_;
  double komi_;
  Rng& rng_;
  std::vector<Node> nodes_;  // nodes_[0] is the root
  std::vector<int> path_;    // the nodes of the current iteration
  std::vector<Move> moves_;  // the moves of the current iteration
  std::array<Color, kMaxPoints> first_{};  // see UpdateAmaf
};

}  // namespace

double WilsonLowerBound(double wins, int visits) {
  if (visits <= 0) return 0;
  constexpr double z = 1.96;
  double n = visits;
  double p = wins / n;
  double centre = p + z * z / (2 * n);
  double spread = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n));
  return std::max(0.0, (centre - spread) / (1 + z * z / n));
}

SearchResult Search(const Board& board, Color to_move, int passes,
                    const SearchSettings& settings, Rng& rng,
                    const PositionHistory* history) {
  Tree tree(board, to_move, passes, settings, rng, history);
  const int playouts = std::max(settings.playouts, 1);
  int i = 0;
  while (i < playouts) {
    tree.Iterate();
    ++i;
    if (settings.stop_at && std::chrono::steady_clock::now() >= *settings.stop_at) break;
  }
  SearchResult result = tree.Result(settings.resign_below);
  result.iterations = i;
  return result;
}

}  // namespace engines::demo
