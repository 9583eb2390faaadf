// The case mappings against the Unicode Character Database itself, over
// every code point: ToUpperRune and ToLowerRune must give the simple
// upper- and lower-case mappings of UnicodeData.txt (fields 12 and 13; an
// empty field maps the code point to itself). The comparison means
// something only where the file and utf8proc describe the same version of
// Unicode, so it is skipped otherwise. The files come from Debian's
// unicode-data package; the build passes their paths.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "textutil/unicode.h"

namespace textutil {
namespace {

constexpr char32_t kCodePoints = 0x110000;

// The Unicode version that DerivedAge.txt names in its first line,
// "# DerivedAge-15.0.0.txt"; empty when the file or the line is not there.
std::string DataVersion(const char* path) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return "";
  constexpr std::string_view kHead = "# DerivedAge-";
  constexpr std::string_view kTail = ".txt";
  const std::string_view text(line);
  if (!text.starts_with(kHead) || !text.ends_with(kTail) ||
      text.size() <= kHead.size() + kTail.size()) {
    return "";
  }
  return std::string(
      text.substr(kHead.size(), text.size() - kHead.size() - kTail.size()));
}

struct Mappings {
  std::vector<char32_t> upper, lower;  // indexed by code point
};

// Reads the fields "code;name;...;upper;lower;title" of every line. Ranges
// (the "First>" and "Last>" lines) carry no case mapping, so each code
// point without a line of its own maps to itself. Returns false when the
// file cannot be read or a line is not of that form.
bool ReadMappings(const char* path, Mappings* out, std::string* error) {
  out->upper.resize(kCodePoints);
  out->lower.resize(kCodePoints);
  for (char32_t c = 0; c < kCodePoints; ++c) out->upper[c] = out->lower[c] = c;
  std::ifstream in(path);
  if (!in) {
    *error = "cannot open " + std::string(path);
    return false;
  }
  const auto hex = [](const std::string& field, char32_t* code) {
    if (field.empty() || field.size() > 6 ||
        field.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
      return false;
    }
    *code = static_cast<char32_t>(std::stoul(field, nullptr, 16));
    return *code < kCodePoints;
  };
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::vector<std::string> fields(1);
    for (char c : line) {
      if (c == ';') {
        fields.emplace_back();
      } else {
        fields.back().push_back(c);
      }
    }
    char32_t code = 0;
    if (fields.size() != 15 || !hex(fields[0], &code)) {
      *error = "line " + std::to_string(number) + " unreadable: " + line;
      return false;
    }
    if ((!fields[12].empty() && !hex(fields[12], &out->upper[code])) ||
        (!fields[13].empty() && !hex(fields[13], &out->lower[code]))) {
      *error = "line " + std::to_string(number) + " unreadable: " + line;
      return false;
    }
  }
  return true;
}

TEST(UnicodeData, CaseMappingsAreTheSimpleOnesOfUnicodeData) {
  const std::string version = DataVersion(UNICODE_DERIVED_AGE);
  const std::string library = utf8proc_unicode_version();
  if (version.empty()) {
    GTEST_SKIP() << "no Unicode version found in " << UNICODE_DERIVED_AGE
                 << " (Debian package unicode-data): the case mappings are "
                    "not compared with " << UNICODE_DATA;
  }
  if (version != library) {
    GTEST_SKIP() << UNICODE_DATA << " is Unicode " << version
                 << " but utf8proc has Unicode " << library
                 << ": the case mappings are compared only when both are "
                    "the same version";
  }
  Mappings want;
  std::string error;
  ASSERT_TRUE(ReadMappings(UNICODE_DATA, &want, &error)) << error;
  // Reported one line per code point, and the first few only.
  int wrong = 0;
  for (char32_t c = 0; c < kCodePoints && wrong < 20; ++c) {
    const char32_t upper = ToUpperRune(c);
    const char32_t lower = ToLowerRune(c);
    if (upper != want.upper[c] || lower != want.lower[c]) {
      ++wrong;
      ADD_FAILURE() << std::hex << std::uppercase << "U+" << uint32_t{c}
                    << ": upper U+" << uint32_t{upper} << ", lower U+"
                    << uint32_t{lower} << "; UnicodeData has upper U+"
                    << uint32_t{want.upper[c]} << ", lower U+"
                    << uint32_t{want.lower[c]};
    }
  }
}

}  // namespace
}  // namespace textutil
