// Which of the two analysis readers (parse_lz_output.h) suits an engine,
// and reading or counting with it.
//
// Engines of version 0.17 and later write their candidate lines with the
// lower-confidence-bound part ("LCB:"), older ones without it. The choice
// is made from the version each time an analysis is read, so that a caller
// that reads the version afresh for every move gets the reader of that
// moment. All functions are pure and callable from any thread.
#ifndef STONEREC_ANALYSIS_FORM_H_
#define STONEREC_ANALYSIS_FORM_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "stonerec/parse_lz_output.h"

namespace stonerec {

enum class AnalysisForm {
  kOlder,  // read with ParseLZOutput
  kLcb,    // read with ParseLZOutputV17
};

// The form an engine of `version` writes: kLcb when `version` is 0.17 or
// more (compared at double precision, so 0.17 itself and infinity count),
// kOlder otherwise, NaN included. `version` is the engine's answer to
// "version" read as a decimal number, 0 when it is none (as
// GTPCommand::Version gives it).
AnalysisForm AnalysisFormOf(double version);

// The same for a caller that holds the answer to "version" as text and may
// have none. When `version` reads as a decimal number (all of it, as
// GTPCommand::Version reads it), AnalysisFormOf(that number). Otherwise the
// version says nothing (empty, refused, "1.2.3"), and the analysis decides:
// kLcb when `analysis` holds "LCB:", kOlder when it does not.
AnalysisForm AnalysisFormOf(std::string_view version,
                            std::string_view analysis);

// `text` read with the reader of `form`; the arguments as the readers take
// them.
LZOutput ParseAnalysis(AnalysisForm form, std::string_view text, int64_t size,
                       std::initializer_list<int64_t> limit = {});

// The number of records ParseAnalysis(form, text, ...) gives, for any size
// and limit, without making them: the lines of `text` that hold "->". Both
// forms count the same lines, so `form` changes nothing today; callers pass
// the form they would read with. Linear in the length; allocates nothing.
size_t CountAnalysisCandidates(AnalysisForm form, std::string_view text);

}  // namespace stonerec

#endif  // STONEREC_ANALYSIS_FORM_H_
