#include <windows.h>

#include "platform/os_error.hpp"
#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {

std::string os_error_text(int code) {
  LPWSTR text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, DWORD(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring wide(text != nullptr ? text : L"", text != nullptr ? length : 0);
  LocalFree(text);
  // The system's texts end in a line break.
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' '))
    wide.pop_back();
  auto utf8 = utf8_from_wide(wide);
  return utf8 && !utf8->empty() ? *utf8 : "Unknown error";
}

// `code` is a Win32 or Winsock error code, as GetLastError and WSAGetLastError give them.
HostError os_error(int code) {
  return HostError{std::error_code(code, std::system_category()),
                   os_error_text(code) + " (os error " + std::to_string(code) + ")"};
}

HostError last_os_error() { return os_error(int(GetLastError())); }

}  // namespace quenlark::platform
