#include "botwire/example/analysis_check.h"

#include <string>

#include "botwire/example/output.h"
#include "stonerec/parse_lz_output.h"

namespace botwire::example {
namespace {

// The check reads every engine as if it played on the usual board, and
// keeps at most three moves of each line of play; only the count matters.
constexpr int64_t kBoardSize = 19;
constexpr int64_t kLineOfPlayLimit = 3;

}  // namespace

bool UsesLcbForm(double version) {
  // A NaN compares false, so it selects the older form.
  return version >= 0.17;
}

std::size_t CountCandidates(double version, std::string_view analysis) {
  const stonerec::LZOutput read =
      UsesLcbForm(version)
          ? stonerec::ParseLZOutputV17(analysis, kBoardSize, {kLineOfPlayLimit})
          : stonerec::ParseLZOutput(analysis, kBoardSize, {kLineOfPlayLimit});
  return read.first.size();
}

void CheckMoveAnalysis(GTPCommand& gtp, const gtpcommand::Result& move) {
  const std::size_t count = CountCandidates(gtp.Version(), move.ErrOut);
  if (count > 0) {
    PrintLine("分支数量为： " + std::to_string(count));
    return;
  }
  PrintResult(move);
  Panic("分支为空");
}

}  // namespace botwire::example
