#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/host_error.hpp"

namespace quenlark::platform {

// Names the calling thread for debuggers and process listings; the system may keep only a prefix.
void name_current_thread(std::string_view name);

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end. The error is
// the system's when the thread cannot be started.
HostResult run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace quenlark::platform
