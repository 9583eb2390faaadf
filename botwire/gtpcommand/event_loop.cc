#include "botwire/gtpcommand/event_loop.h"

namespace botwire::gtpcommand {

Error EventLoop::Create(std::unique_ptr<EventLoop>* loop) {
  (void)loop;
  return Error::Failure("epoll_create1: not implemented yet");
}

EventLoop::~EventLoop() = default;
void EventLoop::Run() {}
void EventLoop::Stop() {}
bool EventLoop::Post(Callback fn) {
  (void)fn;
  return false;
}
Error EventLoop::Watch(int fd, uint32_t events, FdCallback cb) {
  (void)fd, (void)events, (void)cb;
  return Error::Failure("epoll_ctl: not implemented yet");
}
Error EventLoop::Modify(int fd, uint32_t events) {
  (void)fd, (void)events;
  return Error::Failure("epoll_ctl: not implemented yet");
}
void EventLoop::Unwatch(int fd) { (void)fd; }
EventLoop::TimerId EventLoop::AddTimer(std::chrono::steady_clock::time_point at, Callback cb) {
  (void)at, (void)cb;
  return 1;
}
void EventLoop::CancelTimer(TimerId id) { (void)id; }
bool EventLoop::InLoopThread() const { return false; }

Error LoopThreads::Start(int count, std::unique_ptr<LoopThreads>* threads) {
  (void)count, (void)threads;
  return Error::Failure("epoll_create1: not implemented yet");
}
LoopThreads::~LoopThreads() = default;
int LoopThreads::size() const { return static_cast<int>(loops_.size()); }
EventLoop* LoopThreads::loop(int i) const { return loops_[static_cast<size_t>(i)].get(); }

}  // namespace botwire::gtpcommand
