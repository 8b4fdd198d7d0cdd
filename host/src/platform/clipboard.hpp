#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host_error.hpp"

namespace quenlark::platform {

// The program that takes text on its standard input and puts it on the clipboard of this session.
std::vector<std::string> clipboard_command();

// Puts `text` on the system clipboard; blocks until the clipboard program has finished.
HostResult copy_to_clipboard(std::string_view text);

}  // namespace quenlark::platform
