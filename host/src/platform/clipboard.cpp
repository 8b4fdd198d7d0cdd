#include "platform/clipboard.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/child_process.hpp"

namespace quenlark::platform {

std::vector<std::string> clipboard_command() {
#ifdef _WIN32
  return {"cmd", "/C", "clip"};
#else
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') return {"wl-copy"};
  return {"xclip", "-selection", "clipboard"};
#endif
}

HostResult copy_to_clipboard(std::string_view text) {
  ChildWithInput child;
  if (auto error = spawn_with_input(clipboard_command(), child)) return error;
  if (child.input < 0) {
    return HostError{std::make_error_code(std::errc::broken_pipe), "clipboard input unavailable"};
  }
  auto written = write_all(child.input, text);
  // Closing is what tells the program that the text is complete.
  close(child.input);
  if (written) {
    // Collect it if it is already gone, without waiting for it.
    int status = 0;
    waitpid(child.pid, &status, WNOHANG);
    return written;
  }
  int exit_code = -1;
  if (auto error = wait_for_exit(child.pid, exit_code)) return error;
  if (exit_code != 0) {
    return HostError{std::make_error_code(std::errc::io_error), "clipboard command failed"};
  }
  return std::nullopt;
}

}  // namespace quenlark::platform
