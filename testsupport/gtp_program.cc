#include "testsupport/gtp_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/program_run.h"

extern char** environ;

namespace testsupport {
namespace {

// Reads errno, so it must run before another call can change it; Start calls it ahead of its close
// calls.
std::string errnoText(const char* call) { return std::string(call) + ": " + strerror(errno); }

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\n");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t\n");
  return s.substr(first, last - first + 1);
}

// Takes one whole answer from the front of *buf, if one is there.
bool takeAnswer(std::string* buf, GtpAnswer* answer) {
  // Blank lines between answers are not part of any.
  const size_t start = buf->find_first_not_of('\n');
  if (start == std::string::npos) {
    buf->clear();
    return false;
  }
  // An answer is complete only once its empty line has arrived; until then the buffer stays as it
  // is for the next read. From "=1 A\n\n=2" this takes "A" and leaves "=2".
  const size_t end = buf->find("\n\n", start);
  if (end == std::string::npos) return false;
  std::string body = buf->substr(start, end - start);
  buf->erase(0, end + 2);
  answer->ok = body[0] == '=';
  // Skips the marker and an id directly after it: "=12 D4" gives "D4", while "= 12" keeps "12"
  // because the blank stops the loop.
  size_t skip = 1;
  while (skip < body.size() && body[skip] >= '0' && body[skip] <= '9') ++skip;
  answer->text = trim(body.substr(skip));
  return true;
}

}  // namespace

std::unique_ptr<GtpProgram> GtpProgram::Start(const std::string& path,
                                              const std::vector<std::string>& args,
                                              std::string* error) {
  static std::once_flag ignore_pipe;
  std::call_once(ignore_pipe, [] { signal(SIGPIPE, SIG_IGN); });
  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0) {
    *error = errnoText("pipe");
    return nullptr;
  }
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    *error = errnoText("pipe");
    close(in_pipe[0]);
    close(in_pipe[1]);
    return nullptr;
  }
  const int err_fd = memfd_create("gtp-program-stderr", MFD_CLOEXEC);
  if (err_fd < 0) {
    *error = errnoText("memfd_create");
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  std::vector<std::string> argv_text = {path};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (spawned != 0) {
    *error = "spawn " + path + ": " + std::to_string(spawned);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_fd);
    return nullptr;
  }
  fcntl(in_pipe[1], F_SETFL, fcntl(in_pipe[1], F_GETFL) | O_NONBLOCK);
  std::string command;
  for (const std::string& word : argv_text) command += (command.empty() ? "" : " ") + word;
  return std::unique_ptr<GtpProgram>(
      new GtpProgram(pid, in_pipe[1], out_pipe[0], err_fd, std::move(command)));
}

GtpProgram::~GtpProgram() {
  if (in_fd_ >= 0) close(in_fd_);
  close(out_fd_);
  kill(pid_, SIGKILL);
  int wait_status = 0;
  pid_t waited;
  while ((waited = waitpid(pid_, &wait_status, 0)) < 0 && errno == EINTR) {
  }
  ProgramOutput noted;
  noted.status = waited != pid_             ? -1
                 : WIFEXITED(wait_status)   ? WEXITSTATUS(wait_status)
                 : WIFSIGNALED(wait_status) ? 128 + WTERMSIG(wait_status)
                                            : -1;
  // The end of it is what a report shows.
  constexpr off_t kKeptBytes = 16 << 10;
  struct stat st{};
  if (fstat(err_fd_, &st) == 0 && st.st_size > 0) {
    const off_t from = st.st_size > kKeptBytes ? st.st_size - kKeptBytes : 0;
    noted.err.resize(static_cast<size_t>(st.st_size - from));
    const ssize_t n = pread(err_fd_, noted.err.data(), noted.err.size(), from);
    noted.err.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  close(err_fd_);
  NoteRun(command_, noted);
}

bool GtpProgram::Send(const std::vector<std::string>& commands, std::vector<GtpAnswer>* answers,
                      std::string* error) {
  std::string text;
  for (const std::string& c : commands) text += c + "\n";
  size_t written = 0;
  // Answers are appended, so the target counts those already there: with 2 present and 3 commands,
  // the loop runs until there are 5.
  const size_t want = answers->size() + commands.size();
  char chunk[65536];
  while (answers->size() < want) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {in_fd_, POLLOUT, 0}};
    // Once all text is written the input pipe is left out of poll; being writable, it would wake
    // the loop again and again.
    const bool writing = written < text.size() && in_fd_ >= 0;
    if (poll(fds, writing ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      *error = errnoText("poll");
      return false;
    }
    if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in_fd_, text.data() + written, text.size() - written);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        *error = errnoText("write");
        return false;
      }
      if (n > 0) written += static_cast<size_t>(n);
    }
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
      const ssize_t n = read(out_fd_, chunk, sizeof chunk);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        *error = errnoText("read");
        return false;
      }
      if (n == 0) {
        *error = "the program's output ended";
        return false;
      }
      for (ssize_t i = 0; i < n; ++i) {
        // Dropping carriage returns turns "\r\n\r\n" into the "\n\n" that takeAnswer looks for.
        if (chunk[i] != '\r') buf_ += chunk[i];
      }
      GtpAnswer answer;
      while (answers->size() < want && takeAnswer(&buf_, &answer)) answers->push_back(answer);
    }
  }
  return true;
}

GtpAnswer GtpProgram::Ask(const std::string& command) {
  std::vector<GtpAnswer> answers;
  std::string error;
  if (!Send({command}, &answers, &error)) return GtpAnswer{false, error};
  return answers[0];
}

std::string FindProgram(const std::string& name) {
  const char* env = getenv("PATH");
  // /usr/games comes last, so a match in PATH wins. With PATH unset, the empty entry before the
  // colon is skipped below.
  std::string dirs = (env != nullptr ? std::string(env) : std::string()) + ":/usr/games";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      const std::string path = dir + "/" + name;
      struct stat st;
      // Directories can pass the X_OK test too, hence the check for a regular file.
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
        return path;
      }
    }
    start = end + 1;
  }
  return "";
}

std::string SortedVertices(const std::string& list) {
  std::istringstream in(list);
  std::vector<std::string> vertices;
  std::string v;
  while (in >> v) vertices.push_back(v);
  std::sort(vertices.begin(), vertices.end());
  std::string out;
  for (const std::string& s : vertices) out += (out.empty() ? "" : " ") + s;
  return out;
}

}  // namespace testsupport
