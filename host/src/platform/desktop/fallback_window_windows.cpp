// Our own window, shown only when no browser app window could be started: the page is opened in
// the default browser, and the window says so in Japanese and English, shows the address and
// offers to open it again. Closing it ends the program, as the app window's close does.
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/desktop/window_backend_windows.hpp"
#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {
namespace {

// CreateWindowExW and outer_size share this style, so the frame that outer_size adds to the inner
// size matches the window that is actually built.
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW;
constexpr DWORD window_style_ex = 0;
constexpr const wchar_t* class_name = L"QuenlarkPageAddress";
// The button's child id; WM_COMMAND carries it in the low word of wparam, which is how its clicks
// are told apart.
constexpr int open_again_id = 101;
// lay_out scales these by the window's DPI, so 24 becomes 36 at 144 dpi.
constexpr int margin = 24;  // logical pixels
constexpr int gap = 12;

constexpr const wchar_t* intro_text =
    L"Quenlark \u306e\u30b3\u30f3\u30c8\u30ed\u30fc\u30eb\u30da\u30fc\u30b8\u306e"
    L"\u30a2\u30c9\u30ec\u30b9:\r\n"
    L"The address of the Quenlark control page:";
constexpr const wchar_t* open_again_text =
    L"\u30da\u30fc\u30b8\u3092\u3082\u3046\u4e00\u5ea6\u958b\u304f / Open the page again";
constexpr const wchar_t* closing_text =
    L"\u3053\u306e\u30a6\u30a3\u30f3\u30c9\u30a6\u3092\u9589\u3058\u308b\u3068 Quenlark "
    L"\u306f\u7d42\u4e86\u3057\u307e\u3059\u3002\r\n"
    L"Closing this window ends Quenlark.";

// Picks one of four texts from two choices: whether any browser was found at all, and whether the
// default browser opened the page.
std::wstring status_text(FallbackReason reason, bool opened) {
  std::wstring japanese, english;
  if (reason == FallbackReason::no_browser_found) {
    japanese =
        L"Microsoft Edge \u3082 Google Chrome \u3082\u898b\u3064\u304b\u308a\u307e\u305b\u3093"
        L"\u3067\u3057\u305f\u3002";
    english = L"Neither Microsoft Edge nor Google Chrome was found. ";
  } else {
    japanese =
        L"Microsoft Edge / Google Chrome \u3092\u8d77\u52d5\u3067\u304d\u307e\u305b\u3093"
        L"\u3067\u3057\u305f\u3002";
    english = L"Microsoft Edge or Google Chrome could not be started. ";
  }
  if (opened) {
    japanese +=
        L"\u30da\u30fc\u30b8\u3092\u65e2\u5b9a\u306e\u30d6\u30e9\u30a6\u30b6\u30fc\u3067"
        L"\u958b\u304d\u307e\u3057\u305f\u3002";
    english += L"The page was opened in your default web browser.";
  } else {
    japanese +=
        L"\u65e2\u5b9a\u306e\u30d6\u30e9\u30a6\u30b6\u30fc\u3082\u8d77\u52d5\u3067\u304d"
        L"\u307e\u305b\u3093\u3067\u3057\u305f\u3002\u4e0a\u306e\u30a2\u30c9\u30ec\u30b9\u3092"
        L"\u30d6\u30e9\u30a6\u30b6\u30fc\u3067\u958b\u3044\u3066\u304f\u3060\u3055\u3044\u3002";
    english +=
        L"The default web browser could not be started either: open the address above in a "
        L"web browser.";
  }
  // The two languages go on separate lines, non-English first, as in the other texts.
  return japanese + L"\r\n" + english;
}

// The outer size that gives this inner size, in physical pixels at `dpi`.
SIZE outer_size(double width, double height, UINT dpi) {
  // Logical to physical: an 800 by 600 inner size at 144 dpi becomes 1200 by 900, and the frame
  // and caption for the same style are then added around it, with no menu.
  RECT frame{0, 0, LONG(std::lround(width * dpi / 96.0)), LONG(std::lround(height * dpi / 96.0))};
  AdjustWindowRectExForDpi(&frame, window_style, FALSE, window_style_ex, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

class FallbackWindow final : public WindowBackend {
 public:
  // Keeps only what is needed after create: the address for open_page, and the minimum size for
  // every WM_GETMINMAXINFO. Size and title are read once, in create.
  FallbackWindow(const WindowOptions& options, WindowOwner& owner, FallbackReason reason)
      : owner_(owner),
        reason_(reason),
        address_(wide_from_utf8(options.url)),
        min_width_(options.min_width),
        min_height_(options.min_height) {}

  // Clearing the pointer first means that messages sent while DestroyWindow runs find no object
  // and go to DefWindowProcW instead.
  ~FallbackWindow() override {
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    if (font_ != nullptr) DeleteObject(font_);
  }

  // The order matters. The controls exist before any resize, so the WM_SIZE it sends can lay them
  // out. apply_font lays out with the final font, and open_page sets the status before the window
  // is first shown. Returns an empty text on success.
  std::string create(const WindowOptions& options) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hIcon = default_window_icon();
    type.hIconSm = default_window_icon();
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    type.lpszClassName = class_name;
    // A class already registered is accepted, so a second fallback window in the same process can
    // still be built.
    if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return "cannot register the window class";

    // Sized for the main monitor first; corrected below once the window knows its own.
    const UINT dpi = GetDpiForSystem();
    SIZE size = outer_size(options.width, options.height, dpi);
    window_ = CreateWindowExW(window_style_ex, class_name, wide_from_utf8(options.title).c_str(),
                              window_style, CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr,
                              nullptr, type.hInstance, this);
    if (window_ == nullptr) return "cannot create a window";
    add_controls();
    // GetDpiForWindow gives 0 on failure, and then the size for the main monitor is kept. At 96
    // system dpi and 144 own dpi, an 800 by 600 inner size is redone as 1200 by 900.
    if (const UINT own = GetDpiForWindow(window_); own != 0 && own != dpi) {
      size = outer_size(options.width, options.height, own);
      SetWindowPos(window_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
    }
    apply_font();
    open_page();
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    return {};
  }

  // A minimised window is restored rather than only shown.
  void show() override { ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW); }

  void set_focus() override {
    // The launch that handed over allowed us to take the foreground.
    SetForegroundWindow(window_);
    // Keyboard focus goes to the button, so Enter or Space reopens the page at once.
    SetFocus(open_again_);
  }

  std::optional<std::pair<std::uint32_t, std::uint32_t>> inner_size() const override {
    RECT area{};
    // The client rectangle starts at 0,0, so right and bottom are the size. An empty area gives
    // nullopt rather than a zero size.
    if (!GetClientRect(window_, &area) || area.right <= 0 || area.bottom <= 0) return std::nullopt;
    return std::make_pair(std::uint32_t(area.right), std::uint32_t(area.bottom));
  }

  std::optional<double> scale_factor() const override {
    const UINT dpi = GetDpiForWindow(window_);
    if (dpi == 0) return std::nullopt;
    // 144 dpi gives 1.5.
    return dpi / 96.0;
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_GETMINMAXINFO arrives before WM_NCCREATE, so that first one finds no object and gets the
    // default limits.
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<FallbackWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        // The minimum is given as an inner logical size, so it is turned into an outer physical
        // size at the window's current DPI.
        const SIZE least = outer_size(self->min_width_, self->min_height_, GetDpiForWindow(window));
        limits->ptMinTrackSize = {least.cx, least.cy};
        return 0;
      }
      case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // The rectangle the system suggests keeps the window at the same logical size on the new
        // monitor. The font is then rebuilt for the new DPI.
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        self->apply_font();
        return 0;
      }
      case WM_SIZE:
        self->lay_out();
        return 0;
      case WM_CTLCOLORSTATIC:
        // Texts and the read-only address sit on the window's own background.
        SetBkColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOW));
        SetTextColor(reinterpret_cast<HDC>(wparam), GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      case WM_COMMAND:
        // Only clicks on the button count; other notifications are ignored.
        if (LOWORD(wparam) == open_again_id && HIWORD(wparam) == BN_CLICKED) self->open_page();
        return 0;
      case WM_CLOSE:
        // The listener hears of the close before ended deletes the record and, with it, this
        // object, so nothing of self may be touched after that call. Returning 0 keeps
        // DefWindowProcW from destroying the window a second time.
        self->owner_.close_requested();
        self->owner_.ended();  // deletes self, which destroys the window
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  HWND add(const wchar_t* type, const wchar_t* text, DWORD style, int id = 0) {
    // Children start at zero size; lay_out gives them their places. The id travels in the
    // menu-handle parameter, as Windows expects for child windows.
    return CreateWindowExW(0, type, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
  }

  void add_controls() {
    intro_ = add(L"STATIC", intro_text, SS_LEFT | SS_NOPREFIX);
    // An edit box, so the address can be selected and copied.
    address_box_ = add(L"EDIT", address_.c_str(), ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP);
    status_ = add(L"STATIC", L"", SS_LEFT | SS_NOPREFIX);
    open_again_ = add(L"BUTTON", open_again_text, BS_PUSHBUTTON | WS_TABSTOP, open_again_id);
    closing_ = add(L"STATIC", closing_text, SS_LEFT | SS_NOPREFIX);
  }

  // The system's message font at the window's scale, for every control.
  void apply_font() {
    // A failed DPI query (0) falls back to 96, as do smaller values.
    const UINT dpi = std::max<UINT>(GetDpiForWindow(window_), 96);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
      font = CreateFontIndirectW(&metrics.lfMessageFont);
    if (font == nullptr) return;
    // FALSE skips an immediate redraw; the MoveWindow calls in lay_out repaint.
    for (HWND control : {intro_, address_box_, status_, open_again_, closing_})
      SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The old font is deleted only after every control has switched to the new one.
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
    lay_out();
  }

  // The height that `control`'s text takes, wrapped at `width`.
  int text_height(HWND control, int width) const {
    const int length = GetWindowTextLengthW(control);
    // One extra character for the terminator that GetWindowTextW writes, trimmed off again below.
    std::wstring text(std::size_t(length) + 1, L'\0');
    GetWindowTextW(control, text.data(), length + 1);
    text.resize(std::size_t(length));
    HDC context = GetDC(control);
    // Before apply_font has run, the stock GUI font stands in for measuring.
    HGDIOBJ previous = SelectObject(context, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
    RECT box{0, 0, width, 0};
    // DT_CALCRECT keeps the width and grows the bottom to the wrapped text's height without
    // drawing.
    DrawTextW(context, text.c_str(), int(text.size()), &box,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, previous);
    ReleaseDC(control, context);
    // Never less than one line, so an empty status still gets a line of space.
    return std::max<int>(box.bottom, metrics.tmHeight);
  }

  void lay_out() {
    // WM_SIZE arrives during creation, before the controls exist; the last control created stands
    // for all of them.
    if (window_ == nullptr || closing_ == nullptr) return;
    const UINT dpi = std::max<UINT>(GetDpiForWindow(window_), 96);
    auto scaled = [dpi](int logical) { return MulDiv(logical, int(dpi), 96); };
    RECT area{};
    GetClientRect(window_, &area);
    const int left = scaled(margin);
    // The width never falls below 100 logical pixels. A 400-pixel client area at 96 dpi leaves 400
    // - 48 = 352.
    const int width = std::max<int>(area.right - 2 * left, scaled(100));
    int top = scaled(margin);
    auto place = [&](HWND control, int height, int control_width) {
      MoveWindow(control, left, top, control_width, height, TRUE);
      top += height + scaled(gap);
    };
    // A width of 2^20 prevents wrapping, so this is the height of a single line.
    const int line = text_height(address_box_, 1 << 20);  // one line of the font
    place(intro_, text_height(intro_, width), width);
    // The extra 8 and 14 logical pixels leave room for the edit box's border and the button's
    // face.
    place(address_box_, line + scaled(8), width);
    place(status_, text_height(status_, width), width);
    // The button is no wider than 320 logical pixels, even in a wide window.
    place(open_again_, line + scaled(14), std::min(width, scaled(320)));
    place(closing_, text_height(closing_, width), width);
  }

  void open_page() {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(window_, L"open", address_.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32. The status height may change with the
    // new text, hence the new layout.
    SetWindowTextW(status_, status_text(reason_, result > 32).c_str());
    lay_out();
  }

  // The owner is the window's record; its ended deletes this object.
  WindowOwner& owner_;
  FallbackReason reason_;
  std::wstring address_;
  double min_width_;
  double min_height_;
  // Null until create succeeds; the destructor relies on that.
  HWND window_ = nullptr;
  HWND intro_ = nullptr;
  HWND address_box_ = nullptr;
  HWND status_ = nullptr;
  HWND open_again_ = nullptr;
  HWND closing_ = nullptr;
  // Owned here: replaced in apply_font and deleted in the destructor.
  HFONT font_ = nullptr;
};

}  // namespace

std::pair<std::unique_ptr<WindowBackend>, std::string> build_fallback_window(
    const WindowOptions& options, WindowOwner& owner, FallbackReason reason) {
  auto window = std::make_unique<FallbackWindow>(options, owner, reason);
  // On failure the unique_ptr deletes the object, and its destructor takes down any window already
  // created.
  if (auto failure = window->create(options); !failure.empty()) return {nullptr, failure};
  return {std::unique_ptr<WindowBackend>(std::move(window)), std::string()};
}

}  // namespace quenlark::platform
