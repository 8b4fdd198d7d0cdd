#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/host_error.hpp"

namespace quenlark::platform {

// Starts `command` (the program by its full path, or a bare name found through the system's program
// search; then its arguments)
// with `input` on its standard input, closes that input so the program sees its end, and waits for
// the program to end. Nothing else of ours leaks into it: helpers such as xclip leave a daemon
// behind that would otherwise keep our listening socket or a caller's output pipe open.
//
// Gives the exit code (-1 when it ended by a signal), or the first error: the start, the write
// (a reader that went away is a broken-pipe error, never a signal; the program is then not waited
// for), the wait. A program still running after `time_limit` is ended and collected, and the error
// has the kind std::errc::timed_out.
std::variant<int, HostError> run_with_input(const std::vector<std::string>& command,
                                            std::string_view input,
                                            std::chrono::milliseconds time_limit);

}  // namespace quenlark::platform
