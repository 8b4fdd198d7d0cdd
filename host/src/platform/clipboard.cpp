#include "platform/clipboard.hpp"

#include <variant>

#include "platform/child_process.hpp"

namespace quenlark::platform {

HostResult copy_to_clipboard(std::string_view text, std::chrono::milliseconds time_limit) {
  auto ended = run_with_input(clipboard_command(), text, time_limit);
  if (auto* error = std::get_if<HostError>(&ended)) return std::move(*error);
  if (std::get<int>(ended) != 0) {
    return HostError{std::make_error_code(std::errc::io_error), "clipboard command failed"};
  }
  return std::nullopt;
}

}  // namespace quenlark::platform
