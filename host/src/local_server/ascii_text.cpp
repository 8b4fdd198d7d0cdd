/*
 * Case folding and a visible-byte check done by plain byte comparisons, so results never depend on
 * the locale.
 */
#include "local_server/ascii_text.hpp"

#include <algorithm>

namespace quenlark {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower(x) == lower(y); });
}

std::string lowercase_ascii(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
  return lowered;
}

bool is_visible_ascii_or_tab(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Space through tilde, or tab; DEL and every control byte fail, and an empty value passes.
    return (b >= 0x20 && b <= 0x7E) || b == '\t';
  });
}

}  // namespace quenlark
