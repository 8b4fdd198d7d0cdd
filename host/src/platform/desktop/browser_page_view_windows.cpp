/*
 * A PageView that shows no page of its own. load stores the address and opens it in the default
 * browser through the shell's "open" verb, and bring_forward opens it again the same way. paint
 * fills the client area with the address above a fixed notice. The address is the only state these
 * calls share, so a paint before any load shows only the notice under two blank lines.
 */
#include "platform/desktop/page_view_windows.hpp"
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {
namespace {

constexpr const wchar_t* notice =
    L"The Quenlark page is open in your web browser. Closing this window ends Quenlark.";

class BrowserPageView final : public PageView {
 public:
  void load(const std::string& url) override {
    address_ = wide_from_utf8(url);
    open_in_browser();
  }

  void bring_forward() override { open_in_browser(); }

  void paint(HWND window, HDC context, UINT dpi) override {
    RECT area{};
    GetClientRect(window, &area);
    FillRect(context, &area, GetSysColorBrush(COLOR_WINDOW));
    // A negative height asks for an 11-point character height at this DPI; at 96 dpi MulDiv(11,
    // 96, 72) rounds 14.67 up to 15 pixels.
    HFONT font = CreateFontW(-MulDiv(11, int(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ previous = SelectObject(context, font);
    SetBkMode(context, TRANSPARENT);
    SetTextColor(context, GetSysColor(COLOR_WINDOWTEXT));
    const std::wstring text = address_ + L"\n\n" + notice;
    RECT box = area;
    // The margin is 24 logical pixels on each side, so 36 physical at 144 dpi.
    InflateRect(&box, -MulDiv(24, int(dpi), 96), -MulDiv(24, int(dpi), 96));
    DrawTextW(context, text.c_str(), int(text.size()), &box, DT_CENTER | DT_WORDBREAK);
    SelectObject(context, previous);
    DeleteObject(font);
  }

 private:
  void open_in_browser() const {
    // Before any load there is no address, so nothing is opened.
    if (address_.empty()) return;
    ShellExecuteW(nullptr, L"open", address_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }

  std::wstring address_;
};

}  // namespace

std::unique_ptr<PageView> make_browser_page_view() { return std::make_unique<BrowserPageView>(); }

}  // namespace quenlark::platform
