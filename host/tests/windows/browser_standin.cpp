// Stands for Microsoft Edge or Google Chrome in the tests: it appends its command line to
// <its own path>.log, then opens a window whose outer size is --window-size in logical pixels, as
// those browsers take it, and ends with 0 when that window is closed. A copy named silent-*.exe
// opens no window and waits until it is ended, as a browser that hangs at its start. Sent the
// message "QuenlarkTestCrash", it crashes, and ends with the exception's code as a browser's crash
// reporter ends it. With QUENLARK_TEST_PUT_AT_CLOSE naming a file, it sends that file to the host
// as a save once its window is gone, as a page's last save can still leave a browser that is
// ending.
#include <winsock2.h>
// After winsock2.h, which windows.h would otherwise replace with the old winsock.h.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::wstring own_path() {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(own, length);
}

bool is_silent() {
  const std::wstring path = own_path();
  const std::size_t name = path.find_last_of(L"\\/");
  return path.compare(name == std::wstring::npos ? 0 : name + 1, 7, L"silent-") == 0;
}

void record_command_line() {
  const std::wstring own = own_path();
  if (own.empty()) return;
  const std::wstring log = own + L".log";
  const wchar_t* line = GetCommandLineW();
  const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  std::string text(std::size_t(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);
  text += '\n';
  HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
  CloseHandle(file);
}

// PUT /api/state with the file's bytes, waiting for the whole answer.
void put_at_close() {
  const char* file = std::getenv("QUENLARK_TEST_PUT_AT_CLOSE");
  if (file == nullptr) return;
  std::ifstream in(file, std::ios::binary);
  const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A browser's own work at its end comes first.
  Sleep(300);
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(47831);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (peer != INVALID_SOCKET &&
      connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request =
        "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Type: application/json\r\n"
        "Connection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    send(peer, request.data(), int(request.size()), 0);
    char answer[4096];
    while (recv(peer, answer, sizeof answer, 0) > 0) {
    }
  }
  if (peer != INVALID_SOCKET) closesocket(peer);
  WSACleanup();
}

LONG WINAPI end_with_exception_code(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  static const UINT crash = RegisterWindowMessageW(L"QuenlarkTestCrash");
  if (message == crash) {
    *static_cast<volatile int*>(nullptr) = 0;
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
  record_command_line();
  if (is_silent()) {
    Sleep(INFINITE);
    return 0;
  }
  SetUnhandledExceptionFilter(end_with_exception_code);
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  int width = 800, height = 600;
  int count = 0;
  if (wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) swscanf(arguments[i], L"--window-size=%d,%d", &width, &height);
    LocalFree(arguments);
  }
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  type.lpszClassName = L"QuenlarkTestBrowser";
  RegisterClassExW(&type);
  const UINT dpi = GetDpiForSystem();
  HWND window =
      CreateWindowExW(0, type.lpszClassName, L"Stand-in browser", WS_OVERLAPPEDWINDOW,
                      CW_USEDEFAULT, CW_USEDEFAULT, MulDiv(width, int(dpi), 96),
                      MulDiv(height, int(dpi), 96), nullptr, nullptr, type.hInstance, nullptr);
  if (window == nullptr) return 2;
  ShowWindow(window, SW_SHOWNORMAL);
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  put_at_close();
  return 0;
}
