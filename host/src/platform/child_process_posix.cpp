#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/os_error.hpp"

extern char** environ;

namespace quenlark::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps a descriptor out of 0..2 so that the dup2 onto standard input clears its close-on-exec.
int above_standard_streams(int fd) {
  if (fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

struct Started {
  pid_t pid = -1;
  int input = -1;
};

// The child leads a process group of its own, so that ending it at the time limit also ends what
// it started.
HostResult spawn_with_input(const std::vector<std::string>& command, Started& child) {
  if (command.empty()) return os_error(EINVAL);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return last_os_error();
  ends[0] = above_standard_streams(ends[0]);
  if (ends[0] < 0) {
    HostError error = last_os_error();
    close(ends[1]);
    return error;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The host ignores SIGPIPE and a server thread may block signals; the child starts clean.
  sigset_t none, pipe_signal;
  sigemptyset(&none);
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<char*> argv;
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[0]);
  if (failed != 0) {
    close(ends[1]);
    return os_error(failed);
  }
  child.pid = pid;
  child.input = ends[1];
  return std::nullopt;
}

int milliseconds_until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

HostError timed_out() {
  return HostError{std::make_error_code(std::errc::timed_out), "program did not finish in time"};
}

// Writes every byte before the deadline. Blocks SIGPIPE on this thread for the write and swallows
// one that our write raised.
HostResult write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  sigset_t pipe_signal, previous, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);

  HostResult result;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) result = last_os_error();
  while (!result && !bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      result = last_os_error();
      break;
    }
    const int left = milliseconds_until(deadline);
    if (left == 0) {
      result = timed_out();
      break;
    }
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, left) < 0 && errno != EINTR) result = last_os_error();
  }

  if (result && result->kind.value() == EPIPE && !was_pending) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

void end_and_collect(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Waits for that one process only, polling so that the wait has an end.
std::variant<int, HostError> wait_for_exit(pid_t pid, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ended < 0 && errno != EINTR) return last_os_error();
    if (Clock::now() >= deadline) {
      end_and_collect(pid);
      return timed_out();
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
}

}  // namespace

std::variant<int, HostError> run_with_input(const std::vector<std::string>& command,
                                            std::string_view input,
                                            std::chrono::milliseconds time_limit) {
  const auto deadline = Clock::now() + time_limit;
  Started child;
  if (auto error = spawn_with_input(command, child)) return std::move(*error);
  auto written = write_all(child.input, input, deadline);
  // Closing is what tells the program that the input is complete.
  close(child.input);
  if (written) {
    if (written->kind == std::errc::timed_out) {
      end_and_collect(child.pid);
    } else {
      // Collect it if it is already gone, without waiting for it.
      int status = 0;
      waitpid(child.pid, &status, WNOHANG);
    }
    return std::move(*written);
  }
  return wait_for_exit(child.pid, deadline);
}

}  // namespace quenlark::platform
