#include "botwire/match/report/report.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testsupport/files.h"
#include "testsupport/program_run.h"

namespace botwire::match::report {
namespace {

// Three engines whose scores fit the model exactly (see ratings_test.cc):
// ratings 0, -190.8485 +- 68.3274, -381.6970 +- 79.4289. The names carry
// markup and a byte that is not UTF-8.
ReportInput Tournament() {
  const std::vector<stats::PairingRecord> pairings = {
      {0, 1, {70, 10, 20}, false, {}},
      {1, 2, {75, 0, 25}, false, {}},
      {2, 0, {5, 10, 85}, false, {}},
  };
  ReportInput input;
  input.title = "Round robin <9x9>";
  input.updated = "2026-12-24T17:50:00Z";
  input.results_file = "results.jsonl";
  input.summary = stats::SummariseTournament({"Alpha", "<b>Beta</b>", "Gamma\xff"}, pairings);
  input.scores.resize(3);
  for (int g = 1; g <= 100; ++g) {
    input.scores[0].Add(g, 0.75);
    input.scores[1].Add(g, 0.5 + 0.25 * g / 100);
  }
  for (int g = 1; g <= 250; ++g) {
    ReportGame game;
    game.game = g;
    game.black = g % 2 ? "Alpha" : "<b>Beta</b>";
    game.white = g % 2 ? "<b>Beta</b>" : "Alpha";
    game.result = g % 3 ? "B+R" : "W+3.5";
    game.reason = g % 3 ? "resignation" : "score";
    game.moves = 100 + g;
    game.seconds_per_move = 0.25;
    game.record = "sgf/game-" + std::to_string(g) + ".sgf";
    input.games.push_back(game);
  }
  input.games.back().record = "javascript:alert(1)";
  return input;
}

// Two engines under a sequential test, played out pair by pair from a
// fixed stream of pseudo-random pair outcomes (the first engine about 50
// Elo stronger) until the test decides: the page a tester sees at the end.
ReportInput SprtMatch() {
  const stats::SprtSettings settings{0, 10, 0.05, 0.05};
  stats::PairingRecord p{0, 1, {}, true, {}};
  ReportInput input;
  input.title = "new vs old";
  input.finished = true;
  input.results_file = "results.jsonl";
  input.scores.resize(1);
  uint64_t state = 12345;
  for (int pair = 1; pair <= 5000; ++pair) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
    // Pair outcomes 0..4 with probabilities 5%, 15%, 40%, 25%, 15%.
    const int k = u < 0.05 ? 0 : u < 0.20 ? 1 : u < 0.60 ? 2 : u < 0.85 ? 3 : 4;
    ++p.pairs.n[static_cast<size_t>(k)];
    // The two games of the pair: 2 points as a win and a loss.
    const char* const results[5][2] = {
        {"L", "L"}, {"D", "L"}, {"W", "L"}, {"W", "D"}, {"W", "W"}};
    for (int g = 0; g < 2; ++g) {
      const char r = results[k][g][0];
      (r == 'W' ? p.games.wins : r == 'D' ? p.games.draws : p.games.losses) += 1;
      const int64_t number = 2 * pair - 1 + g;
      const double score = (static_cast<double>(p.games.wins) + p.games.draws / 2.0) /
                           static_cast<double>(p.games.games());
      input.scores[0].Add(static_cast<double>(number), score);
      ReportGame game;
      game.game = number;
      game.black = g == 0 ? "new" : "old";
      game.white = g == 0 ? "old" : "new";
      const bool black_won = (r == 'W') == (g == 0);
      game.result = r == 'D' ? "0" : black_won ? "B+R" : "W+R";
      game.reason = r == 'D' ? "score" : "resignation";
      game.moves = 120 + number % 90;
      game.seconds_per_move = 0.05;
      game.record = "sgf/game-" + std::to_string(number) + ".sgf";
      input.games.push_back(game);
    }
    const stats::SprtResult test = stats::SprtOfPairs(settings, p.pairs);
    input.llr.Add(pair, test.llr);
    if (test.state != stats::SprtState::kContinue) break;
  }
  input.summary = stats::SummariseTournament({"new", "old"}, std::vector<stats::PairingRecord>{p},
                                             {}, &settings);
  return input;
}

std::string RowOf(const std::string& html, const std::string& marker) {
  const size_t at = html.find(marker);
  if (at == std::string::npos) return "";
  return html.substr(at, html.find("</tr>", at) - at);
}

// The page's numbers, whether read from the text or from a browser's DOM
// (which writes the same cells back).
void ExpectTournamentNumbers(const std::string& page) {
  EXPECT_NE(RowOf(page, "data-engine=\"0\"").find("<td class=\"rating\">0.0</td>"),
            std::string::npos);
  const std::string beta = RowOf(page, "data-engine=\"1\"");
  EXPECT_NE(beta.find("&lt;b&gt;Beta&lt;/b&gt;"), std::string::npos) << beta;
  EXPECT_NE(beta.find(">-190.8<"), std::string::npos) << beta;
  EXPECT_NE(beta.find("[-259.2, -122.5]"), std::string::npos) << beta;
  const std::string gamma = RowOf(page, "data-engine=\"2\"");
  EXPECT_NE(gamma.find("Gamma\xef\xbf\xbd"), std::string::npos) << gamma;
  EXPECT_NE(gamma.find("[-461.1, -302.3]"), std::string::npos) << gamma;
  // Crosstable cells: Alpha 75 of 100 against Beta, 90 against Gamma.
  EXPECT_NE(page.find("<td>75/100</td><td>90/100</td>"), std::string::npos);
  // A against B: s = 0.75, se = sqrt(0.1625 / 100); LOS 100.0%.
  const std::string ab = RowOf(page, "data-pairing=\"0\"");
  EXPECT_NE(ab.find("+190.8 [+123.8, +274.2]"), std::string::npos) << ab;
  EXPECT_NE(ab.find("100.0%"), std::string::npos) << ab;
  const std::string ca = RowOf(page, "data-pairing=\"2\"");
  EXPECT_NE(ca.find("-381.7 [-511.4, -301.4]"), std::string::npos) << ca;
  // The last 200 games, newest first: 250 down to 51.
  const size_t table = page.find("id=\"games\"");
  ASSERT_NE(table, std::string::npos);
  const std::string games = page.substr(table);
  EXPECT_LT(games.find("<td>250</td>"), games.find("<td>249</td>"));
  EXPECT_NE(games.find("<td>51</td>"), std::string::npos);
  EXPECT_EQ(games.find("<td>50</td>"), std::string::npos);
  EXPECT_NE(games.find("href=\"sgf/game-249.sgf\""), std::string::npos);
  EXPECT_NE(games.find("href=\"javascript%3Aalert%281%29\""), std::string::npos);
  EXPECT_NE(page.find("href=\"results.jsonl\""), std::string::npos);
}

TEST(ReportTest, PageHoldsTheNumbersAndNothingFromOutside) {
  const std::string page = ReportHtml(Tournament());
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  ExpectTournamentNumbers(page);
  // Self-contained: no script, nothing fetched, engine markup inert.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_EQ(page.find("https:"), std::string::npos);
  EXPECT_EQ(page.find("<b>Beta"), std::string::npos);
  EXPECT_EQ(page.find("\xff"), std::string::npos);
  // A pairing nobody played draws no NaN into the charts.
  EXPECT_EQ(page.find("nan"), std::string::npos);
  EXPECT_NE(page.find("http-equiv=\"refresh\""), std::string::npos);  // in progress

  const std::string sprt = ReportHtml(SprtMatch());
  EXPECT_NE(sprt.find("elo0=0,elo1=10,alpha=0.05,beta=0.05, on game pairs"), std::string::npos);
  EXPECT_EQ(sprt.find("http-equiv=\"refresh\""), std::string::npos);  // finished
}

TEST(ReportTest, HtmlEscape) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&#39;"},
      {"caf\xc3\xa9 \xe7\x81\xab", "caf\xc3\xa9 \xe7\x81\xab"},
      {"x\xc3", "x\xef\xbf\xbd"},                        // cut short
      {"\x1b[31mred", "\xef\xbf\xbd[31mred"},             // escape sequence
      {"\xc2\x85tab\there", "\xef\xbf\xbdtab\there"},     // C1 control
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

TEST(ReportTest, ChartSeriesStaysBoundedAndEndsAtTheLastPoint) {
  stats::ChartSeries series;
  for (int i = 0; i < 100000; ++i) series.Add(i, i * 0.5);
  const auto points = series.Points();
  EXPECT_LE(points.size(), stats::ChartSeries::kMaxPoints + 1);
  EXPECT_GE(points.size(), stats::ChartSeries::kMaxPoints / 2);
  EXPECT_EQ(points.front().first, 0);
  EXPECT_EQ(points.back(), std::make_pair(99999.0, 99999 * 0.5));
  for (size_t i = 1; i < points.size(); ++i) ASSERT_LT(points[i - 1].first, points[i].first);
  EXPECT_EQ(series.added(), 100000u);
}

TEST(ReportTest, WriteReplacesWholeAndLeavesNothingBehind) {
  testsupport::TempDir dir;
  const std::string path = dir.File("report.html");
  ASSERT_TRUE(WriteReport(path, "old").ok());
  ASSERT_TRUE(WriteReport(path, "new page").ok());
  EXPECT_EQ(testsupport::ReadFile(path), "new page");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);

  const std::string missing = dir.File("no/such/report.html");
  const botwire::Error error = WriteReport(missing, "x");
  EXPECT_EQ(error.text(), "write " + missing + ": no such file or directory");

  // A directory in the way: the rename fails, the temporary file goes.
  const std::string blocked = dir.File("taken");
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((blocked + "/inner").c_str(), 0755), 0);
  const botwire::Error in_the_way = WriteReport(blocked, "x");
  EXPECT_EQ(in_the_way.text(), "write " + blocked + ": is a directory");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"report.html", "taken"}));
}

// What stands at `path` is refused, said with `text`, and left as it was.
void ExpectRefused(const std::string& path, mode_t type, const std::string& text) {
  EXPECT_EQ(WriteReport(path, "page").text(), "write " + path + ": " + text);
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IFMT, type) << path;
}

// A page is never written through what stands at its name: a link's file
// and a FIFO stay as they were.
TEST(ReportTest, WriteRefusesWhatIsNoRegularFile) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.File("victim"), "keep");
  ASSERT_EQ(symlink(dir.File("victim").c_str(), dir.File("link.html").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File("fifo.html").c_str(), 0644), 0);
  ExpectRefused(dir.File("link.html"), S_IFLNK, "is a symbolic link");
  ExpectRefused(dir.File("fifo.html"), S_IFIFO, "is a FIFO");
  EXPECT_EQ(testsupport::ReadFile(dir.File("victim")), "keep");
}

// As root, a device node (here one that works as /dev/null does) at the
// page's name stays the device it is.
TEST(ReportTest, WriteRefusesADevice) {
  testsupport::TempDir dir;
  if (mknod(dir.File("null.html").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod needs root (CI runs this as root): no device was checked";
  }
  ExpectRefused(dir.File("null.html"), S_IFCHR, "is a device");
}

std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, colon - start) + "/chromium";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "";
}

// Opens `file` in headless chromium and returns the DOM it built; the
// browser's console lines (it logs every page error there) go to
// *console.
std::string LoadInChromium(const std::string& chromium, const std::string& file,
                           const std::string& profile, std::string* console) {
  std::vector<std::string> args = {"120",
                                   chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile,
                                   "--enable-logging=stderr",
                                   "--v=0",
                                   "--dump-dom",
                                   file};
  if (geteuid() == 0) args.insert(args.begin() + 2, "--no-sandbox");
  const testsupport::ProgramOutput run = testsupport::Collect(
      testsupport::StartProgram("/usr/bin/timeout", "timeout", args, profile));
  // The browser's helpers were reparented to this process: reap them.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  EXPECT_EQ(run.status, 0) << run.err;
  for (size_t start = 0; start < run.err.size();) {
    const size_t end = std::min(run.err.find('\n', start), run.err.size());
    const std::string line = run.err.substr(start, end - start);
    if (line.find(":CONSOLE") != std::string::npos) *console += line + "\n";
    start = end + 1;
  }
  return run.out;
}

TEST(ReportBrowserTest, ChromiumShowsTheNumbersWithoutErrors) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) {
    GTEST_SKIP() << "chromium is not installed: the report's browser test is skipped";
  }
  testsupport::TempDir dir;
  const struct {
    const char* name;
    ReportInput input;
  } pages[] = {{"tournament.html", Tournament()}, {"sprt.html", SprtMatch()}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    const std::string file = dir.File(p.name);
    ASSERT_TRUE(WriteReport(file, ReportHtml(p.input)).ok());
    // BOTWIRE_REPORT_SAMPLE=DIR keeps the pages, for a screenshot: the
    // README's docs/report.png is sprt.html taken with chromium's
    // --headless --hide-scrollbars --window-size=1000,1560 --screenshot.
    if (const char* keep = std::getenv("BOTWIRE_REPORT_SAMPLE")) {
      ASSERT_TRUE(WriteReport(std::string(keep) + "/" + p.name, ReportHtml(p.input)).ok());
    }
    const std::string profile = dir.File(std::string("profile-") + p.name);
    ASSERT_EQ(mkdir(profile.c_str(), 0700), 0);
    std::string console;
    const std::string dom = LoadInChromium(chromium, file, profile, &console);
    EXPECT_EQ(console, "");
    ASSERT_NE(dom.find("</html>"), std::string::npos) << dom;
    // The SVG was parsed as SVG: the charts' elements are in the DOM.
    EXPECT_NE(dom.find("<polyline"), std::string::npos);
    EXPECT_NE(dom.find("<circle"), std::string::npos);
    if (std::string(p.name) == "tournament.html") {
      ExpectTournamentNumbers(dom);
    } else {
      // The stream decides for H1; the page shows the test's own LLR.
      const stats::SprtResult& test = p.input.summary.sprt->result;
      ASSERT_EQ(test.state, stats::SprtState::kH1);
      char llr[32];
      std::snprintf(llr, sizeof llr, "%.3f", test.llr);
      EXPECT_NE(dom.find("<b class=\"state\">H1 accepted</b>"), std::string::npos);
      EXPECT_NE(dom.find("<b class=\"llr\">" + std::string(llr) + "</b>"), std::string::npos);
      EXPECT_NE(dom.find("<span class=\"bound\">-2.944</span>"), std::string::npos);
      EXPECT_NE(dom.find("<span class=\"bound\">2.944</span>"), std::string::npos);
    }
  }

  // The console check itself sees a page's error: a chart coordinate that
  // is no number.
  const std::string broken = dir.File("broken.html");
  testsupport::WriteFile(broken,
                         "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>"
                         "</head><body><svg viewBox=\"0 0 9 9\"><polyline points=\"1,nan\"/>"
                         "</svg></body></html>\n");
  const std::string profile = dir.File("profile-broken");
  ASSERT_EQ(mkdir(profile.c_str(), 0700), 0);
  std::string console;
  LoadInChromium(chromium, broken, profile, &console);
  EXPECT_NE(console.find("polyline"), std::string::npos) << console;
}

}  // namespace
}  // namespace botwire::match::report
