#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace quenlark {

// A failure handed up to the caller unchanged: the operating system's error kind and a message.
struct HostError {
  std::error_code kind;
  std::string message;
};

// Empty on success.
using HostResult = std::optional<HostError>;

}  // namespace quenlark
