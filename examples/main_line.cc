// main_line: reads an SGF record and prints its main line.
//
//   main_line RECORD.sgf
//
// Prints the board size and komi, then one line per set-up stone and per
// move of the record's main line, as the colour and the GTP vertex:
//
//   size 19 komi 7.5
//   AB D4           a set-up stone (AB Black, AW White)
//   B Q16           a move
//   W pass
//
// Exit status 0 on success; 1, with a message on standard error, when the
// file cannot be read. The reader itself never fails: text it cannot read
// is skipped.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <botwire/stonerec.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: main_line RECORD.sgf\n";
    return 1;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) {
    std::cerr << "main_line: cannot read " << argv[1] << "\n";
    return 1;
  }

  // The record owns its tree; MainLineOf copies the first line of play out
  // of it as plain values.
  const stonerec::Kifu kifu = stonerec::ParseSgf(text.str());
  const stonerec::GameRecord line = stonerec::MainLineOf(kifu);
  std::cout << "size " << line.Size << " komi " << line.Komi << "\n";
  for (const stonerec::RecordNode& node : line.Nodes) {
    for (const stonerec::RecordStone& stone : node.Setup) {
      std::cout << (stone.C == 1 ? "AB " : "AW ")
                << stonerec::CoorToBoardNode(stone.X, stone.Y, line.Size) << "\n";
    }
    if (node.C != 0) {
      std::cout << (node.C == 1 ? "B " : "W ")
                << stonerec::CoorToBoardNode(node.X, node.Y, line.Size) << "\n";
    }
  }
  return 0;
}
