// The record of one exchanged command.
#ifndef BOTWIRE_GTPCOMMAND_RESULT_H_
#define BOTWIRE_GTPCOMMAND_RESULT_H_

#include <string>

namespace botwire::gtpcommand {

// A plain value, copied freely.
struct Result {
  // The command line as sent, without its line feed.
  std::string Command;
  // The answer text; empty when the command failed. (The record's answer
  // field: C++ does not allow a member to share its class's name.)
  std::string Answer;
  // What the engine wrote on standard error while the command was pending:
  // the lines as received, each with its line feed, joined without
  // separators.
  std::string ErrOut;
};

// The printed form: "{", Command, " ", Answer, " ", ErrOut, "}", each text
// raw (no quotes, no escapes; newlines in ErrOut stay as they are).
std::string FormatResult(const Result& result);

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_RESULT_H_
