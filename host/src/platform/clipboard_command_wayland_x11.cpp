#include <cstdlib>

#include "platform/clipboard.hpp"

namespace quenlark::platform {
namespace {

bool named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

// A Wayland session copies through wl-copy. Its X display (XWayland, or a session whose
// WAYLAND_DISPLAY outlived its compositor) still serves xclip when wl-copy is missing or fails.
std::vector<std::vector<std::string>> clipboard_commands() {
  const std::vector<std::string> xclip{"xclip", "-selection", "clipboard"};
  if (!named("WAYLAND_DISPLAY")) return {xclip};
  if (!named("DISPLAY")) return {{"wl-copy"}};
  return {{"wl-copy"}, xclip};
}

}  // namespace quenlark::platform
