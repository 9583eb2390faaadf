// analysis: reads the analysis an engine writes while it thinks.
//
//   analysis "ENGINE [ARGUMENTS...]"
//
// Starts the engine, asks its version, sets up an empty 9x9 board and asks
// for Black's move. While it searches, the engine writes one line per
// candidate move on standard error; the session gathers the lines that
// arrive before the answer in the reply's ErrOut. They are read with the
// reader of the engine's form: engines of version 0.17 and later add the
// lower confidence bound (LCB) after the win rate. Prints the move, then
// one line per candidate, in the engine's order:
//
//   move E5
//   E5 visits 120 win 52.10% lcb 48.84% prior 12.30% pv E5 D4 F6
//
// Exit status 0 on success; 1, with a message on standard error, when a
// command fails or the engine wrote no candidate.
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>

#include <botwire/botwire.h>
#include <botwire/stonerec.h>

namespace {

constexpr int64_t kSize = 9;

int Fail(botwire::GTPSession& session, const std::string& message) {
  std::cerr << "analysis: " << message << "\n";
  session.End();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: analysis \"ENGINE [ARGUMENTS...]\"\n";
    return 1;
  }
  std::shared_ptr<botwire::GTPSession> session;
  const botwire::gtpcommand::Error started =
      botwire::NewGTPSession(argv[1], botwire::SessionOptions{}, &session);
  if (!started.ok()) {
    std::cerr << "analysis: " << started.text() << "\n";
    return 1;
  }
  for (const std::string& command :
       {std::string("version"), "boardsize " + std::to_string(kSize), std::string("clear_board")}) {
    const botwire::Reply reply = session->Send(command);
    if (reply.Status != botwire::ReplyStatus::kOk) {
      return Fail(*session, command + ": " + reply.Text);
    }
  }
  // The session reads the answer to "version" as a number (0 when it is
  // none); the library's rule picks the reader: 0.17 and later write the
  // form with LCB.
  const stonerec::AnalysisForm form = stonerec::AnalysisFormOf(session->Version());
  const bool with_lcb = form == stonerec::AnalysisForm::kLcb;

  const botwire::Reply move = session->Send("genmove b");
  if (move.Status != botwire::ReplyStatus::kOk) {
    return Fail(*session, "genmove b: " + move.Text);
  }
  const stonerec::LZOutput analysis = stonerec::ParseAnalysis(form, move.ErrOut, kSize);
  session->End();
  if (analysis.first.empty()) {
    std::cerr << "analysis: the engine wrote no candidate move\n";
    return 1;
  }

  std::cout << "move " << move.Text << "\n";
  for (const stonerec::AIOutput& candidate : analysis.first) {
    std::cout << candidate.Select << " visits " << candidate.Times << std::fixed
              << std::setprecision(2) << " win " << candidate.WineRate << "%";
    if (with_lcb) std::cout << " lcb " << candidate.LCB << "%";
    std::cout << " prior " << candidate.Chance << "% pv";
    // The line of play comes as SGF points; shown as GTP vertices.
    for (const std::string& point : candidate.Diagram) {
      const int64_t x = stonerec::StrToASCII(point, 0);
      const int64_t y = stonerec::StrToASCII(point, 1);
      std::cout << " " << stonerec::CoorToBoardNode(x, y, kSize);
    }
    std::cout << "\n";
  }
  return 0;
}
