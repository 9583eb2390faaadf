#include "botwire/example/analysis_check.h"

#include <string>

#include "botwire/example/output.h"
#include "stonerec/analysis_form.h"

namespace botwire::example {

std::size_t CountCandidates(double version, std::string_view analysis) {
  // Only the count matters, so the candidates are counted, not made: an
  // engine may write megabytes of analysis for one move.
  return stonerec::CountAnalysisCandidates(stonerec::AnalysisFormOf(version),
                                           analysis);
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
