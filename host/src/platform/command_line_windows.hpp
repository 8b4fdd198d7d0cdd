#pragma once
// Command lines for CreateProcessW, which takes one text rather than a list of arguments.

#include <string>
#include <vector>

namespace quenlark::platform {

// One argument quoted so that CommandLineToArgvW (and the C runtime) read it back unchanged.
void append_quoted(std::wstring& line, const std::wstring& argument);

// The command line that hands each element to the program as one argument.
std::wstring command_line(const std::vector<std::wstring>& command);

}  // namespace quenlark::platform
