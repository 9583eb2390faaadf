// Error values, as every part of the system returns them.
//
// An operation that can fail returns an Error: ok() means success;
// otherwise text() says what went wrong, in the exact words the rest of the
// system prints (an engine's own message, an exit description, a platform
// error). Errors are plain values, cheap to copy, usable from any thread.
// The type is [[nodiscard]]: a caller that means to drop one says so with a
// cast to void and a comment on why.
#ifndef BOTWIRE_BASE_ERROR_H_
#define BOTWIRE_BASE_ERROR_H_

#include <string>
#include <utility>

namespace botwire {

class [[nodiscard]] Error {
 public:
  // No error.
  Error() = default;

  // A failure with the given text (which may be empty: it is still an error).
  static Error Failure(std::string text) { return Error(std::move(text)); }

  bool ok() const { return !failed_; }
  const std::string& text() const { return text_; }

 private:
  explicit Error(std::string text) : failed_(true), text_(std::move(text)) {}

  bool failed_ = false;
  std::string text_;
};

}  // namespace botwire

#endif  // BOTWIRE_BASE_ERROR_H_
