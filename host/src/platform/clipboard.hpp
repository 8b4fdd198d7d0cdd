#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_error.hpp"

namespace quenlark::platform {

// Long enough for a slow desktop, short enough that a hung program cannot hold a copy for long.
inline constexpr std::chrono::milliseconds clipboard_time_limit = std::chrono::seconds(5);

// The program that takes text on its standard input and puts it on the clipboard of this session.
std::vector<std::string> clipboard_command();

// Puts `text` on the system clipboard; blocks until the clipboard program has finished, at most
// `time_limit`, after which the program is ended and an error of kind std::errc::timed_out comes
// back.
HostResult copy_to_clipboard(std::string_view text,
                             std::chrono::milliseconds time_limit = clipboard_time_limit);

}  // namespace quenlark::platform
