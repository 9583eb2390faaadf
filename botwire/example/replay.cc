/*
 * Starts an engine, feeds it the stones and moves of a parsed record in order, then asks it for a
 * Black move and prints the answer. Start-up and the closing request go through Panic on failure,
 * while errors from Play are dropped, so the walk goes on to its end.
 */
#include "botwire/example/replay.h"

#include <memory>
#include <string_view>

#include "botwire/example/output.h"
#include "botwire/gtpcommand.h"
#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/result.h"
#include "stonerec/kifu.h"
#include "stonerec/node.h"
#include "stonerec/sgfparser.h"
#include "stonerec/util.h"

namespace botwire::example {
namespace {

// Sends one stone or move for its effect alone.
void Play(GTPCommand& gtp, std::string_view color, int64_t x, int64_t y,
          int64_t size) {
  gtpcommand::Result ignored;
  (void)gtp.Move(color, stonerec::CoorToBoardNode(x, y, size), &ignored);
}

}  // namespace

void RunReplay(const Options& options) {
  std::shared_ptr<gtpcommand::CMDClient> client;
  const botwire::Error started =
      gtpcommand::NewCMDClientString(options.shell, &client);
  if (!started.ok()) Panic(started.text());
  std::shared_ptr<GTPCommand> gtp;
  const botwire::Error built = NewGTPCommand(client, &gtp);
  if (!built.ok()) Panic(built.text());

  const stonerec::Kifu kifu = stonerec::ParseSgf(options.sgf);
  // Vertices follow the record's board, whatever board the engine has.
  const int64_t size = kifu.Size;
  // Set-up stones go first because the node's move is played on the position they make.
  kifu.EachNode([&](stonerec::Node* node, int64_t /*step*/) {
    for (const stonerec::Node& stone : node->Steup) {
      Play(*gtp, stone.GetColor(), stone.X, stone.Y, size);
    }
    PrintLine("落子");
    const std::string_view color = node->GetColor();
    // A node without a colour has no move of its own, such as a root that only sets the board
    // size; its line is printed all the same.
    if (!color.empty()) Play(*gtp, color, node->X, node->Y, size);
    return false;  // walk the whole main line
  });

  gtpcommand::Result answer;
  const botwire::Error asked = gtp->GenMove("B", &answer);
  if (!asked.ok()) Panic(asked.text());
  PrintResult(answer);
}

}  // namespace botwire::example
