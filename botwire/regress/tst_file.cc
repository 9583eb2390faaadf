/*
 * Splits suite text into commands, expectations and notes, and classifies commands by their first
 * word. ParseTst goes line by line and attaches an expectation to the command read last, guided by
 * a flag that says whether that command is a test still without one. What does not fit becomes a
 * note, and reading goes on.
 */
#include "botwire/regress/tst_file.h"

#include <array>

#include "textutil/number.h"

namespace botwire::regress {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads "[PATTERN]" with an optional "*" or "&" after it.
bool ReadExpectation(std::string_view text, Expectation* out) {
  text = Trim(text);
  if (text.empty() || text.front() != '[') return false;
  // The last bracket closes the pattern, so inner brackets survive: "[[AB]1]*" gives the pattern
  // "[AB]1" and the tail "*".
  const size_t close = text.rfind(']');
  if (close == std::string_view::npos || close == 0) return false;
  std::string_view tail = Trim(text.substr(close + 1));
  Expectation e;
  e.present = true;
  e.text = std::string(text);
  if (tail == "*") {
    e.expect_fail = true;
  } else if (tail == "&") {
    e.ignored = true;
  } else if (!tail.empty()) {
    return false;
  }
  std::string_view pattern = text.substr(1, close - 1);
  // Only the first "!" negates; a second one stays in the pattern.
  if (!pattern.empty() && pattern.front() == '!') {
    e.negated = true;
    pattern.remove_prefix(1);
  }
  e.pattern = std::string(pattern);
  *out = std::move(e);
  return true;
}

}  // namespace

// The result points into the caller's text and is valid only as long as that is.
std::string_view CommandName(std::string_view command) {
  command = Trim(command);
  size_t end = 0;
  while (end < command.size() && !IsBlank(command[end])) ++end;
  return command.substr(0, end);
}

bool IsResetCommand(std::string_view command) {
  const std::string_view name = CommandName(command);
  return name == "loadsgf" || name == "clear_board" || name == "boardsize";
}

bool ChangesPosition(std::string_view command) {
  // A name not listed here is taken for an option and replayed to replacement engines, so a new
  // command that moves stones must be added. The reset commands belong here too.
  static constexpr std::array<std::string_view, 12> kPositional = {
      "loadsgf",          "clear_board",       "boardsize",         "play",
      "genmove",          "undo",              "fixed_handicap",    "place_free_handicap",
      "set_free_handicap", "kgs-genmove_cleanup", "gg-undo",        "reg_genmove_play"};
  const std::string_view name = CommandName(command);
  for (std::string_view p : kPositional) {
    if (name == p) return true;
  }
  return false;
}

TstFile ParseTst(std::string_view text) {
  TstFile file;
  int64_t line_no = 0;
  // The test an expectation may still attach to: the last command read,
  // when it is a test and has no expectation yet.
  bool open_test = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++line_no;
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '#') {
      // Handled before trailing comments are cut, as that cut would leave nothing of a "#?" line.
      if (line.size() < 2 || line[1] != '?') continue;  // a comment
      const std::string where = "line " + std::to_string(line_no) + ": ";
      Expectation e;
      if (!ReadExpectation(line.substr(2), &e)) {
        file.notes.push_back(where + "unreadable expectation " + std::string(line));
      } else if (!open_test) {
        file.notes.push_back(where + "expectation without a test");
      } else {
        // An unreadable expectation leaves the test open, so a readable one after it still
        // attaches; once one has attached, the next becomes a note.
        file.commands.back().expect = std::move(e);
        open_test = false;
      }
      continue;
    }
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = Trim(line.substr(0, hash));
    if (line.empty()) continue;
    TstCommand command;
    command.line = line_no;
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    int64_t number = 0;
    // Digits are a test number only as a whole word, in range and above 0: "101 genmove b" is test
    // 101, while "0 name" stays whole as a set-up command.
    if (digits > 0 && (digits == line.size() || IsBlank(line[digits])) &&
        textutil::ParseInt64(line.substr(0, digits), &number) == textutil::NumberStatus::kOk &&
        number > 0) {
      command.number = number;
      line = Trim(line.substr(digits));
    }
    command.text = std::string(line);
    // A set-up command closes the test before it; blank lines and comments do not.
    open_test = command.number > 0;
    file.commands.push_back(std::move(command));
  }
  return file;
}

}  // namespace botwire::regress
