#include "botwire/gtpcommand/event_loop.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace botwire::gtpcommand {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// How long a test waits for what should happen at once before it fails
// instead of hanging. Not a measure of speed.
constexpr std::chrono::seconds kPatience{30};

std::unique_ptr<EventLoop> NewLoop() {
  std::unique_ptr<EventLoop> loop;
  Error err = EventLoop::Create(&loop);
  EXPECT_TRUE(err.ok()) << err.text();
  return loop;
}

// Runs `loop` on this thread until Stop, or until kPatience has passed
// (then the test fails).
void RunBounded(EventLoop* loop) {
  bool timed_out = false;
  loop->AddTimer(Clock::now() + kPatience, [&] {
    timed_out = true;
    loop->Stop();
  });
  loop->Run();
  EXPECT_FALSE(timed_out) << "the loop did not stop by itself";
}

// A pipe whose ends close with it.
struct Pipe {
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void Fill(std::string_view bytes) const {
    EXPECT_EQ(write(write_end, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  int read_end = -1;
  int write_end = -1;
};

TEST(EventLoopTest, TimersRunInTimeOrderAndNeverEarly) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  // Offsets from one origin, in the order the timers are added; equal
  // times run in the order added. A time in the past runs too.
  struct Case {
    const char* name;
    microseconds offset;
  } cases[] = {
      {"c", microseconds(3000)}, {"a", microseconds(700)}, {"past", microseconds(-5000)},
      {"b1", microseconds(1500)}, {"b2", microseconds(1500)}, {"d", microseconds(3001)},
  };
  const Clock::time_point origin = Clock::now();
  struct Fired {
    std::string name;
    Clock::time_point asked, at;
  };
  std::vector<Fired> fired;
  constexpr size_t kCount = std::size(cases);
  for (const Case& c : cases) {
    const Clock::time_point asked = origin + c.offset;
    loop->AddTimer(asked, [&fired, &loop, asked, name = std::string(c.name)] {
      fired.push_back({name, asked, Clock::now()});
      if (fired.size() == kCount) loop->Stop();
    });
  }
  RunBounded(loop.get());
  std::vector<std::string> order;
  for (const Fired& f : fired) {
    order.push_back(f.name);
    EXPECT_GE(f.at, f.asked) << f.name << " ran early";
  }
  EXPECT_THAT(order, ElementsAre("past", "a", "b1", "b2", "c", "d"));
}

TEST(EventLoopTest, TimersAreNotRoundedToMilliseconds) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  // A chain of short timers; the least lateness of all of them shows the
  // precision (one of them rounded up to a millisecond would be late by
  // most of one, and all of them would be).
  const microseconds step(50);
  Clock::duration least = Clock::duration::max();
  int left = 20;
  std::function<void()> next = [&] {
    const Clock::time_point at = Clock::now() + step;
    loop->AddTimer(at, [&, at] {
      const Clock::time_point now = Clock::now();
      EXPECT_GE(now, at);
      least = std::min(least, now - at);
      if (--left == 0) {
        loop->Stop();
      } else {
        next();
      }
    });
  };
  next();
  RunBounded(loop.get());
  EXPECT_LT(least, microseconds(900));
}

TEST(EventLoopTest, CancelledTimersNeverRun) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  std::vector<std::string> ran;
  const Clock::time_point t = Clock::now() + milliseconds(2);
  EventLoop::TimerId early = 0, same_time = 0, later = 0;
  // The first cancels one due at the same moment and one due later; the
  // earliest is cancelled before the loop runs, so the timerfd fires for
  // nothing at its time.
  early = loop->AddTimer(t - milliseconds(1), [&] { ran.push_back("early"); });
  loop->AddTimer(t, [&] {
    ran.push_back("first");
    loop->CancelTimer(same_time);
    loop->CancelTimer(later);
    loop->CancelTimer(early);  // already cancelled: nothing
    loop->CancelTimer(0);
  });
  same_time = loop->AddTimer(t, [&] { ran.push_back("same time"); });
  later = loop->AddTimer(t + milliseconds(1), [&] { ran.push_back("later"); });
  EventLoop::TimerId last = loop->AddTimer(t + milliseconds(3), [&] {
    ran.push_back("last");
    loop->Stop();
  });
  loop->CancelTimer(early);
  RunBounded(loop.get());
  loop->CancelTimer(last);  // has run: nothing
  EXPECT_THAT(ran, ElementsAre("first", "last"));
}

TEST(EventLoopTest, PostsFromManyThreadsRunInTheirOrder) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  constexpr int kThreads = 8;
  constexpr int kPosts = 2000;
  // Touched on the loop thread only.
  std::vector<int> seen(kThreads, 0);
  int total = 0;
  bool in_order = true, on_loop = true;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        EXPECT_FALSE(loop->InLoopThread());
        EXPECT_TRUE(loop->Post([&, t, i] {
          in_order = in_order && seen[t] == i;
          on_loop = on_loop && loop->InLoopThread();
          seen[t] = i + 1;
          if (++total == kThreads * kPosts) loop->Stop();
        }));
      }
    });
  }
  RunBounded(loop.get());
  for (std::thread& p : posters) p.join();
  EXPECT_EQ(total, kThreads * kPosts);
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(on_loop);
  // Run has returned: a post is refused and its function dropped.
  bool ran = false;
  EXPECT_FALSE(loop->Post([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(EventLoopTest, PostFromTheLoopRunsBeforeTheLoopWaits) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  // Nothing else wakes the loop: each function posted from a callback must
  // run before it waits, or the chain stalls until the test's patience ends.
  std::vector<int> order;
  int depth = 0;
  std::function<void()> chain = [&] {
    order.push_back(depth);
    if (++depth == 100) {
      loop->Stop();
      return;
    }
    EXPECT_TRUE(loop->Post(chain));
  };
  // Posted before Run: it runs once Run starts, first.
  EXPECT_TRUE(loop->Post([&] {
    order.push_back(-1);
    loop->Post(chain);
  }));
  RunBounded(loop.get());
  ASSERT_EQ(order.size(), 101u);
  EXPECT_EQ(order.front(), -1);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// Run returns right after the callback that calls Stop: the rest of its
// batch of events, and the rest of the posted functions, do not run.
TEST(EventLoopTest, StopEndsRunAfterTheCallbackInProgress) {
  {
    std::unique_ptr<EventLoop> loop = NewLoop();
    ASSERT_TRUE(loop);
    Pipe a, b;
    a.Fill("x");
    b.Fill("y");
    int calls = 0;
    for (const Pipe* p : {&a, &b}) {
      ASSERT_TRUE(loop->Watch(p->read_end, EPOLLIN, [&](uint32_t) {
        ++calls;
        loop->Stop();
      }).ok());
    }
    RunBounded(loop.get());
    EXPECT_EQ(calls, 1);
  }
  {
    std::unique_ptr<EventLoop> loop = NewLoop();
    ASSERT_TRUE(loop);
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i) {
      loop->Post([&, i] {
        ran.push_back(i);
        if (i == 1) loop->Stop();
      });
    }
    RunBounded(loop.get());
    EXPECT_THAT(ran, ElementsAre(0, 1));
  }
}

TEST(EventLoopTest, StopFromAnotherThreadEndsAWaitingRun) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  std::thread runner([&] { loop->Run(); });
  // The loop tells when it runs; then it waits with nothing to do, until
  // Stop wakes it.
  ASSERT_TRUE(loop->Post([&] {
    std::lock_guard<std::mutex> lock(mu);
    started = true;
    cv.notify_all();
  }));
  {
    std::unique_lock<std::mutex> lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, kPatience, [&] { return started; }));
  }
  loop->Stop();
  runner.join();
  EXPECT_FALSE(loop->Post([] {}));
}

TEST(EventLoopTest, UnwatchInsideABatchSilencesTheOther) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  // Both pipes are readable before the loop waits, so both events come in
  // one batch; whichever runs first unwatches and closes the other, and a
  // new pipe that may take the closed number is watched in its place.
  auto a = std::make_unique<Pipe>();
  auto b = std::make_unique<Pipe>();
  a->Fill("x");
  b->Fill("y");
  std::vector<std::string> calls;
  std::unique_ptr<Pipe> replacement;
  const auto first = [&](std::unique_ptr<Pipe>* self, std::unique_ptr<Pipe>* other,
                         const char* name) {
    calls.push_back(name);
    loop->Unwatch((*other)->read_end);
    other->reset();
    replacement = std::make_unique<Pipe>();
    Error err = loop->Watch(replacement->read_end, EPOLLIN, [&](uint32_t) {
      // Called for its own bytes, not for the closed pipe's event.
      char byte = 0;
      EXPECT_EQ(read(replacement->read_end, &byte, 1), 1);
      calls.push_back(std::string("replacement ") + byte);
      loop->Unwatch(replacement->read_end);
      loop->Stop();
    });
    EXPECT_TRUE(err.ok()) << err.text();
    // It becomes readable only after this batch.
    loop->AddTimer(Clock::now(), [&] { replacement->Fill("z"); });
    loop->Unwatch((*self)->read_end);
  };
  ASSERT_TRUE(loop->Watch(a->read_end, EPOLLIN, [&](uint32_t) { first(&a, &b, "a"); }).ok());
  ASSERT_TRUE(loop->Watch(b->read_end, EPOLLIN, [&](uint32_t) { first(&b, &a, "b"); }).ok());
  RunBounded(loop.get());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_THAT(calls[0], ::testing::AnyOf("a", "b"));
  EXPECT_EQ(calls[1], "replacement z");
}

TEST(EventLoopTest, UnwatchInsideItsOwnCallbackKeepsTheCallbackAlive) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  Pipe p;
  p.Fill("x");
  std::string seen;
  // The callback owns a text it reads after unwatching itself: the watch
  // must not destroy the callback under its own call.
  const std::string text(1000, 'q');
  ASSERT_TRUE(loop->Watch(p.read_end, EPOLLIN, [&, text](uint32_t events) {
    EXPECT_TRUE(events & EPOLLIN);
    loop->Unwatch(p.read_end);
    seen = text;
    loop->Stop();
  }).ok());
  RunBounded(loop.get());
  EXPECT_EQ(seen, text);
}

TEST(EventLoopTest, WatchErrors) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  Pipe p;
  ASSERT_TRUE(loop->Watch(p.read_end, EPOLLIN, [](uint32_t) {}).ok());
  struct Case {
    const char* what;
    Error err;
    const char* text;
  } cases[] = {
      {"watched twice", loop->Watch(p.read_end, EPOLLIN, [](uint32_t) {}),
       "epoll_ctl: file exists"},
      {"modify of an unwatched fd", loop->Modify(p.write_end, EPOLLOUT),
       "epoll_ctl: no such file or directory"},
      {"a closed number", loop->Watch(1000000, EPOLLIN, [](uint32_t) {}),
       "epoll_ctl: bad file descriptor"},
      {"modify of a watched fd", loop->Modify(p.read_end, EPOLLIN | EPOLLRDHUP), nullptr},
  };
  for (const Case& c : cases) {
    if (c.text == nullptr) {
      EXPECT_TRUE(c.err.ok()) << c.what << ": " << c.err.text();
    } else {
      EXPECT_EQ(c.err.ok() ? "ok" : c.err.text(), c.text) << c.what;
    }
  }
  loop->Unwatch(p.read_end);
  loop->Unwatch(p.read_end);  // not watched any more: nothing
}

TEST(EventLoopTest, ModifyChangesWhatIsReported) {
  std::unique_ptr<EventLoop> loop = NewLoop();
  ASSERT_TRUE(loop);
  Pipe p;
  // A write end is writable at once; watched for nothing first, then for
  // EPOLLOUT from a timer: only then does its callback run.
  bool modified = false;
  ASSERT_TRUE(loop->Watch(p.write_end, 0, [&](uint32_t events) {
    EXPECT_TRUE(modified);
    EXPECT_TRUE(events & EPOLLOUT);
    loop->Unwatch(p.write_end);
    loop->Stop();
  }).ok());
  loop->AddTimer(Clock::now() + milliseconds(1), [&] {
    modified = true;
    EXPECT_TRUE(loop->Modify(p.write_end, EPOLLOUT).ok());
  });
  RunBounded(loop.get());
  EXPECT_TRUE(modified);
}

// What a dropped callback owns may call the loop from its destructor, as
// an engine client does (it unwatches its pipes and cancels its timer).
class CallsTheLoopWhenDestroyed {
 public:
  CallsTheLoopWhenDestroyed(EventLoop* loop, int fd, int* destroyed)
      : loop_(loop), fd_(fd), destroyed_(destroyed) {}
  ~CallsTheLoopWhenDestroyed() {
    ++*destroyed_;
    loop_->Unwatch(fd_);
    loop_->CancelTimer(timer_);
    EXPECT_FALSE(loop_->Post([] {}));
  }
  EventLoop::TimerId timer_ = 0;

 private:
  EventLoop* loop_;
  int fd_;
  int* destroyed_;
};

TEST(EventLoopTest, DestroyedLoopDropsWhatIsQueued) {
  // Functions, timers and watches still held are destroyed, not run.
  Pipe p;
  int destroyed = 0, ran = 0;
  {
    std::unique_ptr<EventLoop> loop = NewLoop();
    ASSERT_TRUE(loop);
    std::vector<std::shared_ptr<CallsTheLoopWhenDestroyed>> owners;
    for (int i = 0; i < 3; ++i) {
      owners.push_back(std::make_shared<CallsTheLoopWhenDestroyed>(loop.get(), p.read_end,
                                                                   &destroyed));
    }
    for (int i = 0; i < 100; ++i) {
      loop->Post([o = owners[0], &ran] { ++ran; });
      owners[1]->timer_ = loop->AddTimer(Clock::now() + milliseconds(i), [o = owners[1], &ran] {
        ++ran;
      });
    }
    ASSERT_TRUE(loop->Watch(p.read_end, EPOLLIN, [o = owners[2], &ran](uint32_t) { ++ran; }).ok());
    owners.clear();
  }
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(ran, 0);
}

TEST(LoopThreadsTest, EachLoopRunsOnAThreadOfItsOwn) {
  std::unique_ptr<LoopThreads> threads;
  ASSERT_TRUE(LoopThreads::Start(3, &threads).ok());
  ASSERT_EQ(threads->size(), 3);
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::thread::id> ids;
  int answered = 0;
  for (int i = 0; i < threads->size(); ++i) {
    EventLoop* loop = threads->loop(i);
    EXPECT_FALSE(loop->InLoopThread());
    ASSERT_TRUE(loop->Post([&, loop] {
      std::lock_guard<std::mutex> lock(mu);
      EXPECT_TRUE(loop->InLoopThread());
      ids.push_back(std::this_thread::get_id());
      ++answered;
      cv.notify_all();
    }));
  }
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, kPatience, [&] { return answered == 3; }));
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), std::this_thread::get_id()), 0);
  // The destructor stops and joins every loop, idle or not.
  EventLoop* first = threads->loop(0);
  first->Post([first] { first->AddTimer(Clock::now() + std::chrono::hours(1), [] {}); });
  threads.reset();
}

TEST(LoopThreadsTest, CountBelowOneIsRefused) {
  std::unique_ptr<LoopThreads> threads;
  Error err = LoopThreads::Start(0, &threads);
  EXPECT_EQ(err.text(), "loop threads: count 0");
  EXPECT_FALSE(threads);
}

}  // namespace
}  // namespace botwire::gtpcommand
