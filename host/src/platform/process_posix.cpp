/*
 * POSIX process set-up: ignores SIGPIPE, lifts the open-file soft limit to its hard cap, and exits
 * through _exit.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "platform/process.hpp"

namespace quenlark::platform {

void ignore_broken_pipe_signal() { ::signal(SIGPIPE, SIG_IGN); }

void raise_open_file_limit() {
  rlimit limit{};
  // When the limit cannot be read or is already at its cap, there is nothing to raise.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

void end_process_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

}  // namespace quenlark::platform
