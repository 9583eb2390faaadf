// The HTML report of -report DIR: "index.html" with a line per file, and a
// page per file ("001-NAME.html", numbered in the order the files were
// given) with every test: its command, expectation, answer, outcome and
// time, and for each result that makes the run fail the drawing of the
// position the engine answered in (board_svg.h). The pages are
// self-contained (inline style and SVG, no script, nothing fetched) and
// every text from a file or an engine is escaped. Each page is written
// whole through base/file_replace.h: a reader sees the old page or the new
// one.
#ifndef BOTWIRE_REGRESS_HTML_REPORT_H_
#define BOTWIRE_REGRESS_HTML_REPORT_H_

#include <string>
#include <vector>

#include "base/error.h"
#include "botwire/regress/run_file.h"

namespace botwire::regress {

// The name of the page of the `index`-th file (from 0).
std::string FilePageName(size_t index, const std::string& path);

// The pages as texts: the index, and one page per file.
std::string IndexPage(const std::vector<FileResult>& files);
std::string FilePage(const FileResult& file);

// Whether the report of the .tst files `paths` (in the order given) may
// go into `dir`, before anything is written: `dir` must be missing or a
// directory (not a link to one), and each page's name there missing or a
// regular file (base/file_replace.h). Errors (kRefused, or kIo when a name
// cannot be looked at): "cannot write DIR: not a directory" (a file),
// "cannot write DIR: is a symbolic link" and the like, "cannot write
// DIR/PAGE: is a FIFO". Caller's flow.
botwire::Error CheckHtmlReport(const std::string& dir, const std::vector<std::string>& paths);

// Writes the pages into `dir`, making it when missing, and stops at the
// first failure: kIo "cannot make DIR: ERRNO TEXT", the refusals of
// CheckHtmlReport for `dir`, or the write's own code with "cannot write
// DIR/PAGE: TEXT". Caller's flow.
botwire::Error WriteHtmlReport(const std::string& dir, const std::vector<FileResult>& files);

}  // namespace botwire::regress

#endif  // BOTWIRE_REGRESS_HTML_REPORT_H_
