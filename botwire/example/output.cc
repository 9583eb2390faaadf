#include "botwire/example/output.h"

#include <cstdlib>
#include <string>

#include "botwire/gtpcommand/fdio.h"

namespace botwire::example {

void PrintLine(std::string_view text) { gtpcommand::WriteLine(1, {text, "\n"}); }

void PrintResult(const gtpcommand::Result& result) {
  gtpcommand::WriteLine(1, {"{", result.Command, " ", result.Result, " ", result.ErrOut, "}\n"});
}

void Panic(std::string_view text) {
  std::string line = "panic: ";
  line.append(text);
  line.push_back('\n');
  gtpcommand::WriteAll(2, line);  // the status 2 matters more than SIGPIPE
  std::_Exit(2);
}

}  // namespace botwire::example
