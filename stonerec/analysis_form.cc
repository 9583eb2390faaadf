#include "stonerec/analysis_form.h"

#include "textutil/number.h"

namespace stonerec {

AnalysisForm AnalysisFormOf(double version) {
  // A NaN compares false, so it selects the older form.
  return version >= 0.17 ? AnalysisForm::kLcb : AnalysisForm::kOlder;
}

AnalysisForm AnalysisFormOf(std::string_view version,
                            std::string_view analysis) {
  double number = 0;
  if (textutil::ParseFloat64(version, &number) == textutil::NumberStatus::kOk) {
    return AnalysisFormOf(number);
  }
  return analysis.find("LCB:") != std::string_view::npos ? AnalysisForm::kLcb
                                                         : AnalysisForm::kOlder;
}

LZOutput ParseAnalysis(AnalysisForm form, std::string_view text, int64_t size,
                       std::initializer_list<int64_t> limit) {
  return form == AnalysisForm::kLcb ? ParseLZOutputV17(text, size, limit)
                                    : ParseLZOutput(text, size, limit);
}

size_t CountAnalysisCandidates(AnalysisForm, std::string_view text) {
  // Every line that holds "->" is one record in either form, and a line
  // ends only at "\n", which "->" cannot span.
  size_t count = 0;
  for (size_t at = text.find("->"); at != std::string_view::npos;
       at = text.find("->", at)) {
    ++count;
    const size_t end = text.find('\n', at + 2);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return count;
}

}  // namespace stonerec
