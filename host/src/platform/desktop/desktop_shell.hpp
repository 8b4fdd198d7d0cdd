#pragma once
// Our desktop layer: GTK 3 windows holding a WebKit view. Everything here runs on the main thread.
// Pages reach the host only over HTTP: no message channel is open to their scripts (a host-side
// observer of the page may have one, in a script world of its own).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenlark::platform {

struct WindowOptions {
  std::string label;
  std::string url;
  std::string title;
  double width = 0;  // inner size, logical pixels
  double height = 0;
  double min_width = 0;
  double min_height = 0;
  // Where a view that is a browser of its own keeps its profile; views that keep nothing ignore it.
  std::filesystem::path web_data_folder;
  // The application's identifier, under which a window of another program that shows ours is
  // grouped and pinned on the taskbar, where the system has one.
  std::string app_id;
};

enum class WindowEventKind { close_requested };
struct WindowEvent {
  WindowEventKind kind;
};

// A handle of a built window; copies refer to the same window. `window` is the system's own
// (a GtkWindow, an HWND).
class DesktopWindow {
 public:
  explicit DesktopWindow(void* window) : window_(window) {}

  std::string label() const;
  // Each returns an error text, empty on success.
  std::string show() const;
  std::string set_focus() const;
  // Inner (client) area in physical pixels.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> inner_size() const;
  std::optional<double> scale_factor() const;
  // Called for window events; a close request goes on to close the window afterwards.
  void on_window_event(std::function<void(const WindowEvent&)> listener) const;

 private:
  void* window_;
};

// Opens the display; an error text when there is none.
std::string desktop_init(int& argc, char**& argv);

void set_default_window_icon(unsigned width, unsigned height,
                             const std::vector<unsigned char>& rgba);

// Builds and shows a window with a web view loading `options.url`, or returns an error text.
std::pair<std::optional<DesktopWindow>, std::string> build_window(const WindowOptions& options);

std::optional<DesktopWindow> find_window(const std::string& label);

// Runs `on_ready` once the loop runs, then the loop until the last window has closed.
void run_event_loop(std::function<void()> on_ready);

}  // namespace quenlark::platform
