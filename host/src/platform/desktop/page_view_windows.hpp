#pragma once
// What the main window shows of the page. A web view hosted in the window would implement this
// too; until one can be built, the page opens in the default browser.

#include <windows.h>

#include <memory>
#include <string>

namespace quenlark::platform {

class PageView {
 public:
  virtual ~PageView() = default;
  // Called once the window exists.
  virtual void load(const std::string& url) = 0;
  // The window was brought forward for the user: bring the page along.
  virtual void bring_forward() = 0;
  // Paints the window's client area (a view that covers it paints nothing).
  virtual void paint(HWND window, HDC context, UINT dpi) = 0;
};

// Opens the page in the default browser and shows its address with a line saying so.
std::unique_ptr<PageView> make_browser_page_view();

}  // namespace quenlark::platform
