#include <windows.h>

#include <map>
#include <memory>
#include <utility>

#include "platform/desktop/desktop_shell.hpp"
#include "platform/desktop/window_backend_windows.hpp"

namespace quenlark::platform {
namespace {

constexpr UINT loop_ready_message = WM_APP + 1;
// A browser that ends on its own is started again; one that keeps ending soon after its start
// gives way to our own window on its third ending in a row. A run this long counts as healthy.
constexpr int quick_endings_allowed = 3;
constexpr ULONGLONG healthy_run_ms = 60000;

class WindowRecord;

std::map<std::string, WindowRecord*>& windows() {
  static std::map<std::string, WindowRecord*> by_label;
  return by_label;
}

HICON& icon_slot() {
  static HICON icon = nullptr;
  return icon;
}

// One labelled window, whichever backend shows it. DesktopWindow handles point here, so a backend
// can be replaced without invalidating them.
class WindowRecord final : public WindowOwner {
 public:
  WindowRecord(std::string label, WindowOptions options)
      : label_(std::move(label)), options_(std::move(options)) {}

  std::string build() {
    bool started_none = false;
    started_at_ = GetTickCount64();
    backend_ = start_browser_app_window(options_, *this, started_none);
    if (backend_) return {};
    return show_fallback(started_none ? FallbackReason::browser_did_not_start
                                      : FallbackReason::no_browser_found);
  }

  const std::string& label() const { return label_; }
  WindowBackend* backend() const { return backend_.get(); }
  void set_listener(std::function<void(const WindowEvent&)> listener) {
    listener_ = std::move(listener);
  }

  void close_requested() override {
    if (listener_) listener_(WindowEvent{WindowEventKind::close_requested});
  }

  void ended() override {
    windows().erase(label_);
    const bool last = windows().empty();
    delete this;
    if (last) PostQuitMessage(0);
  }

  void start_failed() override {
    // Ends the failed backend's job before our window replaces it.
    backend_.reset();
    if (!show_fallback(FallbackReason::browser_did_not_start).empty()) ended();
  }

  // The server goes on serving OBS; only the window comes back, at the size it had.
  void browser_ended() override {
    const auto physical = backend_->inner_size();
    const auto scale = backend_->scale_factor();
    if (physical && scale && *scale > 0) {
      options_.width = physical->first / *scale;
      options_.height = physical->second / *scale;
    }
    backend_.reset();  // ends what is left of the browser
    if (GetTickCount64() - started_at_ >= healthy_run_ms) quick_endings_ = 0;
    // build() shows our own window itself when no browser starts again.
    const std::string failure = ++quick_endings_ < quick_endings_allowed
                                    ? build()
                                    : show_fallback(FallbackReason::browser_did_not_start);
    if (!failure.empty()) ended();
  }

 private:
  std::string show_fallback(FallbackReason reason) {
    auto [backend, failure] = build_fallback_window(options_, *this, reason);
    backend_ = std::move(backend);
    return backend_ ? std::string() : failure;
  }

  std::string label_;
  WindowOptions options_;
  std::unique_ptr<WindowBackend> backend_;
  std::function<void(const WindowEvent&)> listener_;
  ULONGLONG started_at_ = 0;
  int quick_endings_ = 0;
};

WindowRecord* record_of(void* window) { return static_cast<WindowRecord*>(window); }

}  // namespace

HICON default_window_icon() { return icon_slot(); }

std::string DesktopWindow::label() const { return record_of(window_)->label(); }

std::string DesktopWindow::show() const {
  if (WindowBackend* backend = record_of(window_)->backend()) backend->show();
  return {};
}

std::string DesktopWindow::set_focus() const {
  if (WindowBackend* backend = record_of(window_)->backend()) backend->set_focus();
  return {};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> DesktopWindow::inner_size() const {
  WindowBackend* backend = record_of(window_)->backend();
  return backend ? backend->inner_size() : std::nullopt;
}

std::optional<double> DesktopWindow::scale_factor() const {
  WindowBackend* backend = record_of(window_)->backend();
  return backend ? backend->scale_factor() : std::nullopt;
}

void DesktopWindow::on_window_event(std::function<void(const WindowEvent&)> listener) const {
  record_of(window_)->set_listener(std::move(listener));
}

std::string desktop_init(int&, char**&) {
  // Sizes in logical pixels mean the same on every monitor only when we scale ourselves; it also
  // makes another process's window measure in physical pixels.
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
  if (icon != nullptr) icon_slot() = icon;
}

std::pair<std::optional<DesktopWindow>, std::string> build_window(const WindowOptions& options) {
  if (windows().count(options.label))
    return {std::nullopt, "a window labelled " + options.label + " already exists"};
  auto record = std::make_unique<WindowRecord>(options.label, options);
  windows()[options.label] = record.get();
  if (auto failure = record->build(); !failure.empty()) {
    windows().erase(options.label);
    return {std::nullopt, failure};
  }
  return {DesktopWindow(record.release()), {}};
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
    // Tab and the arrow keys move between our window's controls.
    if (HWND top = GetAncestor(message.hwnd, GA_ROOT); top && IsDialogMessageW(top, &message))
      continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace quenlark::platform
