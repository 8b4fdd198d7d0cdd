#pragma once

#include <filesystem>
#include <variant>

#include "platform/host_error.hpp"

namespace quenlark {

// The host's start, the same for the desktop program and the headless host: process limits, the
// data folder (resolved and checked), the copy from the former folder, then the local server.
// Gives the data folder, or the first error unchanged.
std::variant<std::filesystem::path, HostError> start_host();

}  // namespace quenlark
