// Support for the benchmarks: a child process on three pipes, the
// single-threaded exchanges the floors are made of, and the table rows the
// suite command collects.
//
// Everything here runs on the calling thread only; nothing starts a thread.
#ifndef BENCH_PEERS_CHILD_H_
#define BENCH_PEERS_CHILD_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace bench::peers {

// One child process whose standard input, output and error are pipes to
// this process. Owns the three pipe ends and the duty to reap the child:
// the destructor closes the ends and, unless Wait has run, waits for the
// child, so a child that does not end at the end of its input must be
// waited for (or ended) by its owner first.
class Child {
 public:
  // Starts `path` (argv[0] is the path) with `args`; call once. With
  // `null_output` the child's standard output is /dev/null instead of a
  // pipe (and out() is -1). On failure returns false with the reason in
  // *error and starts nothing.
  bool Start(const std::string& path, const std::vector<std::string>& args,
             std::string* error, bool null_output = false);
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  int in() const { return in_; }
  int out() const { return out_; }
  int err() const { return err_; }
  pid_t pid() const { return pid_; }

  // Closes the child's standard input (once; later calls do nothing).
  void CloseInput();
  // Waits for the child to end, stores its resource use (its own, plus
  // that of the children it reaped) in *usage when not null, and returns
  // the wait status, or -1 when there is no child to wait for.
  int Wait(rusage* usage);

 private:
  pid_t pid_ = -1;  // -1 once reaped, or before Start
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Reads `fd` into *pending until it holds `marker`, then removes everything
// up to and including the marker. Returns false at end of stream or on a
// read error. Reads 4096 bytes at a time.
bool ReadPast(int fd, std::string_view marker, std::string* pending);

// The floor of a command that collects analysis: writes `command` and a
// line feed to the child, then drains its standard output and standard
// error with poll() on this thread, at most `read_size` bytes per read (at
// most 64 KiB), until the output holds a whole answer (a line feed after a
// line feed), and then what is still waiting on standard error (it was
// written before the answer). The error text read is appended to
// *err_text.
// Returns false when a pipe fails or ends first.
bool PollExchange(Child& child, std::string_view command, size_t read_size,
                  std::string* err_text);

// Prints one row of the suite's table on standard output:
//   "@row\tFIGURE\tVALUE\tFLOOR\tRATIO\tGOAL\tMET\n"
// The fields hold no tab or line feed; a NaN ratio prints as "-"; MET is
// "yes", "no" or "-" (for figures that have no goal of their own).
void PrintRow(std::string_view figure, std::string_view value, std::string_view floor,
              double ratio, std::string_view goal, std::string_view met);

// `value` printed with `digits` digits after the point, then `unit`.
std::string Fixed(double value, int digits, std::string_view unit = "");

// True when the suite runs small: "--small" among the arguments (which is
// removed from *args) or BENCH_SMALL set to a non-empty value but "0".
bool SmallRun(std::vector<char*>* args);

}  // namespace bench::peers

#endif  // BENCH_PEERS_CHILD_H_
