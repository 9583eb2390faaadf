#include "botwire/regress/html_report.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>

#include "base/errno_text.h"
#include "base/file_replace.h"
#include "botwire/regress/summary_text.h"

namespace botwire::regress {
namespace {

std::string Html(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, count
      // as below 0x20 and be replaced. With it they pass unchanged.
      default:
        // Control characters would make the page invalid; tabs and line
        // feeds stay.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
          out += "&#xFFFD;";
        } else {
          out += c;
        }
    }
  }
  return out;
}

// FilePage uses OutcomeName's text as the class of the outcome cell, so these selectors must match
// those names or the colour is lost.
constexpr const char* kStyle =
    "<style>body{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse}"
    "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left;vertical-align:top}"
    "pre{margin:0;white-space:pre-wrap}.pass,.fail,.ignored{color:#060}"
    ".unexpected-fail,.unexpected-pass,.error,.timeout,.not-run{color:#b00;font-weight:bold}"
    ".board{display:block;margin:4px 0}</style>";

std::string Head(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
         Html(title) + "</title>" + kStyle + "</head><body>\n<h1>" + Html(title) + "</h1>\n";
}

botwire::Error CannotWrite(const std::string& path, const botwire::Error& err) {
  return botwire::Error::Failure(err.code(), "cannot write " + path + ": " + err.text());
}

botwire::Error WritePage(const std::string& path, const std::string& text) {
  const botwire::Error err = botwire::ReplaceFile(path, text);
  if (err.ok()) return err;
  return CannotWrite(path, err);
}

// The report's directory as lstat found it (`mode`): a directory, and no
// link to one, so that no page is written where a link points.
botwire::Error DirectoryInPlace(const std::string& dir, mode_t mode) {
  if (S_ISDIR(mode)) return botwire::Error();
  if (S_ISREG(mode)) {
    return CannotWrite(dir, botwire::Error::Failure(botwire::ErrorCode::kRefused,
                                                    "not a directory"));
  }
  return CannotWrite(dir, botwire::CheckOutputMode(mode));
}

}  // namespace

// Keeps the last path component and puts the position before it: index 0 with "games/a b.tst"
// gives "001-a_b.tst.html". The number keeps files of the same name in different directories
// apart.
std::string FilePageName(size_t index, const std::string& path) {
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  // Only plain characters in a file name of ours.
  for (char& c : base) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!plain) c = '_';
  }
  char number[16];
  std::snprintf(number, sizeof number, "%03zu-", index + 1);
  return number + base + ".html";
}

std::string IndexPage(const std::vector<FileResult>& files) {
  std::string page = Head("Regression results");
  // The 0 is only a filler argument: everything from the last comma of the total line on is cut.
  page += "<p>" + Html(TotalLine(files, 0).substr(0, TotalLine(files, 0).rfind(','))) + "</p>\n";
  page += "<table><tr><th>file</th><th>result</th></tr>\n";
  for (size_t i = 0; i < files.size(); ++i) {
    std::string line = FileLine(files[i]);
    // The path has its own column, so the row keeps only what follows the first ": ", less the
    // final character. This depends on FileLine's layout; a change there must be carried over
    // here.
    line = line.substr(line.find(": ") + 2);
    line.pop_back();
    page += "<tr><td><a href=\"" + Html(FilePageName(i, files[i].path)) + "\">" +
            Html(files[i].path) + "</a></td><td>" + Html(line) + "</td></tr>\n";
  }
  return page + "</table>\n</body></html>\n";
}

std::string FilePage(const FileResult& file) {
  std::string page = Head(file.path);
  std::string line = FileLine(file);
  page += "<p>" + Html(line.substr(0, line.size() - 1)) + "</p>\n";
  if (!file.start_error.empty()) page += "<p class=\"error\">" + Html(file.start_error) + "</p>\n";
  for (const std::string& note : file.notes) page += "<p>" + Html(note) + "</p>\n";
  page +=
      "<table><tr><th>test</th><th>command</th><th>expected</th><th>answer</th>"
      "<th>outcome</th><th>seconds</th></tr>\n";
  for (const TestResult& t : file.tests) {
    const std::string outcome(OutcomeName(t.outcome));
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", t.seconds);
    // The id, such as "t101", lets a link ending in "#t101" go straight to a test.
    page += "<tr id=\"t" + std::to_string(t.number) + "\"><td>" + std::to_string(t.number) +
            "</td><td>" + Html(t.command) + "</td><td>" + Html(t.expectation) + "</td><td><pre>" +
            Html(t.answer) + "</pre></td><td class=\"" + outcome + "\">" + outcome;
    if (!t.detail.empty()) page += "<br>" + Html(t.detail);
    // position_svg goes in unescaped because it is markup, so whatever fills it must already be
    // valid inline SVG.
    page += t.position_svg + "</td><td>" + seconds + "</td></tr>\n";
  }
  return page + "</table>\n<p><a href=\"index.html\">all files</a></p>\n</body></html>\n";
}

botwire::Error CheckHtmlReport(const std::string& dir, const std::vector<std::string>& paths) {
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return botwire::Error();  // made at the end, with nothing in it
    return CannotWrite(dir, botwire::Error::Failure(botwire::ErrorCode::kIo,
                                                    botwire::ErrnoText(errno)));
  }
  if (botwire::Error in_place = DirectoryInPlace(dir, st.st_mode); !in_place.ok()) return in_place;
  std::vector<std::string> pages;
  for (size_t i = 0; i < paths.size(); ++i) pages.push_back(FilePageName(i, paths[i]));
  pages.push_back("index.html");
  for (const std::string& page : pages) {
    const std::string path = dir + "/" + page;
    if (botwire::Error target = botwire::CheckOutputTarget(path); !target.ok()) {
      return CannotWrite(path, target);
    }
  }
  return botwire::Error();
}

botwire::Error WriteHtmlReport(const std::string& dir, const std::vector<FileResult>& files) {
  if (mkdir(dir.c_str(), 0777) != 0) {
    if (errno != EEXIST) {
      return botwire::Error::Failure(botwire::ErrorCode::kIo,
                                     "cannot make " + dir + ": " + botwire::ErrnoText(errno));
    }
    // Whatever is there now is looked at again: the check before the run
    // is no promise about the end.
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
      return CannotWrite(dir, botwire::Error::Failure(botwire::ErrorCode::kIo,
                                                      botwire::ErrnoText(errno)));
    }
    if (botwire::Error in_place = DirectoryInPlace(dir, st.st_mode); !in_place.ok()) {
      return in_place;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    botwire::Error err = WritePage(dir + "/" + FilePageName(i, files[i].path), FilePage(files[i]));
    if (!err.ok()) return err;
  }
  return WritePage(dir + "/index.html", IndexPage(files));
}

}  // namespace botwire::regress
