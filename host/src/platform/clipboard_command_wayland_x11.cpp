#include <cstdlib>

#include "platform/clipboard.hpp"

namespace quenlark::platform {

std::vector<std::string> clipboard_command() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && *wayland != '\0') return {"wl-copy"};
  return {"xclip", "-selection", "clipboard"};
}

}  // namespace quenlark::platform
