#pragma once

#include <string>

#include "platform/host_error.hpp"

namespace quenlark::platform {

// The system's own description of an error number (errno on Unix), safe to call from any thread.
std::string os_error_text(int code);

// The error of a failed system call: its kind and "<text> (os error <n>)".
HostError os_error(int code);

// The error that the calling thread's last failed system call left behind.
HostError last_os_error();

// The same form for an error that a library call reported (std::filesystem, for one).
HostError os_error(const std::error_code& code);

}  // namespace quenlark::platform
