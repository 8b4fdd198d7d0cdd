#include <cerrno>
#include <cstring>

#include "platform/os_error.hpp"

namespace quenlark::platform {
namespace {

// strerror_r comes in two forms; either way the text ends up in `buffer` or behind the result.
[[maybe_unused]] const char* chosen_text(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* chosen_text(const char* result, const char*) { return result; }

}  // namespace

std::string os_error_text(int code) {
  char buffer[256] = {};
  return chosen_text(strerror_r(code, buffer, sizeof buffer), buffer);
}

HostError os_error(int code) {
  return HostError{std::error_code(code, std::system_category()),
                   os_error_text(code) + " (os error " + std::to_string(code) + ")"};
}

HostError last_os_error() { return os_error(errno); }

}  // namespace quenlark::platform
