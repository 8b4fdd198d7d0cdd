#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/console_output.hpp"
#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {

void write_error_line(std::string_view utf8) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // Bytes written to a console are read in its code page (932 on a Japanese system), which turns
  // UTF-8 into mojibake; its wide-character output shows the text whatever the code page.
  if (error != nullptr && error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode)) {
    std::fflush(stderr);  // what was written before stays before
    std::wstring text = wide_from_utf8(utf8) + L"\r\n";
    std::wstring_view rest = text;
    while (!rest.empty()) {
      DWORD written = 0;
      if (!WriteConsoleW(error, rest.data(), DWORD(rest.size()), &written, nullptr) || written == 0)
        break;
      rest.remove_prefix(written);
    }
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace quenlark::platform
