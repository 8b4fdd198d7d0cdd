#pragma once

#include <string_view>

namespace quenlark::platform {

// Writes `utf8` and a line break to the standard error stream, at once. A console shows it in
// every code page (Windows' consoles get wide characters); a file or pipe gets the UTF-8 bytes.
void write_error_line(std::string_view utf8);

}  // namespace quenlark::platform
