/*
 * Copies text to the clipboard by running each program from clipboard_commands() in turn, feeding
 * the text to its standard input, until one exits with 0. One deadline shared by all of them
 * bounds the whole copy, and the last failure is returned.
 */
#include "platform/clipboard.hpp"

#include <algorithm>
#include <variant>

#include "platform/child_process.hpp"

namespace quenlark::platform {

namespace {

HostResult run_clipboard_command(const std::vector<std::string>& command, std::string_view text,
                                 std::chrono::milliseconds time_limit) {
  auto ended = run_with_input(command, text, time_limit);
  if (auto* error = std::get_if<HostError>(&ended)) return std::move(*error);
  // A program that ran but exited nonzero becomes an io_error; a start failure or timeout from
  // run_with_input is returned as it came.
  if (std::get<int>(ended) != 0) {
    return HostError{std::make_error_code(std::errc::io_error), "clipboard command failed"};
  }
  return std::nullopt;
}

}  // namespace

HostResult copy_to_clipboard(std::string_view text, std::chrono::milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  // Returned as is when the list of programs is empty.
  HostResult failure =
      HostError{std::make_error_code(std::errc::no_such_file_or_directory), "no clipboard program"};
  bool tried = false;
  for (const auto& command : clipboard_commands()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // One that used up the time leaves none to the next; its error is the answer.
    if (tried && left <= std::chrono::milliseconds::zero()) break;
    tried = true;
    // At least 1 ms, so the first program still runs when time_limit is zero or negative.
    failure = run_clipboard_command(command, text, std::max(left, std::chrono::milliseconds(1)));
    if (!failure) return std::nullopt;
  }
  return failure;
}

}  // namespace quenlark::platform
