// The callbacks through which the engine process link (CMDClient) hands
// over what the engine writes: its lines, a cut line, the end of its
// output. The link holds its target weakly and calls nothing else on it.
#ifndef BOTWIRE_GTPCOMMAND_LINK_TARGET_H_
#define BOTWIRE_GTPCOMMAND_LINK_TARGET_H_

#include <string>
#include <string_view>

namespace botwire::gtpcommand {

class LinkTarget {
 public:
  virtual ~LinkTarget() = default;

  // One line from the engine's standard error, line feed included. Called
  // by the link's standard-error reader, concurrently with everything else:
  // implementations must be thread-safe.
  virtual void StdErr(std::string_view line) = 0;

  // One line from the engine's standard output, line feed included, or the
  // link's exit line ("? " and the exit description, no line feed). Called
  // by the standard-output reader and by the exit watcher, concurrently:
  // implementations must be thread-safe.
  virtual void StdOut(std::string_view line) = 0;

  // The same for a line that the link gathered across several reads (a
  // long line), handed over with its buffer: the target may keep the
  // string instead of copying it, so that a long line is held once. By
  // default the line goes to StdOut / StdErr.
  virtual void StdOutOwned(std::string&& line) { StdOut(line); }
  virtual void StdErrOwned(std::string&& line) { StdErr(line); }

  // The link cut the line it has just handed over on that stream (see
  // ClientOptions::max_line): the engine's line went on, and the rest of it
  // is dropped. Called by that stream's reader, right after the line. By
  // default nothing.
  virtual void LineCut(bool is_stdout) { (void)is_stdout; }

  // The engine's standard output has ended while the process lives on: no
  // answer can come any more. Called once, by the standard-output reader,
  // after its last line; never for an engine whose end is told by the exit
  // line. By default nothing.
  virtual void OutputEnded() {}
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_LINK_TARGET_H_
