#pragma once
// What shows the one window on Windows: a browser app window that we start and follow, or, when no
// such browser starts, our own window of controls. A backend reports to its owner, the window
// record that DesktopWindow handles point to; the owner outlives every backend it holds.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/desktop/desktop_shell.hpp"

namespace quenlark::platform {

// Why our own window is shown instead of a browser app window.
enum class FallbackReason { no_browser_found, browser_did_not_start };

class WindowOwner {
 public:
  // The user closed the window: the listener runs while the window's size can still be read.
  virtual void close_requested() = 0;
  // The window is gone; the owner deletes the backend, so the caller returns at once.
  virtual void ended() = 0;
  // The browser ended, or was ended for taking too long, before it showed a window; the owner
  // replaces (deletes) the backend.
  virtual void start_failed() = 0;
  // The browser ended on its own after it showed its window (it crashed, or was ended from
  // outside): no close request. The owner replaces (deletes) the backend.
  virtual void browser_ended() = 0;

 protected:
  ~WindowOwner() = default;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void show() = 0;
  virtual void set_focus() = 0;
  // Physical pixels; for a window of another process, as last measured.
  virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> inner_size() const = 0;
  virtual std::optional<double> scale_factor() const = 0;
};

// The icon given to set_default_window_icon, or nullptr.
HICON default_window_icon();

// Starts the system's Chromium-family browser (Microsoft Edge, else Google Chrome) showing only
// `options.url` as an app window, in a job that ends it with us. Nothing when none is registered
// or none starts; `started_none` is then set when one was registered but none could be started.
std::unique_ptr<WindowBackend> start_browser_app_window(const WindowOptions& options,
                                                        WindowOwner& owner, bool& started_none);

// Opens `options.url` in the default browser and shows a window of controls saying so.
std::pair<std::unique_ptr<WindowBackend>, std::string> build_fallback_window(
    const WindowOptions& options, WindowOwner& owner, FallbackReason reason);

}  // namespace quenlark::platform
