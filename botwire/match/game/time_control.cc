#include "botwire/match/game/time_control.h"

#include <algorithm>
#include <cstdio>

#include "botwire/match/game/gtp_text.h"

namespace botwire::match::game {
namespace {

using Nanos = GameClock::Nanos;

constexpr int64_t kMostSeconds = 30LL * 24 * 3600;
constexpr int64_t kMostCount = 1000;

constexpr const char* kShape =
    "want main time, then +INCREMENT, +PERIODSxTIME or +STONES/TIME, such as 10m, 5m+10s, "
    "10m+5x30s or 10m+25/5m";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a whole number of at most 9 digits (enough for every bound here).
bool ReadCount(std::string_view text, int64_t* out) {
  if (text.empty() || text.size() > 9) return false;
  int64_t n = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    n = n * 10 + (c - '0');
  }
  *out = n;
  return true;
}

// Reads a time: "0", or pieces of a whole number and "h", "m" or "s".
bool ReadTime(std::string_view text, int64_t* seconds, std::string* error) {
  if (text == "0") {
    *seconds = 0;
    return true;
  }
  int64_t total = 0;
  size_t at = 0;
  if (text.empty()) {
    *error = kShape;
    return false;
  }
  while (at < text.size()) {
    size_t end = at;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end < text.size() && (text[end] == '.' || text[end] == ',')) {
      *error = "times are whole seconds: \"" + std::string(text) + "\"";
      return false;
    }
    int64_t n = 0;
    if (end == at || end == text.size() || !ReadCount(text.substr(at, end - at), &n)) {
      *error = kShape;
      return false;
    }
    int64_t scale = 0;
    switch (text[end]) {
      case 'h': scale = 3600; break;
      case 'm':
        if (end + 1 < text.size() && text[end + 1] == 's') {
          *error = "times are whole seconds: \"" + std::string(text) + "\"";
          return false;
        }
        scale = 60;
        break;
      case 's': scale = 1; break;
      default:
        *error = kShape;
        return false;
    }
    total += n * scale;  // at most 9 digits times 3600: no overflow
    if (total > kMostSeconds) {
      *error = "times are at most 30 days";
      return false;
    }
    at = end + 1;
  }
  *seconds = total;
  return true;
}

std::string Seconds(int64_t s) { return std::to_string(s) + "s"; }

int64_t WholeSeconds(Nanos n) {
  return n.count() <= 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(n).count();
}

std::string Decimal(Nanos n) {
  if (n.count() < 0) n = Nanos(0);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", std::chrono::duration<double>(n).count());
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

Nanos Sec(int64_t s) { return std::chrono::seconds(s); }

}  // namespace

bool ParseTimeControl(std::string_view text, TimeControl* out, std::string* error) {
  TimeControl tc;
  const size_t plus = text.find('+');
  if (!ReadTime(text.substr(0, plus), &tc.main_seconds, error)) return false;
  if (plus == std::string_view::npos) {
    if (tc.main_seconds == 0) {
      *error = "absolute time needs a main time above 0";
      return false;
    }
    tc.kind = TimeControl::Kind::kAbsolute;
    *out = tc;
    return true;
  }
  const std::string_view over = text.substr(plus + 1);
  const size_t x = over.find('x');
  const size_t slash = over.find('/');
  int64_t count = 0;
  if (x != std::string_view::npos && slash == std::string_view::npos) {
    tc.kind = TimeControl::Kind::kByoYomi;
    if (!ReadCount(over.substr(0, x), &count)) {
      *error = kShape;
      return false;
    }
    if (!ReadTime(over.substr(x + 1), &tc.period_seconds, error)) return false;
    tc.periods = count;
  } else if (slash != std::string_view::npos && x == std::string_view::npos) {
    tc.kind = TimeControl::Kind::kCanadian;
    if (!ReadCount(over.substr(0, slash), &count)) {
      *error = kShape;
      return false;
    }
    if (!ReadTime(over.substr(slash + 1), &tc.period_seconds, error)) return false;
    tc.stones = count;
  } else if (x == std::string_view::npos && slash == std::string_view::npos && !over.empty()) {
    // A time alone after the "+" is an increment.
    if (!ReadTime(over, &tc.increment_seconds, error)) return false;
    if (tc.increment_seconds == 0) {
      *error = "the increment needs a time above 0";
      return false;
    }
    if (tc.main_seconds == 0) {
      // The first move would find an empty clock.
      *error = "a Fischer clock needs a main time above 0";
      return false;
    }
    tc.kind = TimeControl::Kind::kFischer;
    *out = tc;
    return true;
  } else {
    *error = kShape;
    return false;
  }
  if (count < 1 || count > kMostCount) {
    *error = tc.kind == TimeControl::Kind::kByoYomi ? "periods must be 1 to 1000"
                                                     : "stones must be 1 to 1000";
    return false;
  }
  if (tc.period_seconds == 0) {
    *error = "the overtime needs a time above 0";
    return false;
  }
  *out = tc;
  return true;
}

std::string TimeControlText(const TimeControl& tc) {
  switch (tc.kind) {
    case TimeControl::Kind::kNone: return "";
    case TimeControl::Kind::kAbsolute: return Seconds(tc.main_seconds);
    case TimeControl::Kind::kByoYomi:
      return Seconds(tc.main_seconds) + "+" + std::to_string(tc.periods) + "x" +
             Seconds(tc.period_seconds);
    case TimeControl::Kind::kCanadian:
      return Seconds(tc.main_seconds) + "+" + std::to_string(tc.stones) + "/" +
             Seconds(tc.period_seconds);
    case TimeControl::Kind::kFischer:
      return Seconds(tc.main_seconds) + "+" + Seconds(tc.increment_seconds);
  }
  return "";
}

std::string TimeSettingsCommand(const TimeControl& tc) {
  const std::string main = std::to_string(tc.main_seconds);
  switch (tc.kind) {
    case TimeControl::Kind::kNone: return "";
    case TimeControl::Kind::kAbsolute:
    case TimeControl::Kind::kFischer: return "time_settings " + main + " 0 0";
    case TimeControl::Kind::kByoYomi:
      return "time_settings " + main + " " + std::to_string(tc.period_seconds) + " 1";
    case TimeControl::Kind::kCanadian:
      return "time_settings " + main + " " + std::to_string(tc.period_seconds) + " " +
             std::to_string(tc.stones);
  }
  return "";
}

std::string KgsTimeSettingsCommand(const TimeControl& tc) {
  const std::string main = std::to_string(tc.main_seconds);
  switch (tc.kind) {
    case TimeControl::Kind::kNone: return "kgs-time_settings none";
    case TimeControl::Kind::kAbsolute:
    case TimeControl::Kind::kFischer: return "kgs-time_settings absolute " + main;
    case TimeControl::Kind::kByoYomi:
      return "kgs-time_settings byoyomi " + main + " " + std::to_string(tc.period_seconds) + " " +
             std::to_string(tc.periods);
    case TimeControl::Kind::kCanadian:
      return "kgs-time_settings canadian " + main + " " + std::to_string(tc.period_seconds) +
             " " + std::to_string(tc.stones);
  }
  return "";
}

TimeForm TimeFormOf(std::string_view list_commands) {
  if (ListsCommand(list_commands, "kgs-time_settings")) return TimeForm::kKgs;
  if (ListsCommand(list_commands, "time_settings")) return TimeForm::kGtp;
  return TimeForm::kUntold;
}

std::string TimeSetupCommand(const TimeControl& tc, TimeForm form) {
  if (tc.kind == TimeControl::Kind::kNone || form == TimeForm::kUntold) return "";
  return form == TimeForm::kKgs ? KgsTimeSettingsCommand(tc) : TimeSettingsCommand(tc);
}

std::string RecordMainTime(const TimeControl& tc) {
  return tc.kind == TimeControl::Kind::kNone ? "" : std::to_string(tc.main_seconds);
}

std::string RecordOvertime(const TimeControl& tc) {
  switch (tc.kind) {
    case TimeControl::Kind::kByoYomi:
      return std::to_string(tc.periods) + "x" + std::to_string(tc.period_seconds) + " byo-yomi";
    case TimeControl::Kind::kCanadian:
      return std::to_string(tc.stones) + "/" + std::to_string(tc.period_seconds) + " Canadian";
    case TimeControl::Kind::kFischer:
      return std::to_string(tc.increment_seconds) + "s fischer";
    default:
      return "";
  }
}

GameClock::GameClock(const TimeControl& tc) : tc_(tc), main_left_(Sec(tc.main_seconds)) {
  periods_left_ = tc.periods;
  stones_left_ = tc.stones;
  period_left_ = Sec(tc.period_seconds);
  // Without main time the game starts in overtime: the engine hears its
  // period or block before the first move, not "0 seconds of main time".
  overtime_ = tc.main_seconds == 0 &&
              (tc.kind == TimeControl::Kind::kByoYomi || tc.kind == TimeControl::Kind::kCanadian);
}

GameClock::Nanos GameClock::MoveLimit(Nanos margin) const {
  switch (tc_.kind) {
    case TimeControl::Kind::kNone: return Nanos(0);
    case TimeControl::Kind::kAbsolute:
    case TimeControl::Kind::kFischer: return std::max(main_left_, Nanos(0)) + margin;
    case TimeControl::Kind::kByoYomi:
      return std::max(main_left_, Nanos(0)) + Sec(tc_.period_seconds) * periods_left_ + margin;
    case TimeControl::Kind::kCanadian:
      return (overtime_ ? std::max(period_left_, Nanos(0))
                        : std::max(main_left_, Nanos(0)) + Sec(tc_.period_seconds)) +
             margin;
  }
  return Nanos(0);
}

bool GameClock::Charge(Nanos used, Nanos margin) {
  if (used.count() < 0) used = Nanos(0);
  used_ += used;
  if (tc_.kind == TimeControl::Kind::kNone) return true;
  if (tc_.kind == TimeControl::Kind::kAbsolute) {
    // The margin is for the whole game: the clock may stand below zero by
    // at most the margin, however many moves took it there.
    main_left_ -= used;
    return main_left_ >= -margin;
  }
  if (tc_.kind == TimeControl::Kind::kFischer) {
    // As absolute; a move in time earns the increment, which pays off a
    // deficit the margin allowed before it adds to the clock.
    main_left_ -= used;
    if (main_left_ < -margin) return false;
    main_left_ += Sec(tc_.increment_seconds);
    return true;
  }
  Nanos rest = used;
  if (!overtime_) {
    if (rest <= main_left_) {
      main_left_ -= rest;
      return true;
    }
    rest -= main_left_;
    main_left_ = Nanos(0);
    overtime_ = true;
  }
  const Nanos period = Sec(tc_.period_seconds);
  if (tc_.kind == TimeControl::Kind::kByoYomi) {
    // A move within a period keeps it; each whole period it outlasts is lost.
    const int64_t lost = rest <= period ? 0 : (rest - Nanos(1)) / period;
    if (lost < periods_left_) {
      periods_left_ -= lost;
      return true;
    }
    // Out of periods: within the margin the last one is kept.
    if (rest <= period * periods_left_ + margin) {
      periods_left_ = 1;
      return true;
    }
    periods_left_ = 0;
    return false;
  }
  // Canadian.
  period_left_ -= rest;
  --stones_left_;
  if (period_left_ < Nanos(0)) {
    if (-period_left_ > margin) return false;
    period_left_ = Nanos(0);
  }
  if (stones_left_ == 0) {
    stones_left_ = tc_.stones;
    period_left_ = period;
  }
  return true;
}

std::string GameClock::TimeLeftCommand(std::string_view colour, bool kgs) const {
  const std::string head = "time_left " + std::string(colour) + " ";
  switch (tc_.kind) {
    case TimeControl::Kind::kNone: return "";
    case TimeControl::Kind::kAbsolute:
    case TimeControl::Kind::kFischer: return head + std::to_string(WholeSeconds(main_left_)) + " 0";
    case TimeControl::Kind::kByoYomi:
      if (!overtime_) return head + std::to_string(WholeSeconds(main_left_)) + " 0";
      return head + std::to_string(tc_.period_seconds) + " " +
             std::to_string(kgs ? periods_left_ : 1);
    case TimeControl::Kind::kCanadian:
      if (!overtime_) return head + std::to_string(WholeSeconds(main_left_)) + " 0";
      return head + std::to_string(WholeSeconds(period_left_)) + " " +
             std::to_string(stones_left_);
  }
  return "";
}

std::string GameClock::RecordTimeLeft() const {
  if (tc_.kind == TimeControl::Kind::kNone) return "";
  if (!overtime_) return Decimal(main_left_);
  return tc_.kind == TimeControl::Kind::kByoYomi ? std::to_string(tc_.period_seconds)
                                                 : Decimal(period_left_);
}

std::string GameClock::RecordOvertimeLeft() const {
  if (!overtime_) return "";
  return std::to_string(tc_.kind == TimeControl::Kind::kByoYomi ? periods_left_ : stones_left_);
}

std::string GameClock::Describe() const {
  std::string s = "main " + Decimal(main_left_) + "s";
  if (tc_.kind == TimeControl::Kind::kByoYomi) {
    s += ", periods " + std::to_string(periods_left_) + " of " + std::to_string(tc_.periods);
  } else if (tc_.kind == TimeControl::Kind::kCanadian && overtime_) {
    s += ", block " + std::to_string(stones_left_) + " stones in " + Decimal(period_left_) + "s";
  }
  return s;
}

}  // namespace botwire::match::game
