#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_error.hpp"

namespace quenlark::platform {

// Long enough for a slow desktop, short enough that a hung program cannot hold a copy for long.
inline constexpr std::chrono::milliseconds clipboard_time_limit = std::chrono::seconds(5);

// The programs that take text on their standard input and put it on the clipboard of this
// session, in the order they are tried: each after the one before it failed.
std::vector<std::vector<std::string>> clipboard_commands();

// Puts `text` on the system clipboard; blocks until a clipboard program has finished, at most
// `time_limit` for all of them together, after which the running one is ended and an error of kind
// std::errc::timed_out comes back. When every program fails, the last one's error comes back.
HostResult copy_to_clipboard(std::string_view text,
                             std::chrono::milliseconds time_limit = clipboard_time_limit);

}  // namespace quenlark::platform
