/*
 * Drives GTPCommand against real processes of the test engine, whose answers, delays and failures
 * are scripted by its arguments. Tests get their exchange from the fixture, which starts an
 * engine, keeps its client and builds the exchange on it; they then send commands and compare the
 * returned error with the command, answer and standard-error text in the result. Some tests also
 * call the exchange's StdOut and StdErr directly, in the place of the link, to deliver lines at a
 * moment of their choosing. When a test ends, the clients are closed first and the link's tasks
 * are then waited for.
 */
#include "botwire/gtpcommand.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "botwire/gtpcommand/tasks.h"
#include "botwire/gtpcommand/test_support.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace botwire {
namespace {

using gtpcommand::CMDClient;
using gtpcommand::Result;
using gtpcommand::testing::Enc;
using gtpcommand::testing::kEngine;

// The "version" answer without the empty line that ends a GTP answer, so
// that no stray line of it can reach the first command of a test.
const std::string kQuietVersion = "raw:version=" + Enc("= 0.17\n");

class GTPCommandTest : public ::testing::Test {
 protected:
  // Closing comes before the wait. A count back at 1 means that no task of this test is left to
  // run into the next one.
  void TearDown() override {
    for (auto& c : clients_) c->Close();
    clients_.clear();
    gtpcommand::WaitLiveTasks(1);
  }

  // Starts an engine with args and returns an exchange on it, or null when there is no client. A
  // failed EXPECT does not stop the test, so callers check for null before they use the pointer.
  std::shared_ptr<GTPCommand> Exchange(std::vector<std::string> args) {
    std::shared_ptr<CMDClient> client;
    Error err = gtpcommand::NewCMDClient(kEngine, args, &client);
    EXPECT_TRUE(err.ok()) << err.text();
    if (!client) return nullptr;
    // Kept before the exchange is made, so that TearDown closes the client even if that step
    // fails.
    clients_.push_back(client);
    std::shared_ptr<GTPCommand> exchange;
    err = NewGTPCommand(client, &exchange);
    EXPECT_TRUE(err.ok()) << err.text();
    return exchange;
  }

  // In order of creation: back() is the client of the newest exchange.
  std::vector<std::shared_ptr<CMDClient>> clients_;
};

// The first mark, "=" or "?", decides, wherever it stands: "x ? = y" is a failure with the text "=
// y". The one character after the mark is dropped whatever it is, so "=Q16" reads as "16". A
// success is trimmed of blanks and its line end, while a failure keeps its line feed.
TEST_F(GTPCommandTest, AnswerParsing) {
  struct Case {
    std::string bytes;  // what the engine writes for the command
    std::string answer;
    bool ok;
    std::string error;
  } cases[] = {
      {"= Q16\n\n", "Q16", true, ""},
      {"=\n\n", "", true, ""},
      {"=Q16\n\n", "16", true, ""},
      {"= \t Q16 \r\n\n", "Q16", true, ""},
      {"thinking\n= Q16\n\n", "Q16", true, ""},
      {"info: x= Q16\n\n", "Q16", true, ""},
      {"= Q16 = R4\n", "Q16 = R4", true, ""},
      {"= 天元\n\n", "天元", true, ""},
      // Bytes outside UTF-8: "." still takes them, and each reads as U+FFFD.
      {"= \xff\xfeQ16\n\n", "\xef\xbf\xbd\xef\xbf\xbdQ16", true, ""},
      {"=\xffQ16\n", "Q16", true, ""},
      {"? illegal move\n\n", "", false, "illegal move\n"},
      {"?\n\n", "", false, ""},
      {"? \xff\n", "", false, "\xef\xbf\xbd\n"},
      {"x ? = y\n", "", false, "= y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    auto g = Exchange({"raw:x=" + Enc(c.bytes)});
    ASSERT_NE(g, nullptr);
    Result r;
    Error err = g->SendCMD("x", &r);
    EXPECT_EQ(err.ok(), c.ok);
    EXPECT_EQ(err.text(), c.error);
    EXPECT_EQ(r.Command, "x");
    EXPECT_EQ(r.Result, c.answer);
    // Each case has an engine of its own; closing it here keeps them from piling up until
    // TearDown.
    clients_.back()->Close();
  }
}

// The exit line has no line feed, so it shows the rule for the last
// character of a match: it is kept raw, even when it is no UTF-8.
TEST_F(GTPCommandTest, LastCharacterOfTheMatchStaysRaw) {
  // In "= \xff\xff" the first bad byte becomes U+FFFD and the last stays as it is. In "=\xff" the
  // byte is the character dropped after the mark, so the answer is empty.
  struct Case {
    std::string line;
    std::string answer;
    std::string error;
  } cases[] = {
      {"= Q\xff", "Q\xff", ""},
      {"= \xff\xff", "\xef\xbf\xbd\xff", ""},
      {"=\xff", "", ""},
      {"? x\xff", "", "x\xff"},
  };
  auto g = Exchange({"raw:hold="});  // "hold" gets no answer at all
  ASSERT_NE(g, nullptr);
  for (const Case& c : cases) {
    ASSERT_TRUE(g->Start("hold").ok());
    // Handed over between Start and Result as the link would do it. The engine stays silent on
    // "hold", so this line is the only one that can end the command.
    g->StdOut(c.line);
    Result r;
    Error err = g->Result("hold", &r);
    EXPECT_EQ(r.Result, c.answer);
    EXPECT_EQ(err.text(), c.error);
  }
}

TEST_F(GTPCommandTest, GenMoveCollectsTheAnalysis) {
  auto g = Exchange({kQuietVersion, "analysis=old", "lines=3", "pause=50", "moves=D4,pass"});
  ASSERT_NE(g, nullptr);
  Result r;
  Error err = g->GenMove("b", &r);
  ASSERT_TRUE(err.ok()) << err.text();
  EXPECT_EQ(r.Command, "genmove B");
  EXPECT_EQ(r.Result, "D4");
  EXPECT_EQ(r.ErrOut,
            " Q16 ->    1234 (V: 52.50%) (N: 12.25%) PV: Q16 D4 Q3 R5\n"
            "  D4 ->    1224 (V: 52.50%) (N: 12.25%) PV: D4 F5 Q3 R5\n"
            "  F5 ->    1214 (V: 52.50%) (N: 12.25%) PV: F5 O4 Q3 R5\n");
  const std::string first = r.ErrOut;
  err = g->GenMove("w", &r);
  EXPECT_EQ(r.Result, "pass");
  // Equal to the first text, not appended to it: the collected standard error starts afresh with
  // each command. Carried over, it would hold six lines here.
  EXPECT_EQ(r.ErrOut, first);
}

TEST_F(GTPCommandTest, LinesAfterTheAnswerAreDropped) {
  auto g = Exchange({kQuietVersion, "analysis=" + Enc("mine\n"), "pause=50"});
  ASSERT_NE(g, nullptr);
  Result r;
  ASSERT_TRUE(g->GenMove("b", &r).ok());
  // Lines that reach the exchange after the answer, before the next Start.
  g->StdErr("late analysis\n");
  g->StdOut("= late answer\n");
  g->StdOut("? late failure\n");
  // Copied after the late lines, so the checks show that they did not change a result already
  // returned.
  Result first = r;
  EXPECT_EQ(first.ErrOut, "mine\n");
  EXPECT_EQ(first.Result, "Q16");
  ASSERT_TRUE(g->GenMove("w", &r).ok());
  EXPECT_EQ(r.Result, "Q16");
  EXPECT_EQ(r.ErrOut, "mine\n");
}

TEST_F(GTPCommandTest, CommandsAreBuiltAsSent) {
  gtpcommand::testing::TempDir dir;
  const std::string log = dir.File("received");
  auto g = Exchange({"log=" + Enc(log), "analysis=none", "pause=0"});
  ASSERT_NE(g, nullptr);
  Result r;
  EXPECT_TRUE(g->GenMove("b", &r).ok());
  EXPECT_EQ(r.Command, "genmove B");
  EXPECT_TRUE(g->Move("w", "Q16", &r).ok());
  EXPECT_EQ(r.Command, "play W Q16");
  // The colour is put in upper case beyond ASCII too, while the vertex goes out as given.
  EXPECT_TRUE(g->Move("é", "q16", &r).ok());
  EXPECT_EQ(r.Command, "play É q16");
  EXPECT_TRUE(g->ClearBoard(&r).ok());
  EXPECT_EQ(r.Command, "clear_board");
  EXPECT_TRUE(g->SendCMD("komi 6.5", &r).ok());
  clients_.back()->Close();
  // The log is read only after the link's tasks have ended.
  gtpcommand::WaitLiveTasks(1);
  // The leading "version" is not sent by the test: the exchange asks for it by itself, before the
  // first command.
  EXPECT_EQ(gtpcommand::testing::ReadFile(log),
            "version\ngenmove B\nplay W Q16\nplay É q16\nclear_board\nkomi 6.5\n");
}

TEST_F(GTPCommandTest, CommandWithALineFeedIsRefused) {
  // Makes a leak visible: had the second line of the refused text been sent, its failure could be
  // taken for the answer to "name".
  auto g = Exchange({kQuietVersion, "fail=clear_board"});
  ASSERT_NE(g, nullptr);
  Result r;
  Error err = g->SendCMD("play B Q16\nclear_board", &r);
  EXPECT_EQ(err.text(), "command holds a line feed");
  EXPECT_EQ(r.Command, "play B Q16\nclear_board");
  EXPECT_EQ(r.Result, "");
  EXPECT_EQ(r.ErrOut, "");
  // Nothing reached the engine: the next answer is this command's own.
  err = g->SendCMD("name", &r);
  EXPECT_TRUE(err.ok()) << err.text();
}

TEST_F(GTPCommandTest, EngineFailureEndsThePendingCommand) {
  struct Case {
    std::string arg;
    std::string error;
  } cases[] = {
      {"exit=genmove:1:1", "exit status 1"},
      {"kill=genmove:1:KILL", "signal: killed"},
      // No answer can come: the process lives on without its output.
      {"closeout=genmove:1", "standard output ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    auto g = Exchange({kQuietVersion, c.arg, "analysis=" + Enc("a1\na2\n"), "pause=50"});
    ASSERT_NE(g, nullptr);
    Result r;
    Error err = g->GenMove("b", &r);
    EXPECT_FALSE(err.ok());
    EXPECT_EQ(err.text(), c.error);
    // Standard error written before the engine failed is still returned with the error.
    EXPECT_EQ(r.ErrOut, "a1\na2\n");
    EXPECT_EQ(r.Result, "");
    // The engine is gone, or mute: the next command fails at once, with
    // the same text, instead of waiting.
    err = g->ClearBoard(&r);
    EXPECT_EQ(err.text(), c.error);
  }
}

// Text that is not wholly a number ("0.16.1"), a value too large for a double (1e999), an empty
// answer and a failed command all give 0.
TEST_F(GTPCommandTest, Version) {
  struct Case {
    std::string arg;
    double version;
  } cases[] = {
      {"version=0.17", 0.17},
      {"version=-2.5e1", -25},
      {"version=0.16.1", 0},
      {"version=next", 0},
      {"version=1e999", 0},
      {"version=", 0},
      {"fail=version", 0},
      {"raw:version=" + Enc("=  1.5 \r\n"), 1.5},
  };
  for (const Case& c : cases) {
    auto g = Exchange({c.arg});
    ASSERT_NE(g, nullptr);
    // Exact comparison works because the parsed text and the literal round to the same double.
    EXPECT_EQ(g->Version(), c.version) << c.arg;
    clients_.back()->Close();
  }
}

// The engine may be gone before "version" is answered. Making the exchange must still succeed, and
// Version must return 0 instead of waiting.
TEST_F(GTPCommandTest, VersionOfAnEngineThatEndsAtOnce) {
  auto g = Exchange({"exit=start:0:2"});
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Version(), 0);
}

// Standard output is redirected to a file for the duration of a test.
class StdoutCapture {
 public:
  explicit StdoutCapture(const std::string& path) {
    // Text still in the buffer would otherwise be written to the file later.
    fflush(stdout);
    saved_ = dup(1);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(fd, 1);
    close(fd);
  }
  // A copy would restore and close the same saved descriptor a second time.
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() {
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

TEST_F(GTPCommandTest, TrafficLog) {
  gtpcommand::testing::TempDir dir;
  const std::string out = dir.File("stdout");
  {
    StdoutCapture capture(out);
    auto g = Exchange({kQuietVersion, "raw:clear_board=" + Enc("= \n")});
    ASSERT_NE(g, nullptr);
    g->ShowLog();
    Result r;
    // A text the link would refuse is not shown as sent either.
    Error refused = g->SendCMD("komi 6.5\nclear_board", &r);
    EXPECT_EQ(refused.text(), "command holds a line feed");
    EXPECT_EQ(r.Command, "komi 6.5\nclear_board");
    EXPECT_TRUE(g->ClearBoard(&r).ok());
    clients_.back()->Close();
    // Waits inside the scope, so that no reader task prints after descriptor 1 has been put back.
    gtpcommand::WaitLiveTasks(1);
  }
  const std::string label_send = std::string(green) + "send:" + std::string(reset);
  const std::string label_receive = std::string(green) + "receive:" + std::string(reset);
  // The received line keeps its own line feed and the log adds another, hence two after "= ".
  EXPECT_EQ(gtpcommand::testing::ReadFile(out),
            label_send + "clear_board\n" + label_receive + "= \n\n");
  EXPECT_EQ(green, "\x1b[97;42m");
  EXPECT_EQ(reset, "\x1b[0m");
}

TEST(FormatResultTest, RawTextsInBraces) {
  EXPECT_EQ(gtpcommand::FormatResult({"genmove B", "Q16", "a\nb\n"}), "{genmove B Q16 a\nb\n}");
  // Both separating spaces stay even when the three texts are empty.
  EXPECT_EQ(gtpcommand::FormatResult({}), "{  }");
}

}  // namespace
}  // namespace botwire
