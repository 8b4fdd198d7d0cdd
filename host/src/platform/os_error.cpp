/*
 * Formats a library-reported error_code as its message followed by its number.
 */
#include "platform/os_error.hpp"

namespace quenlark::platform {

HostError os_error(const std::error_code& code) {
  return HostError{code, code.message() + " (os error " + std::to_string(code.value()) + ")"};
}

}  // namespace quenlark::platform
