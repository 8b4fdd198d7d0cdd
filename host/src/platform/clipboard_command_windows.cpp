#include "platform/clipboard.hpp"

namespace quenlark::platform {

// The command processor's clip copies its standard input to the clipboard.
std::vector<std::string> clipboard_command() { return {"cmd", "/C", "clip"}; }

}  // namespace quenlark::platform
