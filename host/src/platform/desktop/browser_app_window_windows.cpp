// The one window as a browser app window: Microsoft Edge (or else Google Chrome), found through the
// registry's App Paths, started by us with a profile of its own so that it is a browser process of
// ours, showing only the page. It lives in a job that ends it when we end, however we end. We
// follow its top-level window from outside: to bring it forward, to measure it, to hold its
// minimum size, to give it our icon, and to tell the user's close from a browser that ended on
// its own.
#include <windows.h>
// After windows.h, which they build on.
#include <propsys.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/command_line_windows.hpp"
#include "platform/desktop/window_backend_windows.hpp"
#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {
namespace {

constexpr UINT follow_interval_ms = 100;
// A browser that has shown no window by then is ended, and our own window shows instead: the user
// would otherwise see nothing at all, and a later launch could not bring anything forward.
constexpr ULONGLONG window_time_limit_ms = 30000;
constexpr UINT_PTR follow_timer = 1;
// The inner area is fitted until it has kept the asked size for three ticks, for five seconds at
// most.
constexpr int fit_ticks = 50;
constexpr int fitted_ticks = 3;
constexpr const wchar_t* follower_class = L"QuenlarkBrowserFollower";
// Once its window is gone, the browser tells how it went by its exit code: Edge and Chrome end
// with 0 after the user closed their last window, and with another code when they crash (the
// exception's code) or are ended from outside (Task Manager and taskkill give 1). One that still
// runs this long after its window went is taken as closed by the user and staying in the
// background, as a browser may; the job ends it with us.
constexpr ULONGLONG exit_wait_ms = 5000;
// After the user's close the page's last save may still be on its way: we keep serving until the
// browser's processes have ended, which can send nothing more, and a tick longer for a request
// they sent last, but no longer than this.
constexpr ULONGLONG close_wait_ms = 2000;
constexpr int settle_ticks = 2;
// Our icon group in the executable's resources.
constexpr WORD icon_resource = 32512;
// The taskbar's keys of a window's identity (PKEY_AppUserModel_*).
constexpr GUID app_user_model = {
    0x9f4c2855, 0x9f79, 0x4b39, {0xa8, 0xd0, 0xe1, 0xd4, 0x2d, 0xe1, 0xd5, 0xf3}};
constexpr PROPERTYKEY relaunch_command_key{app_user_model, 2};
constexpr PROPERTYKEY relaunch_icon_key{app_user_model, 3};
constexpr PROPERTYKEY relaunch_name_key{app_user_model, 4};
constexpr PROPERTYKEY app_id_key{app_user_model, 5};
constexpr const wchar_t* app_paths = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// A REG_EXPAND_SZ value comes expanded, as REG_SZ.
std::wstring default_value(HKEY key) {
  DWORD size = 0;
  if (RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return {};
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = DWORD(text.size() * sizeof(wchar_t));
  if (RegGetValueW(key, nullptr, nullptr, RRF_RT_REG_SZ, nullptr, text.data(), &size) !=
      ERROR_SUCCESS)
    return {};
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

// The registered program files, Edge before Chrome; for each, the user's entry first, then the
// machine's in both registry views. Only absolute paths: a bare name would be looked for in the
// working folder.
std::vector<std::wstring> registered_browsers() {
  struct Place {
    HKEY root;
    REGSAM view;
  };
  const Place places[] = {{HKEY_CURRENT_USER, 0},
                          {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY},
                          {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}};
  std::vector<std::wstring> found;
  for (const wchar_t* name : {L"msedge.exe", L"chrome.exe"}) {
    for (const Place& place : places) {
      HKEY key = nullptr;
      if (RegOpenKeyExW(place.root, (std::wstring(app_paths) + name).c_str(), 0,
                        KEY_QUERY_VALUE | place.view, &key) != ERROR_SUCCESS)
        continue;
      std::wstring path = default_value(key);
      RegCloseKey(key);
      if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
      if (path.empty() || !std::filesystem::path(path).is_absolute()) continue;
      if (std::find(found.begin(), found.end(), path) == found.end()) found.push_back(path);
    }
  }
  return found;
}

struct ProcessStart {
  HANDLE job = nullptr;
  HANDLE process = nullptr;
  DWORD id = 0;
};

// Started suspended and put in the job before it runs a single instruction, so nothing it starts
// escapes the job either.
std::optional<ProcessStart> start_in_job(const std::wstring& program, std::wstring line) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return std::nullopt;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return std::nullopt;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring folder = std::filesystem::path(program).parent_path().wstring();
  // Nothing of ours is inherited: our listening socket must not outlive us in the browser.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    CloseHandle(job);
    return std::nullopt;
  }
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    // A browser that could outlive us would keep a control page running without a host.
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    return std::nullopt;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  return ProcessStart{job, process.hProcess, process.dwProcessId};
}

class BrowserAppWindow final : public WindowBackend {
 public:
  BrowserAppWindow(WindowOwner& owner, ProcessStart started, const WindowOptions& options)
      : owner_(owner),
        job_(started.job),
        process_(started.process),
        process_id_(started.id),
        asked_width_(options.width),
        asked_height_(options.height),
        min_width_(options.min_width),
        min_height_(options.min_height),
        app_id_(wide_from_utf8(options.app_id)),
        title_(wide_from_utf8(options.title)) {}

  ~BrowserAppWindow() override {
    if (follower_ != nullptr) {
      KillTimer(follower_, follow_timer);
      SetWindowLongPtrW(follower_, GWLP_USERDATA, 0);
      DestroyWindow(follower_);
    }
    if (window_process_ != nullptr && window_process_ != process_) CloseHandle(window_process_);
    for (HICON icon : {big_icon_, small_icon_})
      if (icon != nullptr && icon != default_window_icon()) DestroyIcon(icon);
    CloseHandle(process_);
    CloseHandle(job_);  // ends whatever of the browser still runs
  }

  bool start_following() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = follower_class;
    if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    follower_ = CreateWindowExW(0, follower_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                type.hInstance, nullptr);
    if (follower_ == nullptr) return false;
    SetWindowLongPtrW(follower_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return SetTimer(follower_, follow_timer, follow_interval_ms, nullptr) != 0;
  }

  void show() override {
    if (window_ == nullptr) return;
    // Brought forward for the user, the window is theirs: a resize they make from now on must
    // not be undone by the fitting.
    fit_ticks_left_ = 0;
    // Asynchronous: a browser that hangs must not hang us.
    ShowWindowAsync(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  }

  void set_focus() override {
    // The launch that handed over allowed us to take the foreground, and so to give it.
    if (window_ != nullptr) SetForegroundWindow(window_);
  }

  std::optional<std::pair<std::uint32_t, std::uint32_t>> inner_size() const override {
    if (width_ == 0 || height_ == 0) return std::nullopt;
    return std::make_pair(width_, height_);
  }

  std::optional<double> scale_factor() const override {
    if (dpi_ == 0) return std::nullopt;
    return dpi_ / 96.0;
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<BrowserAppWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_TIMER && wparam == follow_timer) {
      self->follow();  // may delete self
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void follow() {
    if (closing_since_ != 0) {
      follow_close();  // may delete self
      return;
    }
    if (window_ != nullptr && !(IsWindow(window_) && IsWindowVisible(window_))) window_ = nullptr;
    if (window_ == nullptr) {
      window_ = find_job_window();
      if (window_ != nullptr) adopt_window();
    }
    if (window_ == nullptr) {
      if (seen_) {
        follow_gone_window();  // may delete self
      } else if (job_is_empty() || GetTickCount64() - started_at_ > window_time_limit_ms) {
        owner_.start_failed();
      }
      return;
    }
    if (fit_ticks_left_ > 0) {
      --fit_ticks_left_;
      fit_inner_size();
    } else {
      hold_minimum_size();
    }
    give_icon();
    measure();
  }

  void adopt_window() {
    gone_since_ = 0;
    if (!seen_) {
      seen_ = true;
      fit_ticks_left_ = fit_ticks;
    }
    DWORD id = 0;
    GetWindowThreadProcessId(window_, &id);
    if (window_process_ != nullptr && window_process_ != process_) CloseHandle(window_process_);
    window_process_ = id == process_id_
                          ? process_
                          : OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    give_identity();
  }

  // On the taskbar the window is Quenlark's, not the browser's: grouped apart from the user's own
  // browser windows, shown with our icon, and pinned as a start of Quenlark. Where the system
  // keeps no such identity for the window, nothing changes.
  void give_identity() {
    if (app_id_.empty()) return;
    wchar_t own[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const std::wstring program(own, length);
    IPropertyStore* store = nullptr;
    if (FAILED(SHGetPropertyStoreForWindow(window_, IID_PPV_ARGS(&store))) || store == nullptr)
      return;
    // The relaunch keys count only when they are set before the identifier.
    const std::pair<const PROPERTYKEY*, std::wstring> values[] = {
        {&relaunch_command_key, command_line({program})},
        {&relaunch_icon_key, program + L",-" + std::to_wstring(icon_resource)},
        {&relaunch_name_key, title_},
        {&app_id_key, app_id_},
    };
    for (const auto& [key, text] : values) {
      PROPVARIANT value{};
      value.vt = VT_LPWSTR;
      const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
      value.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
      if (value.pwszVal == nullptr) break;
      std::memcpy(value.pwszVal, text.c_str(), bytes);
      const HRESULT set = store->SetValue(*key, value);
      PropVariantClear(&value);
      if (FAILED(set)) break;
    }
    store->Commit();
    store->Release();
  }

  // The window is gone: closed by the user, or with a browser that ended on its own.
  void follow_gone_window() {
    const ULONGLONG now = GetTickCount64();
    if (gone_since_ == 0) gone_since_ = now;
    HANDLE process = window_process_ != nullptr ? window_process_ : process_;
    DWORD code = STILL_ACTIVE;
    const bool exited =
        WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    if (exited && code != 0) {
      owner_.browser_ended();
      return;
    }
    if (!exited && now - gone_since_ < exit_wait_ms) return;
    // What was measured last is its size at the close.
    owner_.close_requested();
    closing_since_ = now;
    follow_close();
  }

  void follow_close() {
    if (job_is_empty()) {
      if (++settled_ticks_ < settle_ticks) return;
    } else if (GetTickCount64() - closing_since_ < close_wait_ms) {
      return;
    }
    owner_.ended();
  }

  std::vector<DWORD> job_process_ids() const {
    std::vector<DWORD> ids{process_id_};
    struct {
      JOBOBJECT_BASIC_PROCESS_ID_LIST list;
      ULONG_PTR more[63];
    } answer{};
    // A job of more processes than fit still lists those that do.
    if (QueryInformationJobObject(job_, JobObjectBasicProcessIdList, &answer, sizeof answer,
                                  nullptr) ||
        GetLastError() == ERROR_MORE_DATA) {
      for (DWORD i = 0; i < answer.list.NumberOfProcessIdsInList && i < 64; ++i)
        ids.push_back(DWORD(answer.list.ProcessIdList[i]));
    }
    return ids;
  }

  bool job_is_empty() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &accounting,
                                  sizeof accounting, nullptr))
      return accounting.ActiveProcesses == 0;
    return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
  }

  // A shown, unowned top-level window of a process in the job: the app window.
  HWND find_job_window() const {
    struct Search {
      std::vector<DWORD> ids;
      HWND found = nullptr;
    } search{job_process_ids()};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto& search = *reinterpret_cast<Search*>(data);
          if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
          if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return TRUE;
          DWORD id = 0;
          GetWindowThreadProcessId(window, &id);
          if (std::find(search.ids.begin(), search.ids.end(), id) == search.ids.end()) return TRUE;
          search.found = window;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  static UINT dpi_of(HWND window) {
    const UINT dpi = GetDpiForWindow(window);
    return dpi != 0 ? dpi : GetDpiForSystem();
  }

  // Browsers take --window-size as the outer size, and may restore a size of their own: the inner
  // area is set to the asked logical size, so a saved size comes back the same. Tried again until
  // it holds, since a window manager's or the browser's own placement can still land after ours;
  // a window shown maximised keeps its size.
  void fit_inner_size() {
    if (IsIconic(window_) || IsZoomed(window_)) return;
    const UINT dpi = dpi_of(window_);
    RECT outer{}, inner{};
    if (!GetWindowRect(window_, &outer) || !GetClientRect(window_, &inner)) return;
    const LONG width = std::lround(asked_width_ * dpi / 96.0);
    const LONG height = std::lround(asked_height_ * dpi / 96.0);
    if (inner.right == width && inner.bottom == height) {
      if (++fitted_for_ >= fitted_ticks) fit_ticks_left_ = 0;  // settled: the user's from now on
      return;
    }
    fitted_for_ = 0;
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + width - inner.right,
                 outer.bottom - outer.top + height - inner.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  }

  // The least inner area, in physical pixels, rounded up so that it measures at least the minimum
  // in logical pixels.
  std::pair<LONG, LONG> least_inner_size(UINT dpi) const {
    return {LONG(std::ceil(min_width_ * dpi / 96.0)), LONG(std::ceil(min_height_ * dpi / 96.0))};
  }

  // We cannot answer the browser's own size queries, so a window made smaller than the minimum is
  // set back to it, once the user lets go of its frame.
  void hold_minimum_size() {
    if (IsIconic(window_) || IsZoomed(window_)) return;
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window_, nullptr), &thread) &&
        (thread.flags & GUI_INMOVESIZE))
      return;
    const auto [least_width, least_height] = least_inner_size(dpi_of(window_));
    RECT outer{}, inner{};
    if (!GetWindowRect(window_, &outer) || !GetClientRect(window_, &inner)) return;
    if (inner.right >= least_width && inner.bottom >= least_height) return;
    const LONG width = std::max(inner.right, least_width);
    const LONG height = std::max(inner.bottom, least_height);
    SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left + width - inner.right,
                 outer.bottom - outer.top + height - inner.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
  }

  HICON load_icon(int size) const {
    auto* icon =
        static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(icon_resource),
                                      IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    return icon != nullptr ? icon : default_window_icon();
  }

  // Title bar and taskbar button show the window's own icon, which the browser sets to its own
  // or the page's: ours is given again whenever it is not the one shown.
  void give_icon() {
    if (big_icon_ == nullptr) {
      const UINT dpi = dpi_of(window_);
      big_icon_ = load_icon(GetSystemMetricsForDpi(SM_CXICON, dpi));
      small_icon_ = load_icon(GetSystemMetricsForDpi(SM_CXSMICON, dpi));
      if (big_icon_ == nullptr || small_icon_ == nullptr) return;
    }
    for (const auto& [kind, icon] : {std::pair<WPARAM, HICON>{ICON_BIG, big_icon_},
                                     std::pair<WPARAM, HICON>{ICON_SMALL, small_icon_}}) {
      DWORD_PTR shown = 0;
      // Bounded: a browser that hangs must not hang us.
      if (!SendMessageTimeoutW(window_, WM_GETICON, kind, 0, SMTO_ABORTIFHUNG, 200, &shown))
        continue;
      if (reinterpret_cast<HICON>(shown) != icon)
        SendMessageTimeoutW(window_, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon),
                            SMTO_ABORTIFHUNG, 200, nullptr);
    }
  }

  void measure() {
    if (IsIconic(window_)) return;  // a minimised window's area is not its size
    RECT area{};
    if (!GetClientRect(window_, &area) || area.right <= 0 || area.bottom <= 0) return;
    dpi_ = dpi_of(window_);
    // Between a drag below the minimum and our correction, the size to keep is the minimum.
    const auto [least_width, least_height] = least_inner_size(dpi_);
    width_ = std::uint32_t(std::max(area.right, least_width));
    height_ = std::uint32_t(std::max(area.bottom, least_height));
  }

  WindowOwner& owner_;
  HANDLE job_;
  HANDLE process_;
  DWORD process_id_;
  double asked_width_;
  double asked_height_;
  double min_width_;
  double min_height_;
  std::wstring app_id_;
  std::wstring title_;
  HWND follower_ = nullptr;
  HWND window_ = nullptr;
  // The process of the window, whose exit code tells how the window went.
  HANDLE window_process_ = nullptr;
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  ULONGLONG started_at_ = GetTickCount64();
  ULONGLONG gone_since_ = 0;
  ULONGLONG closing_since_ = 0;
  int settled_ticks_ = 0;
  bool seen_ = false;
  int fit_ticks_left_ = 0;
  int fitted_for_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  UINT dpi_ = 0;
};

std::wstring whole_pixels(double logical) { return std::to_wstring(std::lround(logical)); }

}  // namespace

std::unique_ptr<WindowBackend> start_browser_app_window(const WindowOptions& options,
                                                        WindowOwner& owner, bool& started_none) {
  const std::vector<std::wstring> browsers = registered_browsers();
  started_none = !browsers.empty();
  for (const std::wstring& program : browsers) {
    // Hidden or behind OBS, the page still runs its timer on time.
    const std::wstring line = command_line({
        program,
        L"--app=" + wide_from_utf8(options.url),
        L"--user-data-dir=" + options.web_data_folder.wstring(),
        L"--no-first-run",
        L"--no-default-browser-check",
        L"--window-size=" + whole_pixels(options.width) + L"," + whole_pixels(options.height),
        L"--disable-background-timer-throttling",
        L"--disable-renderer-backgrounding",
        L"--disable-backgrounding-occluded-windows",
    });
    auto started = start_in_job(program, line);
    if (!started) continue;
    auto window = std::make_unique<BrowserAppWindow>(owner, *started, options);
    if (!window->start_following()) continue;  // its destructor ends the browser again
    started_none = false;
    return window;
  }
  return nullptr;
}

}  // namespace quenlark::platform
