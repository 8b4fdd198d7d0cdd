#pragma once

#include <string>
#include <string_view>

namespace quenlark {

// HTTP names and tokens compare without regard to ASCII case, whatever the process's locale.
bool equals_ignoring_case(std::string_view a, std::string_view b);

// The text with A-Z made a-z; every other byte as it was.
std::string lowercase_ascii(std::string_view text);

// A header value this server reads as text: visible ASCII or tab only. Any other byte makes the
// value count as absent.
bool is_visible_ascii_or_tab(std::string_view value);

}  // namespace quenlark
