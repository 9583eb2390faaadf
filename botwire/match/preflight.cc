#include "botwire/match/preflight.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/fdio.h"
#include "botwire/supervise/engine_link.h"
#include "botwire/match/game/player.h"
#include "botwire/match/game/gtp_text.h"
#include "textutil/quote.h"
#include "textutil/shown_text.h"

namespace botwire::match {
namespace {

// One engine under check and how messages name it.
struct Checked {
  std::unique_ptr<game::Player> player;
  std::string label;  // `engine "CMD"` or `referee "CMD"`
};

// The tail of the engine's standard error for a message: each line on a
// line of its own, indented, with control characters shown as "?".
std::string TailText(const game::Player& player) {
  const std::string tail = player.StderrTail();
  if (tail.empty()) return "";
  std::string out = "\nlast lines of its standard error:";
  size_t start = 0;
  while (start < tail.size()) {
    size_t end = tail.find('\n', start);
    if (end == std::string::npos) end = tail.size();
    out += "\n  ";
    for (size_t i = start; i < end; ++i) {
      const unsigned char c = static_cast<unsigned char>(tail[i]);
      out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    }
    start = end + 1;
  }
  return out;
}

Error Failure(const Checked& engine, const Reply& reply) {
  std::string text = engine.label;
  switch (reply.Status) {
    case ReplyStatus::kFailure:
      text += " refused " + textutil::Quote(reply.Command) + ": " + textutil::Quote(reply.Text);
      break;
    case ReplyStatus::kEngineEnded:
      text += " ended at " + textutil::Quote(reply.Command) + ": " + reply.Text;
      break;
    default:
      text += " failed at " + textutil::Quote(reply.Command) + ": " + reply.Text;
      break;
  }
  return Error::Failure(text + TailText(*engine.player));
}

class Check {
 public:
  Check(const MatchOptions& options, supervise::LiveEngines* live)
      : options_(options),
        live_(live),
        own_{PlayerSetupOf(options, "1"), PlayerSetupOf(options, "2"), {}} {}

  // The check, then the end of every engine it started.
  supervise::Task<Error> RunAndEnd(SessionOptions session) {
    Error error = co_await Run(session);
    for (Checked& engine : engines_) co_await engine.player->End();
    co_return error;
  }

  // How each player hears its clock, by command line.
  std::map<std::string, game::TimeForm> TakeTimeForms() { return std::move(time_forms_); }

  // Engine `i`'s answer to "name"; empty when it gave none.
  const std::string& Name(size_t i) const { return names_[i]; }

 private:
  supervise::Task<Error> Run(const SessionOptions& session) {
    const std::pair<const std::string*, const char*> commands[] = {
        {&options_.black, "engine"}, {&options_.white, "engine"}, {&options_.referee, "referee"}};
    for (const auto& [command, role] : commands) {
      if (command->empty()) continue;
      Checked engine;
      std::string command_line = *command;
      SessionOptions options = session;
      // The players start as they do in a game: with their own directory,
      // environment and clock.
      const game::PlayerSetup& own = own_[engines_.size() < 2 ? engines_.size() : 2];
      if (!own.dir.empty()) options.client.working_directory = own.dir;
      options.client.extra_environment.insert(options.client.extra_environment.end(),
                                              own.env.begin(), own.env.end());
      timing_[engines_.size()] = options_.timing;
      if (own.time) timing_[engines_.size()].time = *own.time;
      Error started = co_await game::Player::Start(std::move(command_line), std::move(options),
                                             options_.game.size, timing_[engines_.size()], live_,
                                             links_, &engine.player);
      if (!started.ok()) co_return live_->Stopping() ? Error() : started;
      engine.label = std::string(role) + " " + textutil::Quote(*command);
      engines_.push_back(std::move(engine));
    }
    std::vector<std::string> each = {"name", "version", "list_commands"};
    for (const std::string& command : game::SetupCommands(options_.game)) each.push_back(command);
    for (const std::string& command : each) {
      for (size_t i = 0; i < engines_.size(); ++i) {
        Error told = co_await Tell(i, command);
        if (!told.ok()) co_return told;
      }
    }
    // The players' clocks, in the form each engine reads best.
    for (size_t i = 0; i < engines_.size() && i < 2; ++i) {
      const game::TimeForm form = game::TimeFormOf(commands_[i]);
      time_forms_[engines_[i].player->command()] = form;
      std::string told = game::TimeSetupCommand(timing_[i].time, form);
      if (told.empty()) continue;
      Error t = co_await Tell(i, std::move(told));
      if (!t.ok()) co_return t;
    }
    // Each player's own commands, as after a game's set-up.
    for (size_t i = 0; i < engines_.size() && i < 2; ++i) {
      for (const std::string& command : own_[i].gtp) {
        Error told = co_await Tell(i, command);
        if (!told.ok()) co_return told;
      }
    }
    if (options_.game.free_handicap > 0) {
      Error placed = co_await FreeHandicap(0, 1);
      if (!placed.ok()) co_return placed;
      if (options_.alternate) {
        for (size_t i = 0; i < engines_.size(); ++i) {
          std::string clear = "clear_board";
          Error told = co_await Tell(i, std::move(clear));
          if (!told.ok()) co_return told;
        }
        Error again = co_await FreeHandicap(1, 0);
        if (!again.ok()) co_return again;
      }
    }
    co_return Error();
  }

  // Sends `command` to engine `i`; the failure, if any.
  supervise::Task<Error> Tell(size_t i, std::string command) {
    Reply reply = co_await engines_[i].player->Send(command);
    if (command == "list_commands" && reply.Status == ReplyStatus::kOk) {
      commands_[i] = reply.Text;
    }
    if (command == "name" && reply.Status == ReplyStatus::kOk) names_[i] = reply.Text;
    if (reply.Status == ReplyStatus::kOk || live_->Stopping()) co_return Error();
    co_return Failure(engines_[i], reply);
  }

  // Engine `black` places the free handicap; engine `white` and the referee
  // are told where.
  supervise::Task<Error> FreeHandicap(size_t black, size_t white) {
    const std::string command =
        "place_free_handicap " + std::to_string(options_.game.free_handicap);
    Reply reply = co_await engines_[black].player->Send(command);
    if (live_->Stopping()) co_return Error();
    if (reply.Status != ReplyStatus::kOk) co_return Failure(engines_[black], reply);
    std::vector<game::Point> points;
    std::string why;
    if (!game::ReadFreeHandicap(reply.Text, options_.game.size, options_.game.free_handicap,
                                &points, &why)) {
      co_return Error::Failure(engines_[black].label + " answered " + textutil::Quote(command) +
                            " with " + textutil::Quote(reply.Text) + ": " + why +
                            TailText(*engines_[black].player));
    }
    std::string told = "set_free_handicap";
    for (const game::Point& p : points) told += " " + game::VertexText(p, options_.game.size);
    for (size_t i = 0; i < engines_.size(); ++i) {
      if (i == black) continue;
      if (i != white && i < 2) continue;  // only the referee besides White
      Error t = co_await Tell(i, told);
      if (!t.ok()) co_return t;
    }
    co_return Error();
  }

  const MatchOptions& options_;
  supervise::LiveEngines* const live_;
  // The check waits in its caller's flow, engine by engine.
  const supervise::LinkMaker links_ = supervise::ThreadLinks();
  std::vector<Checked> engines_;  // engine 1, engine 2, then the referee if any
  // Each engine's answer to list_commands, by its place in engines_.
  std::string commands_[3];
  std::string names_[3];  // and to "name"
  std::map<std::string, game::TimeForm> time_forms_;  // the players', by command line
  // By place in engines_ (the referee has none of its own), and each
  // engine's timing, which its player keeps a reference to while it starts.
  const game::PlayerSetup own_[3];
  game::GameTiming timing_[3];
};

}  // namespace

Error CheckEngines(const MatchOptions& options, const SessionOptions& session,
                   supervise::LiveEngines* live, std::map<std::string, game::TimeForm>* time_forms,
                   const std::array<PlanEngine, 2>& players) {
  Check check(options, live);
  Error error = supervise::RunToEnd(check.RunAndEnd(session));
  const std::map<std::string, game::TimeForm> learnt = check.TakeTimeForms();
  const std::string* commands[] = {&options.black, &options.white};
  for (size_t i = 0; i < 2; ++i) {
    // The player's own clock, or the match's.
    const std::optional<game::TimeControl> own = PlayerSetupOf(options, i == 0 ? "1" : "2").time;
    const bool timed = own.value_or(options.timing.time).kind != game::TimeControl::Kind::kNone;
    const auto form = learnt.find(*commands[i]);
    if (form == learnt.end()) continue;
    // One notice for a command line, whichever side it played.
    const bool new_here = (time_forms == nullptr || time_forms->count(*commands[i]) == 0) &&
                          (i == 0 || *commands[0] != *commands[1]);
    if (timed && form->second == game::TimeForm::kUntold && new_here) {
      std::string name = players[i].name;
      if (name.empty()) name = check.Name(i);
      if (name.empty()) name = *commands[i];
      WriteAll(2, "botwire-match: engine " + std::to_string(players[i].number) + " (" +
                      textutil::TerminalText(name) +
                      ") does not list time_settings: the match keeps its clock, it will not "
                      "hear its time\n");
    }
    if (time_forms != nullptr) time_forms->insert(*form);
  }
  return error;
}

}  // namespace botwire::match
