/*
 * Writes whole lines to descriptor 1, or a last line to descriptor 2 before ending the process,
 * handing each over in a single call.
 */
#include "botwire/example/output.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "base/fdio.h"

namespace botwire::example {

void PrintLine(std::string_view text) { botwire::WriteLine(1, {text, "\n"}); }

void PrintResult(const gtpcommand::Result& result) {
  const auto form = gtpcommand::FormPieces(result);
  // One slot more than the record has pieces: the last holds the line feed, so one call carries
  // both.
  std::array<std::string_view, std::tuple_size_v<decltype(form)> + 1> line;
  std::copy(form.begin(), form.end(), line.begin());
  line.back() = "\n";
  botwire::WriteLine(1, line);
}

void Panic(std::string_view text) {
  std::string line = "panic: ";
  line.append(text);
  line.push_back('\n');
  botwire::WriteAll(2, line);  // the status 2 matters more than SIGPIPE
  std::_Exit(2);
}

}  // namespace botwire::example
