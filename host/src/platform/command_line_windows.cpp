/*
 * Builds a CreateProcessW command line by joining the arguments with spaces and quoting each one
 * that is empty or holds whitespace or a quote.
 */
#include "platform/command_line_windows.hpp"

namespace quenlark::platform {

void append_quoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    // Backslashes are counted, not written, because how many to write depends on what follows
    // them: a\"b becomes "a\\\"b".
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');  // before the closing quote
  line += L'"';
}

std::wstring command_line(const std::vector<std::wstring>& command) {
  std::wstring line;
  for (const auto& argument : command) {
    if (!line.empty()) line += L' ';
    append_quoted(line, argument);
  }
  return line;
}

}  // namespace quenlark::platform
