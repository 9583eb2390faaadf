// The HTML report of a match or tournament: one self-contained page that a
// person opens in a browser during a long match to see where it stands.
//
// The page needs nothing beyond itself: no network, no script, no external
// style sheet or font; the charts are inline SVG. It shows
//   - the standings: ratings with their 95% intervals, also drawn as bars;
//   - the crosstable of scores;
//   - each pairing's games, score, Elo difference with its interval, LOS;
//   - with a sequential test, its LLR over the samples between its bounds;
//   - the score over games of each pairing;
//   - the last 200 games: result, reason, length, time per move, with links
//     to their records and to the results file.
// Every text that comes from engines or files (names, reasons, paths) is
// HTML-escaped; bytes that are not valid UTF-8 and control characters show
// as U+FFFD. Links are the paths given, percent-encoded, so that no path
// can become another scheme ("javascript:") or break out of its attribute;
// a relative path is relative to the report's directory.
//
// ReportHtml is pure and costs O(engines^2 + pairings x chart points + 200
// games): nothing grows with the number of games played, since the
// ChartSeries keep a bounded number of points. Any thread.
#ifndef BOTWIRE_MATCH_REPORT_REPORT_H_
#define BOTWIRE_MATCH_REPORT_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "botwire/match/stats/chart_series.h"
#include "botwire/match/stats/standings.h"

namespace botwire::match::report {

// One finished game as the report lists it.
struct ReportGame {
  int64_t game = 0;     // the game's number in the match
  std::string black;    // engine names as tables show them
  std::string white;
  std::string result;   // the record's RE: "B+R", "W+3.5", "0", "Void", "?"
  std::string reason;   // "resignation", "score", ...
  int64_t moves = 0;
  double seconds_per_move = 0;  // mean over the game's genmoves; <= 0: unknown
  std::string record;   // path of its SGF record; empty: none
};

struct ReportInput {
  std::string title;         // the page's title and heading
  std::string updated;       // when the numbers were taken, "2026-12-24T17:50:00Z"
  bool finished = false;     // the match has ended (else: in progress)
  std::string results_file;  // path of the results file; empty: no link
  stats::TournamentSummary summary;
  // The score of each pairing's engine a after each game (x the pairing's
  // games so far, y the score as a fraction), indexed like
  // summary.pairings; missing or empty series draw nothing.
  std::vector<stats::ChartSeries> scores;
  // The test's LLR after each sample (x the samples so far).
  stats::ChartSeries llr;
  // The games in the order they ended; the last 200 are shown, newest
  // first.
  std::vector<ReportGame> games;
};

inline constexpr size_t kReportGames = 200;

// The whole page, starting with "<!DOCTYPE html>".
std::string ReportHtml(const ReportInput& input);

// `text` with & < > " ' as character references, and bytes that are not
// valid UTF-8 and control characters other than tab and line feed as
// U+FFFD.
std::string HtmlEscape(std::string_view text);

// Replaces the file at `path` with `html` (mode 0666 less the umask)
// through a temporary file beside it (base/file_replace.h), so that a
// reader sees the old page or the new one, never a part. What stands at
// `path` must be a regular file or nothing: a link, a directory, a device
// or a FIFO is refused (kRefused) and left as it is; the match checks
// the path the same way before its first game (outputs.h). (No fsync: the page is rewritten every few
// seconds, and a flush to disk would cost more than everything else the
// rewrite does.) On failure the temporary file is removed, `path` is as it
// was, and the error (kIo, or kRefused as above) says "write PATH: TEXT"
// ("write r.html: is a FIFO", "write r.html: permission denied"). Any
// thread, for different paths.
botwire::Error WriteReport(const std::string& path, std::string_view html);

}  // namespace botwire::match::report

#endif  // BOTWIRE_MATCH_REPORT_REPORT_H_
