/*
 * Converts UTF-8 to UTF-16 and back in two passes: the first call sizes the output, the second
 * fills a buffer of exactly that size.
 */
#include "platform/wide_text_windows.hpp"

#include <windows.h>

namespace quenlark::platform {

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  // With no flags, malformed UTF-8 is replaced rather than refused; a length of zero still yields
  // an empty string.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
  return wide;
}

std::optional<std::string> utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                         int(text.size()), nullptr, 0, nullptr, nullptr);
  // The error flag makes an unpaired surrogate fail the size query, and that failure maps to
  // nothing.
  if (length <= 0) return std::nullopt;
  std::string out(std::size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), out.data(),
                      length, nullptr, nullptr);
  return out;
}

}  // namespace quenlark::platform
