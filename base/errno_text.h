// The system's text for an errno value, in the form the system's messages
// use: the first letter in lower case ("no such file or directory").
#ifndef BOTWIRE_BASE_ERRNO_TEXT_H_
#define BOTWIRE_BASE_ERRNO_TEXT_H_

#include <string>

namespace botwire {

// Thread-safe (does not use strerror's shared buffer). An unknown value
// reads as the C library's "unknown error N", lower-cased the same way.
std::string ErrnoText(int err);

}  // namespace botwire

#endif  // BOTWIRE_BASE_ERRNO_TEXT_H_
