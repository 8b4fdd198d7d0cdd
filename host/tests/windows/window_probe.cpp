// Reads another program's window through its controls, as assistive tools do.
//   window-probe texts TITLE          each child control of the top-level window TITLE, one line
//                                     each: its class, a tab, its text (line breaks as \n)
//   window-probe click TITLE TEXT     presses the first control whose text holds TEXT
//   window-probe end TITLE            ends the window's process with exit code 1, as Task
//                                     Manager's End task does
//   window-probe crash TITLE          sends the window the message "QuenlarkTestCrash" (the
//                                     stand-in browser crashes on it)
// UTF-8 on standard output; exit code 1 when the window or the button is not there.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

// WM_GETTEXT, which the system carries across processes, rather than GetWindowText, which does
// not ask another process's edit box.
std::wstring text_of(HWND window) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
  std::vector<wchar_t> buffer(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  return std::wstring(buffer.data(), copied);
}

std::vector<HWND> children_of(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&children));
  return children;
}

void write(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

bool end_process_of(HWND window) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
  if (process == nullptr) return false;
  const bool ended = TerminateProcess(process, 1);
  CloseHandle(process);
  return ended;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 3) return 2;
  const std::wstring action = arguments[1];
  HWND window = FindWindowW(nullptr, arguments[2]);
  if (window == nullptr) return 1;
  if (action == L"end") return end_process_of(window) ? 0 : 1;
  if (action == L"crash")
    return PostMessageW(window, RegisterWindowMessageW(L"QuenlarkTestCrash"), 0, 0) ? 0 : 1;
  for (HWND child : children_of(window)) {
    wchar_t type[64] = L"";
    GetClassNameW(child, type, 64);
    const std::wstring text = text_of(child);
    if (action == L"texts") {
      std::wstring line = std::wstring(type) + L"\t";
      for (wchar_t c : text) {
        if (c == L'\r') continue;
        line += c == L'\n' ? std::wstring(L"\\n") : std::wstring(1, c);
      }
      write(utf8(line) + "\n");
    } else if (action == L"click" && count > 3 && text.find(arguments[3]) != std::wstring::npos) {
      PostMessageW(child, BM_CLICK, 0, 0);
      return 0;
    }
  }
  return action == L"texts" ? 0 : 1;
}
