// Splitting one of an engine's output streams into lines: the part of
// reading that both links (CMDClient, LoopClient) share.
//
// A LineFramer is fed the bytes of one stream as they are read, in pieces
// of any size, and hands each line, line feed included, to a Sink, in
// stream order. A line that lies whole in one piece is handed over as a
// view into that piece; a line gathered across pieces is handed over with
// its buffer (gathered in a ChunkedText, so a long line is held once).
//
// Long lines. With a max_line (not 0), a line longer than max_line bytes,
// its line feed not counted, is cut: its first max_line bytes and a line
// feed are handed over as a gathered line, Cut follows, and the rest of the
// engine's line is dropped up to and including its line feed, its size told
// by Dropped as the pieces bring it (so a reader can count what the engine
// wrote without holding it). The framer
// then holds at most max_line bytes of a line however long the line is. A
// line of exactly max_line bytes is not cut.
//
// The end of the stream. The bytes after the last line feed (an unfinished
// last line) are what the two links treat differently, so the framer is
// told which at construction (LastLine): End drops them, or hands them over
// as they are, without a line feed. Either way nothing of a line that was
// cut is handed over again.
//
// Stopping. Every Sink call returns whether to go on. A sink that returns
// false (its owner, and so the framer, may have been destroyed by the
// call) makes Feed or End return false at once, without touching the
// framer again.
//
// Not thread-safe: one reader at a time. Movable, not copyable.
#ifndef BOTWIRE_GTPCOMMAND_LINE_FRAMER_H_
#define BOTWIRE_GTPCOMMAND_LINE_FRAMER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "botwire/gtpcommand/chunked_text.h"

namespace botwire::gtpcommand {

class LineFramer {
 public:
  // What End does with an unfinished last line.
  enum class LastLine {
    kDrop,  // dropped: only lines that end in a line feed reach the sink
    kHand,  // handed over as it is, without a line feed
  };

  // Where the lines go. Each call returns true to go on, false to stop.
  class Sink {
   public:
    // A line that lies whole in the piece being fed; valid during the call.
    virtual bool Line(std::string_view line) = 0;
    // A line gathered across pieces, a cut line, or an unfinished last
    // line, with its buffer: the sink may keep it.
    virtual bool GatheredLine(std::string&& line) = 0;
    // The line just handed over was cut at max_line.
    virtual bool Cut() = 0;
    // `bytes` (more than 0) of the rest of the line last cut have been
    // dropped, its line feed not included: after its Cut, once per Feed
    // that holds some of the rest. By default nothing is done with them.
    virtual bool Dropped(size_t bytes) {
      (void)bytes;
      return true;
    }

   protected:
    ~Sink() = default;
  };

  // No limit, and the unfinished last line dropped.
  LineFramer() = default;
  // `max_line`: 0 for no limit.
  LineFramer(size_t max_line, LastLine last_line) : max_line_(max_line), last_line_(last_line) {}
  LineFramer(LineFramer&&) noexcept = default;
  LineFramer& operator=(LineFramer&&) noexcept = default;
  LineFramer(const LineFramer&) = delete;
  LineFramer& operator=(const LineFramer&) = delete;

  // Hands the lines that `bytes` completes (and cuts) to `sink`, in order,
  // and keeps the rest. False when a sink call returned false.
  bool Feed(std::string_view bytes, Sink* sink);

  // The stream has ended: the unfinished last line, if any, is dropped or
  // handed over (see LastLine), and the framer is empty. False when the
  // sink returned false.
  bool End(Sink* sink);

  // Whether feeding `bytes` may hand a line over: they hold a line feed, or
  // there is a limit (any piece may cut a line). Pure.
  bool MayHandLine(std::string_view bytes) const;

 private:
  // Hands over the gathered bytes and `head`, and a line feed, as a cut
  // line, then Cut.
  bool HandCut(std::string_view head, Sink* sink);

  size_t max_line_ = 0;
  LastLine last_line_ = LastLine::kDrop;
  ChunkedText partial_;  // bytes after the last line feed
  // The line under way went past max_line: it has been handed over cut,
  // and its bytes are dropped up to its line feed.
  bool dropping_ = false;
};

}  // namespace botwire::gtpcommand

#endif  // BOTWIRE_GTPCOMMAND_LINE_FRAMER_H_
