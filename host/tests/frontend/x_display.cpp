#include "x_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace quenlark::test {
namespace {

// `sh -c` with DISPLAY set, stdin from `input` when given, stdout captured; killed after 5 s.
std::optional<std::string> run_shell(const std::string& display, const std::string& script,
                                     std::optional<std::string_view> input) {
  std::string command = "DISPLAY=" + display + " timeout 5 " + script;
  FILE* pipe = popen(command.c_str(), input ? "w" : "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  if (input) {
    std::fwrite(input->data(), 1, input->size(), pipe);
  } else {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  }
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// Test programs in network namespaces of their own would all get display :0 from Xvfb (its
// sockets are private there), yet share the files named after it (the socket path, the compiled
// keymap): two starting together broke each other's. Each takes a number with a lock, the one the
// desktop tests' X sessions use too, and hands the lock to its Xvfb, which holds it until it ends.
// Returns the locked descriptor (close-on-exec) and sets `number`, or -1.
int lock_display_number(int from, int& number) {
  for (int candidate = from; candidate <= from + 200; ++candidate) {
    const std::string path = "/tmp/.quenlark-x-session-" + std::to_string(candidate) + ".lock";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Above the descriptors the spawn sets (3 and 4), so that none of them overwrites it first.
      const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
      close(fd);
      if (high < 0) return -1;
      number = candidate;
      return high;
    }
    close(fd);
  }
  return -1;
}

}  // namespace

XDisplay::~XDisplay() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

bool XDisplay::start() {
  // A number another server in this network uses (one outside the tests) makes Xvfb exit before
  // it reports a display: the next number is tried.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int from = 20;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (start_once(deadline, from)) return true;
    if (pid_ > 0) return false;  // still running: it timed out
  }
  return false;
}

bool XDisplay::start_once(std::chrono::steady_clock::time_point deadline, int& from) {
  int display_number = 0;
  const int lock = lock_display_number(from, display_number);
  if (lock < 0) {
    error_ = "no display number is free";
    return false;
  }
  from = display_number + 1;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error_ = std::strerror(errno);
    close(lock);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  posix_spawn_file_actions_adddup2(&actions, lock, 4);  // the copy keeps the lock, without cloexec
  std::string display = ":" + std::to_string(display_number);
  char program[] = "Xvfb";
  char display_fd[] = "-displayfd";
  char three[] = "3";
  char nolisten[] = "-nolisten";
  char tcp[] = "tcp";
  // Else the server resets whenever its last client leaves, refusing a client that connects then.
  char noreset[] = "-noreset";
  char* argv[] = {program, display.data(), display_fd, three, nolisten, tcp, noreset, nullptr};
  const int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  close(lock);
  if (failed != 0) {
    close(ends[0]);
    pid_ = -1;
    error_ = std::string("cannot start Xvfb: ") + std::strerror(failed);
    return false;
  }
  // Xvfb writes its display number and a line feed once it accepts clients.
  std::string number;
  bool ended = false;
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd wait{ends[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[16];
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n <= 0) {
      ended = true;
      break;
    }
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  if (number.find('\n') != std::string::npos) {
    name_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  if (ended) {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    error_ = "Xvfb ended without reporting a display (status " + std::to_string(status) + ")";
  } else {
    error_ = "Xvfb did not report a display within 30 s";
  }
  return false;
}

std::optional<std::string> XDisplay::clipboard() const {
  return run_shell(name_, "xclip -selection clipboard -o 2>/dev/null", std::nullopt);
}

bool XDisplay::set_clipboard(std::string_view text) const {
  // xclip's daemon must not hold our output open, or the read of it never ends.
  if (!run_shell(name_, "xclip -selection clipboard >/dev/null 2>&1", text)) return false;
  // The daemon takes the clipboard after xclip returns: one that is late on a starved machine
  // would take it from whatever copies next.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (clipboard() != std::optional<std::string>(text)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(20'000);
  }
  return true;
}

}  // namespace quenlark::test
