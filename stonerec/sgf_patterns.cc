/*
 * Hands each pattern to textutil::KeepRegex on the first call of its accessor and keeps the
 * reference in a function-local static, which C++ initializes once even when several threads make
 * that first call.
 */
#include "stonerec/sgf_patterns.h"

#include "textutil/byte_regex.h"

namespace stonerec {

const RE2& SgfTokenRegex() {
  static const RE2& re = textutil::KeepRegex(kSgfTokenPattern);
  return re;
}

const RE2& SgfPropertyRegex() {
  static const RE2& re = textutil::KeepRegex(kSgfPropertyPattern);
  return re;
}

const RE2& SgfIdentifierRegex() {
  static const RE2& re = textutil::KeepRegex(kSgfIdentifierPattern);
  return re;
}

const RE2& SgfValueRegex() {
  static const RE2& re = textutil::KeepRegex(kSgfValuePattern);
  return re;
}

const RE2& SgfCleanupRegex() {
  static const RE2& re = textutil::KeepRegex(kSgfCleanupPattern);
  return re;
}

}  // namespace stonerec
