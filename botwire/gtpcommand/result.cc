#include "botwire/gtpcommand/result.h"

namespace botwire::gtpcommand {

std::string FormatResult(const Result& result) {
  std::string text;
  text.reserve(result.Command.size() + result.Result.size() + result.ErrOut.size() + 4);
  text += '{';
  text += result.Command;
  text += ' ';
  text += result.Result;
  text += ' ';
  text += result.ErrOut;
  text += '}';
  return text;
}

}  // namespace botwire::gtpcommand
