/*
 * Starts a program whose standard input is a pipe from the host, with its output streams sent to
 * /dev/null and every other descriptor closed. It also writes bytes into a descriptor without
 * dying on SIGPIPE and collects a process's exit code. `spawn_with_input` hands the pipe's write
 * end to the caller in `child.input` and the process in `child.pid`. `write_all` feeds that kind
 * of descriptor, and `wait_for_exit` collects that pid.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

extern char** environ;

namespace quenlark::platform {
namespace {

HostError os_error(int code) {
  std::error_code kind(code, std::system_category());
  // The message carries the raw OS code after the system text.
  return HostError{kind, kind.message() + " (os error " + std::to_string(code) + ")"};
}

// Keeps a descriptor out of 0..2 so that the dup2 onto standard input clears its close-on-exec.
int above_standard_streams(int fd) {
  if (fd > 2) return fd;
  // The lowest free descriptor at 3 or above becomes the copy, still close-on-exec; errno is
  // restored after `close` so the caller sees the error from `fcntl`.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

}  // namespace

HostResult spawn_with_input(const std::vector<std::string>& command, ChildWithInput& child) {
  if (command.empty()) return os_error(EINVAL);
  int ends[2];
  // Both ends start close-on-exec; only the dup2 onto descriptor 0 gives the child an open copy.
  if (pipe2(ends, O_CLOEXEC) != 0) return os_error(errno);
  ends[0] = above_standard_streams(ends[0]);
  if (ends[0] < 0) {
    const int saved = errno;
    close(ends[1]);
    return os_error(saved);
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child closes every descriptor from 3 upward, including its inherited copy of the read end.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The host ignores SIGPIPE and a server thread may block signals; the child starts clean.
  sigset_t none, pipe_signal;
  sigemptyset(&none);
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  // The child gets SIGPIPE's default action back even though the host ignores it.
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  for (const auto& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // `posix_spawnp` searches the program path when `argv[0]` has no slash, and it returns an error
  // number rather than setting errno.
  const int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Once the host's read end is closed, a child that exits makes further writes fail with EPIPE.
  close(ends[0]);
  if (failed != 0) {
    close(ends[1]);
    return os_error(failed);
  }
  child.pid = pid;
  child.input = ends[1];
  return std::nullopt;
}

HostResult write_all(int fd, std::string_view bytes) {
  // Block SIGPIPE on this thread for the write, and swallow one that our write raised.
  sigset_t pipe_signal, previous, pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigpending(&pending);
  // A SIGPIPE that was already pending did not come from this write, so it is left in place.
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);

  HostResult result;
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      result = os_error(errno);
      break;
    }
    // A partial write advances past the bytes already written, and the loop resumes there.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }

  if (result && result->kind.value() == EPIPE && !was_pending) {
    const timespec no_wait{0, 0};
    // A zero-timeout wait consumes the SIGPIPE this write raised, so it is not delivered when the
    // old mask comes back.
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return result;
}

HostResult wait_for_exit(pid_t pid, int& exit_code) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) break;
    // Interrupted waits are retried; any other failure, such as ECHILD, is returned.
    if (errno != EINTR) return os_error(errno);
  }
  // Any end other than a normal exit gives -1.
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return std::nullopt;
}

}  // namespace quenlark::platform
