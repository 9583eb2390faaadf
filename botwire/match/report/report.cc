#include "botwire/match/report/report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/file_replace.h"
#include "textutil/utf8.h"

namespace botwire::match::report {
namespace {

// Chart colours, one per pairing in turn (readable on white, apart for
// the common kinds of colour blindness as far as eight colours allow).
constexpr const char* kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                    "#ff7f0e", "#17becf", "#8c564b", "#e377c2"};

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// A coordinate inside an SVG attribute, to a tenth: never NaN or inf (the
// browser would refuse the whole attribute). Charts draw thousands of
// them, so this formats the integer of tenths instead of going through
// printf.
void appendCoordinate(std::string* out, double value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e9) value = 0;
  long tenths = std::lround(value * 10);
  if (tenths < 0) {
    *out += '-';
    tenths = -tenths;
  }
  char digits[24];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, tenths / 10);
  out->append(digits, end);
  *out += '.';
  *out += static_cast<char>('0' + tenths % 10);
}

std::string coordinate(double value) {
  std::string out;
  appendCoordinate(&out, value);
  return out;
}

std::string pointsText(double points) {
  return points == std::floor(points) ? format("%.0f", points) : format("%.1f", points);
}

std::string percentText(double fraction) { return format("%.1f%%", 100 * fraction); }

std::string ratingText(double rating) {
  if (std::isnan(rating)) return "-";
  if (std::isinf(rating)) return rating > 0 ? "+inf" : "-inf";
  if (std::fabs(rating) < 0.05) rating = 0;
  return format("%.1f", rating);
}

// A path as an href: bytes outside the unreserved set and "/" are
// percent-encoded, so no ":" can start a scheme, and leading slashes are
// folded into one, so "//host/x" never names a host.
std::string href(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  size_t start = 0;
  while (start + 1 < path.size() && path[start] == '/' && path[start + 1] == '/') ++start;
  std::string out;
  for (const char c : path.substr(start)) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
        u == '-' || u == '.' || u == '_' || u == '~' || u == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string link(std::string_view path, std::string_view text) {
  return "<a href=\"" + href(path) + "\">" + HtmlEscape(text) + "</a>";
}

// A round step for about `ticks` ticks over `range`: 1, 2 or 5 times a
// power of ten.
double niceStep(double range, int ticks) {
  if (!(range > 0) || !std::isfinite(range)) return 1;
  const double raw = range / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (raw <= m * power) return m * power;
  }
  return 10 * power;
}

struct Curve {
  std::string label;
  std::vector<std::pair<double, double>> points;
  const char* colour;
};

struct Rule {
  double y;
  std::string label;
  bool dashed;
};

// A line chart of `curves` over x from 0 to the largest x, y from ymin to
// ymax, with horizontal rules (labelled at the left) and a legend.
std::string lineChart(std::string_view label, const std::vector<Curve>& curves, double ymin,
                      double ymax, const std::vector<Rule>& rules, std::string_view xname) {
  constexpr double kWidth = 760, kHeight = 260, kLeft = 64, kRight = 16, kTop = 14,
                   kBottom = 40;
  const double x0 = kLeft, x1 = kWidth - kRight, y0 = kTop, y1 = kHeight - kBottom;
  double xmax = 1;
  for (const Curve& c : curves) {
    for (const auto& [x, y] : c.points) {
      if (std::isfinite(x)) xmax = std::max(xmax, x);
    }
  }
  if (!(ymax > ymin)) ymax = ymin + 1;
  auto px = [&](double x) { return x0 + (x1 - x0) * std::clamp(x / xmax, 0.0, 1.0); };
  auto py = [&](double y) {
    if (std::isnan(y)) y = ymin;
    return y1 - (y1 - y0) * std::clamp((y - ymin) / (ymax - ymin), 0.0, 1.0);
  };
  std::string svg = "<svg class=\"chart\" role=\"img\" aria-label=\"" + HtmlEscape(label) +
                    "\" viewBox=\"0 0 " + coordinate(kWidth) + " " +
                    coordinate(kHeight + 16 + 22.0 * static_cast<double>((curves.size() + 2) / 3)) +
                    "\">";
  svg += "<rect x=\"" + coordinate(x0) + "\" y=\"" + coordinate(y0) + "\" width=\"" +
         coordinate(x1 - x0) + "\" height=\"" + coordinate(y1 - y0) +
         "\" fill=\"none\" stroke=\"#999\"/>";
  for (const Rule& r : rules) {
    const std::string y = coordinate(py(r.y));
    svg += "<line x1=\"" + coordinate(x0) + "\" y1=\"" + y + "\" x2=\"" + coordinate(x1) +
           "\" y2=\"" + y + "\" stroke=\"#777\"" +
           (r.dashed ? " stroke-dasharray=\"6 4\"" : "") + "/>";
    svg += "<text x=\"" + coordinate(x0 - 6) + "\" y=\"" + coordinate(py(r.y) + 4) +
           "\" text-anchor=\"end\">" + HtmlEscape(r.label) + "</text>";
  }
  const double step = niceStep(xmax, 5);
  for (double x = 0, n = 0; x <= xmax + step / 1e6 && n < 20; x += step, ++n) {
    svg += "<text x=\"" + coordinate(px(x)) + "\" y=\"" + coordinate(y1 + 16) +
           "\" text-anchor=\"middle\">" + format("%.0f", x) + "</text>";
  }
  svg += "<text x=\"" + coordinate((x0 + x1) / 2) + "\" y=\"" + coordinate(y1 + 34) +
         "\" text-anchor=\"middle\">" + HtmlEscape(xname) + "</text>";
  for (size_t i = 0; i < curves.size(); ++i) {
    const Curve& c = curves[i];
    if (!c.points.empty()) {
      svg += "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" + std::string(c.colour) +
             "\" points=\"";
      svg.reserve(svg.size() + 16 * c.points.size());
      for (const auto& [x, y] : c.points) {
        appendCoordinate(&svg, px(x));
        svg += ',';
        appendCoordinate(&svg, py(y));
        svg += ' ';
      }
      svg += "\"/>";
    }
    const double lx = x0 + 240.0 * static_cast<double>(i % 3);
    const double ly = kHeight + 16 + 22.0 * static_cast<double>(i / 3);
    svg += "<rect x=\"" + coordinate(lx) + "\" y=\"" + coordinate(ly - 10) +
           "\" width=\"14\" height=\"4\" fill=\"" + c.colour + "\"/>";
    svg += "<text x=\"" + coordinate(lx + 20) + "\" y=\"" + coordinate(ly - 4) + "\">" +
           HtmlEscape(c.label) + "</text>";
  }
  return svg + "</svg>\n";
}

std::string engineName(const stats::TournamentSummary& s, size_t i) {
  return i < s.engines.size() ? s.engines[i] : std::string("?");
}

// Engines by rating, best first; unrated ones last, in their order.
std::vector<size_t> standingsOrder(const stats::Ratings& ratings) {
  std::vector<size_t> order(ratings.engines.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const stats::EngineRating &x = ratings.engines[a], &y = ratings.engines[b];
    if (x.rated != y.rated) return x.rated;
    return x.rated && x.rating > y.rating;
  });
  return order;
}

// The intervals as bars on one Elo axis, a dot at each rating.
std::string ratingBars(const stats::TournamentSummary& s, const std::vector<size_t>& order) {
  const stats::Ratings& r = s.ratings;
  double lo = r.anchor.elo, hi = r.anchor.elo;
  for (const stats::EngineRating& e : r.engines) {
    if (!e.rated) continue;
    for (const double v : {e.low, e.high, e.rating}) {
      if (std::isfinite(v)) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
  }
  if (hi - lo < 20) {
    lo -= 10;
    hi += 10;
  }
  const double step = niceStep(hi - lo, 6);
  lo = std::floor(lo / step) * step;
  hi = std::ceil(hi / step) * step;
  constexpr double kWidth = 760, kLeft = 200, kRight = 16, kRow = 24;
  const double rows = static_cast<double>(order.size());
  const double height = 20 + kRow * rows + 24;
  auto px = [&](double v) {
    if (std::isnan(v)) v = lo;
    return kLeft + (kWidth - kLeft - kRight) * std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
  };
  std::string svg = "<svg class=\"chart\" role=\"img\" aria-label=\"ratings\" viewBox=\"0 0 " +
                    coordinate(kWidth) + " " + coordinate(height) +
                    "\">";
  const double bottom = 10 + kRow * rows;
  for (double v = lo, n = 0; v <= hi + step / 1e6 && n < 20; v += step, ++n) {
    const std::string x = coordinate(px(v));
    svg += "<line x1=\"" + x + "\" y1=\"6\" x2=\"" + x + "\" y2=\"" + coordinate(bottom) +
           "\" stroke=\"#ddd\"/>";
    svg += "<text x=\"" + x + "\" y=\"" + coordinate(bottom + 16) + "\" text-anchor=\"middle\">" +
           ratingText(v) + "</text>";
  }
  for (size_t row = 0; row < order.size(); ++row) {
    const stats::EngineRating& e = r.engines[order[row]];
    const double y = 20 + kRow * static_cast<double>(row);
    svg += "<text x=\"" + coordinate(kLeft - 8) + "\" y=\"" + coordinate(y + 4) +
           "\" text-anchor=\"end\">" + HtmlEscape(engineName(s, order[row])) + "</text>";
    if (!e.rated) continue;
    svg += "<line x1=\"" + coordinate(px(e.low)) + "\" y1=\"" + coordinate(y) + "\" x2=\"" +
           coordinate(std::max(px(e.high), px(e.low) + 1)) + "\" y2=\"" + coordinate(y) +
           "\" stroke=\"#1f77b4\" stroke-width=\"8\" stroke-opacity=\"0.45\"/>";
    svg += "<circle cx=\"" + coordinate(px(e.rating)) + "\" cy=\"" + coordinate(y) +
           "\" r=\"4\" fill=\"#1f77b4\"/>";
  }
  return svg + "</svg>\n";
}

std::string standings(const stats::TournamentSummary& s) {
  const stats::Ratings& r = s.ratings;
  const std::vector<size_t> order = standingsOrder(r);
  std::string html =
      "<h2>Standings</h2>\n<table id=\"standings\"><thead><tr><th>#</th><th>engine</th>"
      "<th>games</th><th>points</th><th>score</th><th>rating</th><th>95% interval</th>"
      "</tr></thead><tbody>\n";
  for (size_t row = 0; row < order.size(); ++row) {
    const size_t i = order[row];
    const stats::EngineRating& e = r.engines[i];
    html += "<tr data-engine=\"" + std::to_string(i) + "\"><td>" + std::to_string(row + 1) +
            "</td><td class=\"name\">" + HtmlEscape(engineName(s, i)) + "</td><td>" +
            std::to_string(e.games) + "</td><td>" + pointsText(e.points) + "</td><td>" +
            (e.games > 0 ? percentText(e.points / static_cast<double>(e.games)) : "-") +
            "</td><td class=\"rating\">" + ratingText(e.rating) + "</td><td class=\"interval\">" +
            (e.rated ? "[" + ratingText(e.low) + ", " + ratingText(e.high) + "]" : "-") +
            "</td></tr>\n";
  }
  html += "</tbody></table>\n";
  html += "<p class=\"note\">Anchor: " + HtmlEscape(engineName(s, r.anchor.engine)) + " at " +
          ratingText(r.anchor.elo) + ".";
  if (r.virtual_draws) html += " Note: " + HtmlEscape(stats::kVirtualDrawNote) + ".";
  html += "</p>\n";
  return html + ratingBars(s, order);
}

std::string crosstable(const stats::TournamentSummary& s) {
  const stats::Ratings& r = s.ratings;
  const size_t k = r.engines.size();
  std::string html = "<h2>Crosstable</h2>\n<table id=\"crosstable\"><thead><tr><th></th>";
  for (size_t j = 0; j < k; ++j) html += "<th>" + std::to_string(j + 1) + "</th>";
  html += "</tr></thead><tbody>\n";
  for (size_t i = 0; i < k; ++i) {
    html += "<tr><th class=\"name\">" + std::to_string(i + 1) + " " +
            HtmlEscape(engineName(s, i)) + "</th>";
    for (size_t j = 0; j < k; ++j) {
      if (i == j) {
        html += "<td class=\"diagonal\"></td>";
      } else if (r.games[i][j] == 0) {
        html += "<td></td>";
      } else {
        html += "<td>" + pointsText(r.points[i][j]) + "/" + std::to_string(r.games[i][j]) +
                "</td>";
      }
    }
    html += "</tr>\n";
  }
  return html + "</tbody></table>\n<p class=\"note\">Points of the row's engine against the "
                "column's, of the games they played.</p>\n";
}

std::string pairings(const stats::TournamentSummary& s) {
  std::string html =
      "<h2>Pairings</h2>\n<table id=\"pairings\"><thead><tr><th>pairing</th><th>games</th>"
      "<th>wins</th><th>draws</th><th>losses</th><th>score</th><th>Elo [95%]</th><th>LOS</th>"
      "<th>variance</th></tr></thead><tbody>\n";
  for (size_t p = 0; p < s.pairings.size(); ++p) {
    const stats::PairingSummary& ps = s.pairings[p];
    const stats::PairingStats& st = ps.stats;
    html += "<tr data-pairing=\"" + std::to_string(p) + "\"><td class=\"name\">" +
            HtmlEscape(engineName(s, ps.a)) + " vs " + HtmlEscape(engineName(s, ps.b)) +
            "</td><td>" + std::to_string(st.games) + "</td><td>" + std::to_string(st.counts.wins) +
            "</td><td>" + std::to_string(st.counts.draws) + "</td><td>" +
            std::to_string(st.counts.losses) + "</td><td>" +
            (st.games > 0 ? percentText(st.score) : "-") + "</td><td class=\"elo\">" +
            HtmlEscape(stats::EloEstimateText(st)) + "</td><td class=\"los\">" +
            stats::LosText(st.los) + "</td><td>" +
            (st.pentanomial ? std::to_string(st.pairs) + " pairs" : std::string("games")) +
            "</td></tr>\n";
  }
  return html + "</tbody></table>\n";
}

std::string sprt(const ReportInput& input) {
  if (!input.summary.sprt) return "";
  const stats::SprtSummary& t = *input.summary.sprt;
  const stats::SprtResult& r = t.result;
  std::string state = r.state == stats::SprtState::kH1   ? "H1 accepted"
                      : r.state == stats::SprtState::kH0 ? "H0 accepted"
                                                  : "continue";
  std::string html = "<h2>Sequential test</h2>\n<p id=\"sprt\">" +
                     HtmlEscape(stats::SprtSettingsText(t.settings)) + ", on " +
                     (r.pentanomial ? "game pairs" : "games") + ": LLR <b class=\"llr\">" +
                     format("%.3f", r.llr) + "</b> between <span class=\"bound\">" +
                     format("%.3f", r.lower) + "</span> and <span class=\"bound\">" +
                     format("%.3f", r.upper) + "</span> after " + std::to_string(r.samples) +
                     (r.pentanomial ? " pairs" : " games") + ": <b class=\"state\">" + state +
                     "</b></p>\n";
  std::vector<Curve> curves = {{"LLR", input.llr.Points(), kColours[0]}};
  double lo = r.lower, hi = r.upper;
  for (const auto& [x, y] : curves[0].points) {
    if (std::isfinite(y)) {
      lo = std::min(lo, y);
      hi = std::max(hi, y);
    }
  }
  const double pad = (hi - lo) * 0.05;
  const std::vector<Rule> rules = {{r.upper, format("%.2f", r.upper) + " H1", true},
                                   {0, "0", false},
                                   {r.lower, format("%.2f", r.lower) + " H0", true}};
  return html + lineChart("log-likelihood ratio", curves, lo - pad, hi + pad, rules,
                          r.pentanomial ? "pairs" : "games");
}

std::string scores(const ReportInput& input) {
  const stats::TournamentSummary& s = input.summary;
  std::vector<Curve> curves;
  for (size_t p = 0; p < s.pairings.size(); ++p) {
    Curve c;
    c.label = engineName(s, s.pairings[p].a) + " vs " + engineName(s, s.pairings[p].b);
    if (p < input.scores.size()) c.points = input.scores[p].Points();
    c.colour = kColours[p % (sizeof kColours / sizeof kColours[0])];
    curves.push_back(std::move(c));
  }
  if (curves.empty()) return "";
  const std::vector<Rule> rules = {
      {1, "100%", false}, {0.75, "75%", true}, {0.5, "50%", false}, {0.25, "25%", true},
      {0, "0%", false}};
  return "<h2>Score over games</h2>\n" +
         lineChart("score over games", curves, 0, 1, rules, "games of the pairing") +
         "<p class=\"note\">The first engine's score in each pairing.</p>\n";
}

std::string lastGames(const ReportInput& input) {
  const std::vector<ReportGame>& games = input.games;
  const size_t shown = std::min(games.size(), kReportGames);
  std::string html = "<h2>Last games</h2>\n";
  if (!input.results_file.empty()) {
    html += "<p>All games: " + link(input.results_file, input.results_file) + "</p>\n";
  }
  html +=
      "<table id=\"games\"><thead><tr><th>game</th><th>Black</th><th>White</th><th>result</th>"
      "<th>reason</th><th>moves</th><th>time per move</th><th>record</th></tr></thead><tbody>\n";
  html.reserve(html.size() + 200 * shown);
  for (size_t n = 0; n < shown; ++n) {
    const ReportGame& g = games[games.size() - 1 - n];
    html += "<tr><td>";
    html += std::to_string(g.game);
    html += "</td><td class=\"name\">";
    html += HtmlEscape(g.black);
    html += "</td><td class=\"name\">";
    html += HtmlEscape(g.white);
    html += "</td><td>";
    html += HtmlEscape(g.result);
    html += "</td><td>";
    html += HtmlEscape(g.reason);
    html += "</td><td>";
    html += std::to_string(g.moves);
    html += "</td><td>";
    if (g.seconds_per_move > 0 && std::isfinite(g.seconds_per_move)) {
      html += format("%.3f s", g.seconds_per_move);
    } else {
      html += '-';
    }
    html += "</td><td>";
    html += g.record.empty() ? std::string("-") : link(g.record, "record");
    html += "</td></tr>\n";
  }
  return html + "</tbody></table>\n";
}

constexpr const char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222;max-width:64em}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em}"
    "table{border-collapse:collapse;margin:0.5em 0}"
    "th,td{border:1px solid #ccc;padding:0.2em 0.6em;text-align:right;white-space:nowrap}"
    "th{background:#f2f2f2}td.name,th.name{text-align:left}"
    "td.diagonal{background:#eee}.note{color:#555;font-size:0.9em}"
    "svg.chart{display:block;width:100%;max-width:760px;font-size:12px}"
    "svg text{fill:#333}";

}  // namespace

std::string HtmlEscape(std::string_view text) {
  // Most texts are plain ASCII with nothing to escape.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  });
  if (plain) return std::string(text);
  std::string out;
  out.reserve(text.size());
  textutil::ForEachRune(text, [&](const textutil::Rune& rune, size_t offset) {
    const char32_t c = rune.code;
    if (!rune.valid || (c < 0x20 && c != '\t' && c != '\n') || (c >= 0x7F && c < 0xA0)) {
      textutil::AppendRune(&out, textutil::kReplacementChar);
      return;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.append(text.substr(offset, rune.size));
    }
  });
  return out;
}

std::string ReportHtml(const ReportInput& input) {
  const stats::TournamentSummary& s = input.summary;
  int64_t games = 0;
  for (const stats::PairingSummary& p : s.pairings) games += p.stats.games;
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">";
  // While the match runs the page reloads itself from the file, which the
  // match rewrites every few seconds.
  if (!input.finished) html += "<meta http-equiv=\"refresh\" content=\"10\">";
  html += "<title>" + HtmlEscape(input.title) + "</title><style>" + kStyle +
          "</style></head>\n<body>\n<h1>" + HtmlEscape(input.title) + "</h1>\n";
  html += "<p id=\"status\">" + std::string(input.finished ? "Finished" : "In progress") + ": " +
          std::to_string(games) + " games with a result, " +
          std::to_string(s.engines.size()) + " engines";
  if (!input.updated.empty()) html += ", as of " + HtmlEscape(input.updated);
  html += ".</p>\n";
  html += standings(s);
  html += crosstable(s);
  html += pairings(s);
  html += sprt(input);
  html += scores(input);
  html += lastGames(input);
  html += "</body></html>\n";
  return html;
}

Error WriteReport(const std::string& path, std::string_view html) {
  // No fsync: the page is rewritten every few seconds.
  if (Error written = botwire::ReplaceFile(path, html); !written.ok()) {
    return Error::Failure(written.code(), "write " + path + ": " + written.text());
  }
  return Error();
}

}  // namespace botwire::match::report
