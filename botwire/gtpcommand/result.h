// The record of one exchanged command.
#ifndef BOTWIRE_GTPCOMMAND_RESULT_H_
#define BOTWIRE_GTPCOMMAND_RESULT_H_

#include <array>
#include <string>
#include <string_view>

namespace botwire::gtpcommand {

// A plain value, copied freely. The record must stay without a
// user-declared constructor: a data member may share its class's name
// (`Result::Result`) only in a class that declares none.
struct Result {
  // The command line as sent, without its line feed.
  std::string Command;
  // The answer text; empty when the command failed.
  std::string Result;
  // What the engine wrote on standard error while the command was pending:
  // the lines as received, each with its line feed, joined without
  // separators.
  std::string ErrOut;
};

// The printed form: "{", Command, " ", Result, " ", ErrOut, "}", each text
// raw (no quotes, no escapes; newlines in ErrOut stay as they are).
std::string FormatResult(const Result& result);
// The same form as its seven pieces, views into `result`, which must
// outlive them: for writing a long record without joining it.
std::array<std::string_view, 7> FormPieces(const Result& result);

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_RESULT_H_
