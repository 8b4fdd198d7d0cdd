#include <windows.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "platform/desktop/desktop_shell.hpp"
#include "platform/desktop/page_view_windows.hpp"
#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {
namespace {

constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_style_ex = 0;
constexpr UINT loop_ready_message = WM_APP + 1;

struct WindowRecord {
  std::string label;
  double min_width = 0;  // logical pixels
  double min_height = 0;
  std::unique_ptr<PageView> view;
  std::function<void(const WindowEvent&)> listener;
};

std::map<std::string, HWND>& windows() {
  static std::map<std::string, HWND> by_label;
  return by_label;
}

HICON& default_icon() {
  static HICON icon = nullptr;
  return icon;
}

WindowRecord* record_of(HWND window) {
  return reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

HWND handle_of(void* window) { return static_cast<HWND>(window); }

// The outer size that gives this inner size, in physical pixels at `dpi`.
SIZE outer_size(double width, double height, UINT dpi) {
  RECT frame{0, 0, LONG(std::lround(width * dpi / 96.0)), LONG(std::lround(height * dpi / 96.0))};
  AdjustWindowRectExForDpi(&frame, window_style, FALSE, window_style_ex, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  WindowRecord* record = record_of(window);
  if (record == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const SIZE least = outer_size(record->min_width, record->min_height, GetDpiForWindow(window));
      limits->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case WM_SIZE:
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      HDC context = BeginPaint(window, &paint);
      if (record->view) record->view->paint(window, context, GetDpiForWindow(window));
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      if (record->listener) record->listener(WindowEvent{WindowEventKind::close_requested});
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      windows().erase(record->label);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      delete record;
      if (windows().empty()) PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

std::string DesktopWindow::label() const {
  WindowRecord* record = record_of(handle_of(window_));
  return record ? record->label : "";
}

std::string DesktopWindow::show() const {
  HWND window = handle_of(window_);
  ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
  return {};
}

std::string DesktopWindow::set_focus() const {
  HWND window = handle_of(window_);
  // The launch that handed over allowed us to take the foreground.
  SetForegroundWindow(window);
  SetFocus(window);
  if (WindowRecord* record = record_of(window); record && record->view)
    record->view->bring_forward();
  return {};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> DesktopWindow::inner_size() const {
  RECT area{};
  if (!GetClientRect(handle_of(window_), &area) || area.right <= 0 || area.bottom <= 0)
    return std::nullopt;
  return std::make_pair(std::uint32_t(area.right), std::uint32_t(area.bottom));
}

std::optional<double> DesktopWindow::scale_factor() const {
  const UINT dpi = GetDpiForWindow(handle_of(window_));
  if (dpi == 0) return std::nullopt;
  return dpi / 96.0;
}

void DesktopWindow::on_window_event(std::function<void(const WindowEvent&)> listener) const {
  if (WindowRecord* record = record_of(handle_of(window_))) record->listener = std::move(listener);
}

std::string desktop_init(int&, char**&) {
  // Sizes in logical pixels mean the same on every monitor only when we scale ourselves.
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return "cannot initialise COM";
  return {};
}

void set_default_window_icon(unsigned width, unsigned height,
                             const std::vector<unsigned char>& rgba) {
  if (width == 0 || height == 0 || rgba.size() != std::size_t(width) * height * 4) return;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = LONG(width);
  header.bV5Height = -LONG(height);  // rows from the top
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return;
  auto* out = static_cast<unsigned char*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    out[i] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i];
    out[i + 3] = rgba[i + 3];
  }
  HBITMAP mask = CreateBitmap(int(width), int(height), 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask;
  info.hbmColor = colour;
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(mask);
  if (icon != nullptr) default_icon() = icon;
}

std::pair<std::optional<DesktopWindow>, std::string> build_window(const WindowOptions& options) {
  if (windows().count(options.label))
    return {std::nullopt, "a window labelled " + options.label + " already exists"};
  const std::wstring type_name = wide_from_utf8(options.label);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.style = CS_HREDRAW | CS_VREDRAW;
  type.lpfnWndProc = window_procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hIcon = default_icon();
  type.hIconSm = default_icon();
  type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  type.lpszClassName = type_name.c_str();
  if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return {std::nullopt, "cannot register the window class"};

  auto* record = new WindowRecord{
      options.label, options.min_width, options.min_height, make_browser_page_view(), {}};
  // Sized for the main monitor first; corrected below once the window knows its own.
  UINT dpi = GetDpiForSystem();
  SIZE size = outer_size(options.width, options.height, dpi);
  HWND window = CreateWindowExW(
      window_style_ex, type_name.c_str(), wide_from_utf8(options.title).c_str(), window_style,
      CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, type.hInstance, record);
  if (window == nullptr) {
    delete record;
    return {std::nullopt, "cannot create a window"};
  }
  windows()[options.label] = window;
  if (const UINT own = GetDpiForWindow(window); own != 0 && own != dpi) {
    size = outer_size(options.width, options.height, own);
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  record->view->load(options.url);
  return {DesktopWindow(window), {}};
}

std::optional<DesktopWindow> find_window(const std::string& label) {
  auto it = windows().find(label);
  if (it == windows().end()) return std::nullopt;
  return DesktopWindow(it->second);
}

void run_event_loop(std::function<void()> on_ready) {
  MSG message{};
  // Gives this thread its message queue, so the post below cannot be lost.
  PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  PostThreadMessageW(GetCurrentThreadId(), loop_ready_message, 0, 0);
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == loop_ready_message) {
      if (on_ready) std::exchange(on_ready, nullptr)();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace quenlark::platform
