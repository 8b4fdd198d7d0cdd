// The one window as a browser app window: Microsoft Edge (or else Google Chrome), found through the
// registry's App Paths, started by us with a profile of its own so that it is a browser process of
// ours, showing only the page. It lives in a job that ends it when we end, however we end. We
// follow its top-level window from outside: to bring it forward, to measure it, and to end when the
// user closes it.
#include <windows.h>

#include <algorithm>
#include <cmath>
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
  BrowserAppWindow(WindowOwner& owner, ProcessStart started, double width, double height)
      : owner_(owner),
        job_(started.job),
        process_(started.process),
        process_id_(started.id),
        asked_width_(width),
        asked_height_(height) {}

  ~BrowserAppWindow() override {
    if (follower_ != nullptr) {
      KillTimer(follower_, follow_timer);
      SetWindowLongPtrW(follower_, GWLP_USERDATA, 0);
      DestroyWindow(follower_);
    }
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
    if (window_ != nullptr && !(IsWindow(window_) && IsWindowVisible(window_))) window_ = nullptr;
    if (window_ == nullptr) {
      window_ = find_job_window();
      if (window_ != nullptr && !seen_) {
        seen_ = true;
        fit_ticks_left_ = fit_ticks;
      }
    }
    if (window_ == nullptr) {
      if (seen_) {
        // The user closed it: what was measured last is its size at the close.
        owner_.close_requested();
        owner_.ended();
      } else if (job_is_empty() || GetTickCount64() - started_at_ > window_time_limit_ms) {
        owner_.start_failed();
      }
      return;
    }
    if (fit_ticks_left_ > 0) {
      --fit_ticks_left_;
      fit_inner_size();
    }
    measure();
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

  void measure() {
    if (IsIconic(window_)) return;  // a minimised window's area is not its size
    RECT area{};
    if (!GetClientRect(window_, &area) || area.right <= 0 || area.bottom <= 0) return;
    width_ = std::uint32_t(area.right);
    height_ = std::uint32_t(area.bottom);
    dpi_ = dpi_of(window_);
  }

  WindowOwner& owner_;
  HANDLE job_;
  HANDLE process_;
  DWORD process_id_;
  double asked_width_;
  double asked_height_;
  HWND follower_ = nullptr;
  HWND window_ = nullptr;
  ULONGLONG started_at_ = GetTickCount64();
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
    auto window =
        std::make_unique<BrowserAppWindow>(owner, *started, options.width, options.height);
    if (!window->start_following()) continue;  // its destructor ends the browser again
    started_none = false;
    return window;
  }
  return nullptr;
}

}  // namespace quenlark::platform
