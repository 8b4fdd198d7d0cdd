#pragma once
// UTF-8 (ours) to and from UTF-16 (the system's).

#include <optional>
#include <string>
#include <string_view>

namespace quenlark::platform {

std::wstring wide_from_utf8(std::string_view text);
// Nothing when `text` holds an unpaired surrogate, which UTF-8 cannot carry.
std::optional<std::string> utf8_from_wide(std::wstring_view text);

}  // namespace quenlark::platform
