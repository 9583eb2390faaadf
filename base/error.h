// Error values, as every part of the system returns them.
//
// An operation that can fail returns an Error: ok() means success;
// otherwise text() says what went wrong, in the exact words the rest of the
// system prints (an engine's own message, an exit description, a platform
// error), and code() what kind of failure it is, for a caller that must
// act on the kind (refuse the input, retry, stop) without reading the text.
// Errors are plain values, cheap to copy, usable from any thread.
// The type is [[nodiscard]]: a caller that means to drop one says so with a
// cast to void and a comment on why.
#ifndef BOTWIRE_BASE_ERROR_H_
#define BOTWIRE_BASE_ERROR_H_

#include <string>
#include <utility>

namespace botwire {

// The kinds of failure. A new kind is added where a caller must tell it
// from the others; texts stay the place for the details.
enum class ErrorCode {
  kOk = 0,       // no failure
  kFailed,       // a failure of no particular kind
  kRefused,      // input refused: an option, a file or a request that is
                 // not what it must be; the user must change it
  kIo,           // a system call on a file, a descriptor or a process failed
  kTooLarge,     // input beyond its cap
  kStopped,      // a stop was asked for (a signal, a stop file)
  kEngineFault,  // an engine refused, misbehaved, ended or did not answer
};

class [[nodiscard]] Error {
 public:
  // No error.
  Error() = default;

  // A failure with the given text (which may be empty: it is still an
  // error), of kind kFailed or `code` (never kOk: that is taken as kFailed).
  static Error Failure(std::string text) { return Error(ErrorCode::kFailed, std::move(text)); }
  static Error Failure(ErrorCode code, std::string text) {
    return Error(code == ErrorCode::kOk ? ErrorCode::kFailed : code, std::move(text));
  }

  bool ok() const { return code_ == ErrorCode::kOk; }
  ErrorCode code() const { return code_; }
  bool Is(ErrorCode code) const { return code_ == code; }
  const std::string& text() const { return text_; }

 private:
  Error(ErrorCode code, std::string text) : code_(code), text_(std::move(text)) {}

  ErrorCode code_ = ErrorCode::kOk;
  std::string text_;
};

}  // namespace botwire

#endif  // BOTWIRE_BASE_ERROR_H_
