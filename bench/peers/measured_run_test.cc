#include "bench/peers/measured_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench::peers {
namespace {

TEST(GoalTest, BoundsAndText) {
  const struct {
    Goal goal;
    const char* text;
    double ratio;
    const char* met;
  } cases[] = {
      {Goal::AtMost(1.15), "<= 1.15", 1.15, "yes"},
      {Goal::AtMost(1.15), "<= 1.15", 1.151, "no"},
      {Goal::Below(1), "< 1", 1.0, "no"},
      {Goal::Below(1), "< 1", 0.999, "yes"},
      {Goal::AtLeast(0.5), ">= 0.5", 0.5, "yes"},
      {Goal::AtLeast(0.5), ">= 0.5", 0.49, "no"},
      {Goal::Within(1.8, 2.2), "1.8 to 2.2", 1.8, "yes"},
      {Goal::Within(1.8, 2.2), "1.8 to 2.2", 2.21, "no"},
      {Goal::Within(1.8, 2.2), "1.8 to 2.2", 1.79, "no"},
      {Goal::AtMost(0.01), "<= 0.01", 0.0003, "yes"},
      {Goal::AtMost(1.1).Shown("flat (<= 1.10)"), "flat (<= 1.10)", 1.2, "no"},
      {Goal::None(), "-", 1e9, "-"},
      {Goal::AtMost(2), "<= 2", NAN, "-"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.goal.text(), c.text);
    EXPECT_EQ(c.goal.Met(c.ratio), c.met) << c.text << " at " << c.ratio;
  }
}

TEST(InterleaveTest, AlternatesOrderAndStopsAtFailure) {
  std::string trace;
  auto side = [&trace](char name) {
    return [&trace, name] {
      trace.push_back(name);
      return true;
    };
  };
  EXPECT_TRUE(Interleave(4, {side('f'), side('v')}));
  EXPECT_EQ(trace, "fvvffvvf");

  trace.clear();
  EXPECT_TRUE(Interleave(2, {side('a'), side('b'), side('c')}));
  EXPECT_EQ(trace, "abccba");

  trace.clear();
  int calls = 0;
  auto fails_second_time = [&] {
    trace.push_back('x');
    return ++calls < 2;
  };
  EXPECT_FALSE(Interleave(5, {side('f'), fails_second_time}));
  EXPECT_EQ(trace, "fxx");  // round 1 starts with the failing side; nothing after it
}

// The rows go to descriptor 1: read them back through a pipe.
std::string CaptureRow(const std::function<void()>& print) {
  std::fflush(stdout);
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  const int saved = dup(1);
  dup2(fds[1], 1);
  close(fds[1]);
  print();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  close(fds[0]);
  return text;
}

TEST(PairedRowTest, MedianOfPairsNotOfSides) {
  // The load doubles both sides of the last pairs: the medians of the sides
  // alone would give 24 / 12 = 2, the pairs say 1.2 every time but once.
  const std::vector<double> floors = {10, 10, 12, 20, 20};
  const std::vector<double> values = {12, 12, 30, 24, 24};
  EXPECT_EQ(CaptureRow([&] { PrintPairedRow("f", floors, values, 1, "us", Goal::AtMost(1.3)); }),
            "@row\tf [1.20-2.50]\t24.0 us\t12.0 us\t1.200\t<= 1.3\tyes\n");
  // Pairs short of a side are left out, not matched with the wrong one.
  EXPECT_EQ(CaptureRow([&] {
              PrintPairedRow("g", {2, 4}, {1, 2, 100}, 0, "", Goal::AtLeast(0.5));
            }),
            "@row\tg [0.50-0.50]\t2\t3\t0.500\t>= 0.5\tyes\n");
  EXPECT_EQ(CaptureRow([&] {
              PrintRatioRow("h", "1 us", "5 s", {0.0002, 0.0003, 0.0004}, Goal::AtMost(0.01));
            }),
            "@row\th [0.0002-0.0004]\t1 us\t5 s\t0.000\t<= 0.01\tyes\n");
}

}  // namespace
}  // namespace bench::peers
