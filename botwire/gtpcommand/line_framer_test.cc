#include "botwire/gtpcommand/line_framer.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace botwire::gtpcommand {
namespace {

using ::testing::ElementsAreArray;
using LastLine = LineFramer::LastLine;

// Notes every call: "line:TEXT" for a view into the piece, "gathered:TEXT"
// for a line handed over with its buffer, "cut", "dropped:N".
class Notes : public LineFramer::Sink {
 public:
  bool Line(std::string_view line) override {
    log.push_back("line:" + std::string(line));
    return true;
  }
  bool GatheredLine(std::string&& line) override {
    log.push_back("gathered:" + line);
    return true;
  }
  bool Cut() override {
    log.push_back("cut");
    return true;
  }
  bool Dropped(size_t bytes) override {
    log.push_back("dropped:" + std::to_string(bytes));
    return true;
  }
  std::vector<std::string> log;
};

TEST(LineFramerTest, PiecesBecomeLines) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    size_t max_line;
    LastLine last_line;
    std::vector<std::string> log;  // after the pieces and End
  } cases[] = {
      {"whole lines in one piece", {"one\ntwo\n"}, 0, LastLine::kHand,
       {"line:one\n", "line:two\n"}},
      {"a line split across reads", {"ab", "c\nd", "e\n"}, 0, LastLine::kHand,
       {"gathered:abc\n", "gathered:de\n"}},
      {"an empty line", {"\n", "x\n\n"}, 0, LastLine::kHand, {"line:\n", "line:x\n", "line:\n"}},
      {"CR LF is kept as it is", {"a\r\nb\r", "\n"}, 0, LastLine::kHand,
       {"line:a\r\n", "gathered:b\r\n"}},
      {"a line of exactly max_line", {"1234\n"}, 4, LastLine::kHand, {"line:1234\n"}},
      {"a line over max_line in one piece", {"123456\nok\n"}, 4, LastLine::kHand,
       {"gathered:1234\n", "cut", "dropped:2", "line:ok\n"}},
      {"the CR counts towards max_line", {"1234\r\n"}, 4, LastLine::kHand,
       {"gathered:1234\n", "cut", "dropped:1"}},
      // The rest is told piece by piece, as it is read.
      {"a line over max_line across reads, its rest dropped",
       {"12", "34", "5", "67", "89\nok\n"}, 4, LastLine::kHand,
       {"gathered:1234\n", "cut", "dropped:1", "dropped:2", "dropped:2", "line:ok\n"}},
      {"a cut met where the line feed is", {"12", "345\nok"}, 4, LastLine::kHand,
       {"gathered:1234\n", "cut", "dropped:1", "gathered:ok"}},
      {"the last line handed over at the end", {"a\nre", "st"}, 0, LastLine::kHand,
       {"line:a\n", "gathered:rest"}},
      {"the last line dropped at the end", {"a\nre", "st"}, 0, LastLine::kDrop, {"line:a\n"}},
      {"a cut last line is not handed again", {"ok\n123456"}, 4, LastLine::kHand,
       {"line:ok\n", "gathered:1234\n", "cut", "dropped:2"}},
      {"an empty stream", {}, 4, LastLine::kHand, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineFramer framer(c.max_line, c.last_line);
    Notes notes;
    for (const std::string& piece : c.pieces) ASSERT_TRUE(framer.Feed(piece, &notes));
    ASSERT_TRUE(framer.End(&notes));
    EXPECT_THAT(notes.log, ElementsAreArray(c.log));
    // The framer is empty after End.
    notes.log.clear();
    ASSERT_TRUE(framer.End(&notes));
    EXPECT_TRUE(notes.log.empty());
  }
}

// A sink whose owner goes with the framer in the middle of a piece: Feed
// stops at once and never touches the framer again (AddressSanitizer
// watches that), whichever call it was.
TEST(LineFramerTest, ASinkThatStopsEndsTheFeedAtOnce) {
  class Destroying : public LineFramer::Sink {
   public:
    bool Line(std::string_view line) override { return Note("line:" + std::string(line)); }
    bool GatheredLine(std::string&& line) override { return Note("gathered:" + line); }
    bool Cut() override { return Note("cut"); }
    bool Dropped(size_t bytes) override { return Note("dropped:" + std::to_string(bytes)); }
    std::unique_ptr<LineFramer> framer;
    size_t stop_at = 0;  // the call, counted from 1, that destroys the framer
    std::vector<std::string> log;

   private:
    bool Note(std::string entry) {
      log.push_back(std::move(entry));
      if (log.size() < stop_at) return true;
      framer.reset();
      return false;
    }
  };
  struct Case {
    std::string piece;
    size_t stop_at;
    std::vector<std::string> log;
  } cases[] = {
      {"a\nb\n", 1, {"line:a\n"}},
      {"123456\nok\n", 1, {"gathered:1234\n"}},
      {"123456\nok\n", 2, {"gathered:1234\n", "cut"}},
      {"123456\nok\n", 3, {"gathered:1234\n", "cut", "dropped:2"}},
      {"ok\n123456", 3, {"line:ok\n", "gathered:1234\n", "cut"}},
      {"ok\n123456", 4, {"line:ok\n", "gathered:1234\n", "cut", "dropped:2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    Destroying sink;
    sink.framer = std::make_unique<LineFramer>(4, LastLine::kHand);
    sink.stop_at = c.stop_at;
    EXPECT_FALSE(sink.framer->Feed(c.piece, &sink));
    EXPECT_EQ(sink.framer, nullptr);
    EXPECT_THAT(sink.log, ElementsAreArray(c.log));
  }
}

}  // namespace
}  // namespace botwire::gtpcommand
