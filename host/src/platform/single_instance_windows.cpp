#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <memory>

#include "platform/single_instance.hpp"
#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {
namespace {

// Marks our WM_COPYDATA among any other program's.
constexpr ULONG_PTR handover_tag = 0x514E4B31;  // "QNK1"
// Arguments are ignored by the running copy; a bound keeps a runaway peer from eating memory.
constexpr DWORD max_message = 1 << 20;
// A running copy that hangs must not hang every later launch with it.
constexpr UINT answer_timeout_ms = 10000;

std::wstring guard_window_class(const std::string& identifier) {
  return wide_from_utf8(single_instance_name(identifier) + "-window");
}

using Callback = std::function<void(const Handover&)>;

LRESULT CALLBACK guard_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    auto* callback = reinterpret_cast<Callback*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (data == nullptr || data->dwData != handover_tag || callback == nullptr) return FALSE;
    Handover handover;
    // An oversized message still counts as a launch; only its content is dropped.
    if (data->cbData <= max_message &&
        !decode_handover(std::string(static_cast<const char*>(data->lpData), data->cbData),
                         handover))
      return FALSE;
    (*callback)(handover);
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The hidden window that receives hand-overs: zero size, never shown, never activated.
bool create_guard_window(const std::wstring& name, Callback on_handover) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = guard_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.lpszClassName = name.c_str();
  if (RegisterClassExW(&type) == 0) return false;
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE,
                                name.c_str(), name.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                type.hInstance, nullptr);
  if (window == nullptr) return false;
  // Lives as long as the process, like the window.
  SetWindowLongPtrW(window, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(new Callback(std::move(on_handover))));
  return true;
}

}  // namespace

std::string single_instance_name(const std::string& identifier) {
  // No "Global\" prefix: the names live in this sign-in session only.
  return identifier + "-single-instance";
}

Handover current_launch(int, char**) {
  Handover launch;
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed > 0) {
    std::wstring folder(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, folder.data());
    folder.resize(length < needed ? length : 0);
    launch.working_folder = utf8_from_wide(folder).value_or("");
  }
  int count = 0;
  if (LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i)
      launch.arguments.push_back(utf8_from_wide(arguments[i]).value_or(""));
    LocalFree(arguments);
  }
  return launch;
}

InstanceRole acquire_single_instance(const std::string& identifier, const Handover& our_launch,
                                     std::function<void(const Handover&)> on_handover) {
  const std::wstring mutex_name = wide_from_utf8(single_instance_name(identifier) + "-mutex");
  // Owned until the process ends; the system releases it with the process.
  HANDLE guard = CreateMutexW(nullptr, TRUE, mutex_name.c_str());
  if (guard == nullptr) return InstanceRole::unguarded;
  const std::wstring window_name = guard_window_class(identifier);
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    return create_guard_window(window_name, std::move(on_handover)) ? InstanceRole::first
                                                                    : InstanceRole::unguarded;
  }
  CloseHandle(guard);

  HWND running = FindWindowW(window_name.c_str(), window_name.c_str());
  // The running copy has its mutex but no window yet: go on, and stop at the port.
  if (running == nullptr) return InstanceRole::unguarded;
  DWORD owner = 0;
  GetWindowThreadProcessId(running, &owner);
  // Lets the running copy bring its window to the front on our behalf.
  AllowSetForegroundWindow(owner);

  std::string message = encode_handover(our_launch);
  COPYDATASTRUCT data{};
  data.dwData = handover_tag;
  data.cbData = DWORD(message.size());
  data.lpData = message.data();
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                      answer_timeout_ms, &answer);
  return InstanceRole::handed_over;
}

}  // namespace quenlark::platform
