/*
 * Writes the UTF-8 bytes unchanged to stderr, then a newline, and flushes so the line appears at
 * once.
 */
#include <cstdio>

#include "platform/console_output.hpp"

namespace quenlark::platform {

void write_error_line(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace quenlark::platform
