#include "botwire/example/selfplay.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "botwire/example/analysis_check.h"
#include "botwire/example/output.h"
#include "botwire/gtpcommand.h"
#include "botwire/gtpcommand/cmdclient.h"
#include "botwire/gtpcommand/tasks.h"
#include "textutil/unicode.h"

namespace botwire::example {
namespace {

std::string Count() { return std::to_string(gtpcommand::LiveTasks()); }

// One game on a fresh engine. Ends the process on a fatal failure.
void PlayGame(const Options& options,
              const std::vector<std::string_view>& setup_words, int64_t game) {
  PrintLine("Before Game Start: " + Count());

  std::shared_ptr<gtpcommand::CMDClient> client;
  const botwire::Error started =
      gtpcommand::NewCMDClientString(options.shell, &client);
  if (!started.ok()) Panic(started.text());

  // "version" is asked here, before the log is on, so it is never logged.
  std::shared_ptr<GTPCommand> gtp;
  const botwire::Error built = NewGTPCommand(client, &gtp);
  if (!built.ok()) Panic(built.text());
  gtp->ShowLog();

  // Set-up words and "clear_board" are sent for their effect alone: a
  // rejection does not stop the game.
  gtpcommand::Result ignored;
  for (std::string_view word : setup_words) (void)gtp->SendCMD(word, &ignored);
  (void)gtp->ClearBoard(&ignored);

  std::string_view color = "B";
  for (int64_t m = 1; m <= options.move; ++m) {
    PrintLine("Move before: " + Count() + " ，当前开始对局数为： " +
              std::to_string(game));
    gtpcommand::Result move;
    const botwire::Error played = gtp->GenMove(color, &move);
    if (!played.ok()) Panic(played.text());
    PrintLine(move.Result);
    CheckMoveAnalysis(*gtp, move);
    color = color == "B" ? "W" : "B";
    PrintLine("Move after: " + Count());
    if (m == options.move) break;  // never step past INT64_MAX
  }

  client->Close();
  PrintLine("After Game End: " + Count());
}

}  // namespace

void RunSelfPlay(const Options& options) {
  // Split once for the whole run: each word is one command of its own.
  const std::vector<std::string_view> setup_words =
      textutil::SplitFields(options.afters);
  for (int64_t game = 1; game <= options.game; ++game) {
    PlayGame(options, setup_words, game);
    if (game == options.game) break;  // never step past INT64_MAX
  }
}

}  // namespace botwire::example
