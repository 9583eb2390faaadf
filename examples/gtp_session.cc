// gtp_session: drives an engine through a GTP session.
//
//   gtp_session "ENGINE [ARGUMENTS...]" [MOVES]
//
// Starts the engine, asks its name and version, sets up a 9x9 board and
// lets it play MOVES moves (4 by default) against itself, Black first,
// each within ten seconds; then ends it and prints how it ended:
//
//   engine: demo 0.17
//   B E5
//   W C3
//   ...
//   ended: exit status 0
//
// Exit status 0 on success; 1, with the command and the engine's message
// (or how it ended) on standard error, when a command fails.
#include <charconv>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include <botwire/botwire.h>

namespace {

using botwire::Reply;
using botwire::ReplyStatus;

// Prints what went wrong with `reply` and ends the engine.
int Fail(botwire::GTPSession& session, const Reply& reply) {
  std::cerr << "gtp_session: " << reply.Command << ": " << reply.Text << "\n";
  session.End();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int moves = 4;
  bool usage = argc < 2 || argc > 3;
  if (argc == 3) {
    const char* end = argv[2] + std::strlen(argv[2]);
    const auto [rest, error] = std::from_chars(argv[2], end, moves);
    usage = error != std::errc() || rest != end || moves < 0;
  }
  if (usage) {
    std::cerr << "usage: gtp_session \"ENGINE [ARGUMENTS...]\" [MOVES]\n";
    return 1;
  }

  // The session owns the engine process: it starts it in a process group
  // of its own and ends it ("quit", then signals) in End or when the last
  // reference goes.
  std::shared_ptr<botwire::GTPSession> session;
  const botwire::gtpcommand::Error started =
      botwire::NewGTPSession(argv[1], botwire::SessionOptions{}, &session);
  if (!started.ok()) {
    std::cerr << "gtp_session: " << started.text() << "\n";
    return 1;
  }

  // Commands without a deadline wait for their answer as long as it takes.
  const Reply name = session->Send("name");
  if (name.Status != ReplyStatus::kOk) return Fail(*session, name);
  const Reply version = session->Send("version");
  if (version.Status != ReplyStatus::kOk) return Fail(*session, version);
  std::cout << "engine: " << name.Text << " " << version.Text << "\n";

  for (const char* setup : {"boardsize 9", "clear_board", "komi 7"}) {
    const Reply reply = session->Send(setup);
    if (reply.Status != ReplyStatus::kOk) return Fail(*session, reply);
  }

  const char* color = "B";
  for (int i = 0; i < moves; ++i) {
    // A genmove that takes longer is given up (kTimeout); its late answer
    // would be read and dropped by the session.
    const Reply move =
        session->Send(std::string("genmove ") + color, std::chrono::seconds(10));
    if (move.Status != ReplyStatus::kOk) return Fail(*session, move);
    std::cout << color << " " << move.Text << "\n";
    if (move.Text == "resign") break;
    color = color[0] == 'B' ? "W" : "B";
  }

  std::cout << "ended: " << session->End() << "\n";
  return 0;
}
