// The driver's command-line parser on argument lists built from the input:
// the bytes split at every NUL, the first piece the program name (an empty
// input is the empty list). The outcome must be exactly what a plain
// reading of the option rules gives: the options, or a refusal with status
// 2 whose text is one of the option messages (none for a help request)
// followed by the usage listing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "botwire/example/flags.h"
#include "fuzz/check.h"
#include "textutil/quote.h"

namespace {

using botwire::example::Options;

constexpr std::string_view kListing =
    "  -afters string\n"
    "    \t执行命令\n"
    "  -game int\n"
    "    \t对弈数 (default 1)\n"
    "  -move int\n"
    "    \t落子手数 (default 300)\n"
    "  -sgf string\n"
    "    \t落子\n"
    "  -shell string\n"
    "    \t脚本 (default \"./normal.sh\")\n";

std::string ExpectedUsage(std::string_view program) {
  return "Usage of " + std::string(program) + ":\n" + std::string(kListing);
}

// What the parser must give: the options, or the refusal's message line
// ("" for a help request).
struct Expected {
  bool ok = true;
  Options options;
  std::string message;
};

// An integer with an optional sign, then "0x"/"0X" and hex digits, or "0"
// and octal digits, or decimal digits. Sets *reason and returns false when
// the text is no such number or lies outside int64.
bool ReadInteger(std::string_view text, int64_t* out, std::string* reason) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  int base = 10;
  if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  } else if (text.size() - i > 1 && text[i] == '0') {
    base = 8;
    i += 1;
  }
  if (i >= text.size()) {
    *reason = "parse error";
    return false;
  }
  // Every digit must be valid before the size counts.
  unsigned __int128 magnitude = 0;
  bool too_big = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = 99;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit >= base) {
      *reason = "parse error";
      return false;
    }
    magnitude = magnitude * base + static_cast<unsigned>(digit);
    if (magnitude > (static_cast<unsigned __int128>(1) << 64)) too_big = true;
    if (too_big) magnitude = static_cast<unsigned __int128>(1) << 64;
  }
  const unsigned __int128 limit = (static_cast<unsigned __int128>(1) << 63) - (negative ? 0 : 1);
  if (too_big || magnitude > limit) {
    *reason = "value out of range";
    return false;
  }
  const uint64_t m = static_cast<uint64_t>(magnitude);
  *out = static_cast<int64_t>(negative ? 0 - m : m);
  return true;
}

Expected Refusal(std::string message) {
  Expected e;
  e.ok = false;
  e.message = std::move(message);
  return e;
}

Expected Model(const std::vector<std::string_view>& args) {
  Expected e;
  for (size_t i = 1; i < args.size();) {
    const std::string_view arg = args[i];
    if (arg == "--" || arg == "-" || arg.empty() || arg[0] != '-') break;
    std::string_view name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name[0] == '-' || name[0] == '=') return Refusal("bad flag syntax: " + std::string(arg));
    ++i;
    std::optional<std::string_view> value;
    if (const size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    std::string* text = nullptr;
    int64_t* number = nullptr;
    if (name == "shell") text = &e.options.shell;
    if (name == "afters") text = &e.options.afters;
    if (name == "sgf") text = &e.options.sgf;
    if (name == "move") number = &e.options.move;
    if (name == "game") number = &e.options.game;
    if (text == nullptr && number == nullptr) {
      if (name == "h" || name == "help") return Refusal("");
      return Refusal("flag provided but not defined: -" + std::string(name));
    }
    if (!value) {
      if (i == args.size()) return Refusal("flag needs an argument: -" + std::string(name));
      value = args[i++];
    }
    if (text != nullptr) {
      *text = std::string(*value);
      continue;
    }
    std::string reason;
    if (!ReadInteger(*value, number, &reason)) {
      return Refusal("invalid value " + textutil::Quote(*value) + " for flag -" +
                     std::string(name) + ": " + reason);
    }
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  if (!input.empty()) {
    for (size_t start = 0;;) {
      const size_t end = input.find('\0', start);
      args.push_back(input.substr(start, end == std::string_view::npos ? end : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  const std::string_view program = args.empty() ? std::string_view() : args[0];
  FUZZ_CHECK(botwire::example::Usage(program) == ExpectedUsage(program));

  // Text already in the buffer must stay: the parser only appends.
  const std::string before = "earlier text\n";
  std::string err = before;
  const botwire::example::FlagsOutcome got = botwire::example::ParseFlags(args, &err);
  const Expected want = Model(args);
  FUZZ_CHECK(got.ok == want.ok);
  if (want.ok) {
    FUZZ_CHECK(err == before);
    FUZZ_CHECK(got.options.shell == want.options.shell);
    FUZZ_CHECK(got.options.move == want.options.move);
    FUZZ_CHECK(got.options.game == want.options.game);
    FUZZ_CHECK(got.options.afters == want.options.afters);
    FUZZ_CHECK(got.options.sgf == want.options.sgf);
    return 0;
  }
  FUZZ_CHECK(got.exit_status == 2);
  const std::string line = want.message.empty() ? "" : want.message + "\n";
  if (err != before + line + ExpectedUsage(program)) {
    fuzz::Show("expected", line);
    fuzz::Show("got", err);
    FUZZ_CHECK(err == before + line + ExpectedUsage(program));
  }
  return 0;
}
