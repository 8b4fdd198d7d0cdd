#include <cstdio>
#include <cstdlib>

#include "platform/process.hpp"

namespace quenlark::platform {

// Windows raises no signal for a write to a closed socket or pipe: the write fails.
void ignore_broken_pipe_signal() {}

// Sockets and files are handles there, with no per-process limit to raise.
void raise_open_file_limit() {}

void end_process_now(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace quenlark::platform
