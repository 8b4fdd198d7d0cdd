#include <windows.h>

#include <string>

#include "platform/clipboard.hpp"
#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {
namespace {

// The system folder (normally C:\Windows\System32), where cmd.exe and clip.exe live.
std::string system_folder() {
  std::wstring folder(MAX_PATH, L'\0');
  UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length > folder.size()) {
    folder.resize(length);
    length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  }
  if (length == 0 || length > folder.size()) return {};
  folder.resize(length);
  return utf8_from_wide(folder).value_or(std::string());
}

}  // namespace

// The command processor's clip copies its standard input to the clipboard. Both are named by their
// full paths in the system folder: a bare name would be searched for in the program's own folder
// and in the working folder first, where a download could have left a cmd.exe or clip.exe.
std::vector<std::vector<std::string>> clipboard_commands() {
  std::string folder = system_folder();
  // Without the system folder nothing is run: the copy fails and the page copies by itself.
  if (folder.empty()) return {{}};
  if (folder.back() != '\\') folder += '\\';
  return {{folder + "cmd.exe", "/C", folder + "clip.exe"}};
}

}  // namespace quenlark::platform
