// Percent encoding of the bytes a test hands to a program as one word of
// its command line (the test engine decodes %XX in its arguments).
#ifndef TESTSUPPORT_PERCENT_H_
#define TESTSUPPORT_PERCENT_H_

#include <string>
#include <string_view>

namespace testsupport {

// `bytes` with every byte that is neither an ASCII letter, an ASCII digit
// nor one of the bytes of `plain` written as "%" and two upper-case hex
// digits ("%20" a blank, "%0A" a line feed, "%25" a "%"); the others are
// kept as they are. Keep "%" out of `plain`. Pure; any thread.
std::string PercentEncode(std::string_view bytes, std::string_view plain = "");

}  // namespace testsupport

#endif  // TESTSUPPORT_PERCENT_H_
