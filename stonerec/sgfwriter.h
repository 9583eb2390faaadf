// The SGF writer: a game's main line as SGF text, and the main line of a
// record read with ParseSgf.
//
// A GameRecord is a plain value owned by its caller; nothing here keeps a
// reference to it. Both operations are pure, never fail (short of running
// out of memory) and may be called from any thread.
//
// What reads back: ParseSgf of WriteSgf(game) gives the same Size, Handicap
// and Komi (Komi as the single-precision value nearest to game.Komi, so a
// komi such as 6.5 or 7.5 reads back equal; one beyond the float range
// reads back as ParseSgf's default 7.5), one node per entry of Nodes
// (the root alone for an empty Nodes), and in each node the same move and
// the same set-up stones, each node's Black stones before its White ones.
// A pass reads back as a pass on every board size. A point reads back equal
// when both coordinates lie in 0..30, except (19, 19) on a board of at most
// 19 lines: it is written "tt", which ParseSgf takes for a pass there.
// Other points are written as CoorToSgfNode gives them and do not read back
// equal. Names, the result and comments read back as they were (once made
// valid UTF-8), except that a name's line breaks and other white space read
// back as blanks.
#ifndef STONEREC_SGFWRITER_H_
#define STONEREC_SGFWRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stonerec/kifu.h"

namespace stonerec {

// One set-up stone.
struct RecordStone {
  int64_t C = 0, X = 0, Y = 0;  // C: 1 Black, -1 White
};

// One node of the main line.
struct RecordNode {
  std::vector<RecordStone> Setup;  // AB / AW of this node
  int64_t C = 0, X = 0, Y = 0;     // the move: C 0 none; (-1, -1) a pass
  std::string Comment;             // C[]; empty: none
  // The mover's time left after the move: BL / WL (seconds), and OB / OW
  // (byo-yomi periods or Canadian stones left); empty: not written.
  std::string TimeLeft, OvertimeLeft;
};

// One game: its information and its main line.
struct GameRecord {
  std::string Application;  // AP, "name:version"
  std::string Black, White; // PB, PW (made valid UTF-8 when written)
  std::string Date;         // DT, "YYYY-MM-DD"
  std::string Result;       // RE: "B+R", "W+3.5", "B+T", "W+F", "0", "Void", "?"
  std::string Rules;        // RU, "Chinese" (omitted when empty)
  int64_t Size = 19;
  double Komi = 7.5;
  int64_t Handicap = 0;     // HA (omitted when 0)
  std::string MainTime;     // TM, seconds (omitted when empty)
  std::string Overtime;     // OT, "5x30 byo-yomi" (omitted when empty)
  std::vector<RecordNode> Nodes;  // main line; Nodes[0] is the root (game info goes there)
  // Points the last node marks as a colour's territory: TB for 1, TW for
  // -1 (other colours are left out); empty: none.
  std::vector<RecordStone> Territory;
};

// The record as one SGF game tree, ending in a line feed:
// "(;FF[4]GM[1]CA[UTF-8]AP[..]SZ[..]KM[..]HA[..]PB[..]PW[..]DT[..]RE[..]"
// "RU[..]TM[..]OT[..]" then the root's set-up stones, move and comment, then
// one line per further node: ";" with its AB, AW, its move (B[] / W[] for a
// pass), the mover's BL / WL and OB / OW, on the last node the TB and TW of
// Territory, and C[]. SZ and KM
// are always written, HA only when not 0, AP, PB, PW, DT, RE, RU, TM, OT,
// TB, TW and the times
// left only when not empty (the times left only with a move). A node without a move, stones or comment is
// a lone ";".
//
// Every text is first made valid UTF-8 (each invalid byte becomes U+FFFD),
// so that CA[UTF-8] holds; then "]" and "\" are escaped with a backslash. A
// text ending in a backslash gets a soft line break (backslash, line feed)
// after it, which SGF readers drop, so that no value ever ends in a
// backslash that a reader could take for an escaped "]".
//
// Komi is written as the shortest decimal that reads back, at single
// precision, as the float nearest to Komi. Set-up stones and moves of a
// colour other than 1 and -1 are left out.
std::string WriteSgf(const GameRecord& game);

// The main line of `kifu` (root first, then the first child each time,
// as Kifu::EachNode walks it), one RecordNode per node with its set-up
// stones (in the order read) and its move, and the record's Size, Komi
// and Handicap. Comments, names and other properties are not carried
// over. A kifu without a Root gives a record without nodes.
GameRecord MainLineOf(const Kifu& kifu);

}  // namespace stonerec

#endif  // STONEREC_SGFWRITER_H_
