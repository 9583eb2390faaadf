// consumer: a program of its own, built against an installed botwire.
//
//   consumer RECORD.sgf "ENGINE [ARGUMENTS...]"
//
// Reads the SGF record from the file, prints its main line one move a line
// as the colour and the GTP vertex ("B Q16", "W pass"), then starts the
// engine from the command line, sets it on the record's board, replays the
// line into it and prints the move it chooses next ("engine: W D4").
// Exit status 0 on success; 1, with a message on standard error, when the
// file cannot be read or the engine does not start or answer.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "botwire/gtpcommand.h"
#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/fdio.h"
#include "botwire/gtpcommand/result.h"
#include "stonerec/kifu.h"
#include "stonerec/node.h"
#include "stonerec/sgfparser.h"
#include "stonerec/util.h"

namespace {

struct Move {
  std::string color;   // "B" or "W"
  std::string vertex;  // GTP vertex on the record's board
};

int Fail(std::string_view message) {
  std::cerr << "consumer: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  botwire::gtpcommand::ReserveStandardDescriptors();
  if (argc != 3) return Fail("usage: consumer RECORD.sgf \"ENGINE [ARGUMENTS...]\"");

  std::ifstream file(argv[1], std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  if (!file) return Fail(std::string("cannot read ") + argv[1]);

  const stonerec::Kifu kifu = stonerec::ParseSgf(text.str());
  std::vector<Move> line;
  kifu.EachNode([&](stonerec::Node* node, int64_t) {
    if (node->C != 0) {
      line.push_back({std::string(node->GetColor()),
                      stonerec::CoorToBoardNode(node->X, node->Y, kifu.Size)});
    }
    return false;
  });
  for (const Move& move : line) std::cout << move.color << " " << move.vertex << "\n";

  std::shared_ptr<botwire::gtpcommand::CMDClient> client;
  const botwire::gtpcommand::Error started =
      botwire::gtpcommand::NewCMDClientString(argv[2], &client);
  if (!started.ok()) return Fail(started.text());
  std::shared_ptr<botwire::GTPCommand> gtp;
  const botwire::gtpcommand::Error built = botwire::NewGTPCommand(client, &gtp);
  if (!built.ok()) return Fail(built.text());

  botwire::gtpcommand::Result result;
  botwire::gtpcommand::Error error =
      gtp->SendCMD("boardsize " + std::to_string(kifu.Size), &result);
  if (error.ok()) error = gtp->ClearBoard(&result);
  for (const Move& move : line) {
    if (!error.ok()) break;
    error = gtp->Move(move.color, move.vertex, &result);
  }
  const std::string next = !line.empty() && line.back().color == "B" ? "W" : "B";
  if (error.ok()) error = gtp->GenMove(next, &result);
  if (!error.ok()) {
    client->Close();
    return Fail(result.Command + ": " + error.text());
  }
  std::cout << "engine: " << next << " " << result.Result << "\n";

  // Ends the engine politely; its answer is not needed.
  gtp->SendCMD("quit", &result);
  client->Close();
  return 0;
}
