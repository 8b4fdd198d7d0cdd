#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_error.hpp"

namespace quenlark::platform {

// A started program whose standard input is the write end of a pipe held by us.
struct ChildWithInput {
  pid_t pid = -1;
  int input = -1;  // -1 once closed
};

// Starts `command` (found through PATH) with a new pipe as standard input, standard output and
// error on /dev/null, every other descriptor closed and default signal handling. Nothing of ours
// leaks into it: helpers such as xclip leave a daemon behind that would otherwise keep our
// listening socket or a caller's output pipe open.
HostResult spawn_with_input(const std::vector<std::string>& command, ChildWithInput& child);

// Writes every byte; a reader that went away gives a broken-pipe error instead of SIGPIPE.
HostResult write_all(int fd, std::string_view bytes);

// Waits for that one process only. exit_code is -1 when it ended by a signal.
HostResult wait_for_exit(pid_t pid, int& exit_code);

}  // namespace quenlark::platform
