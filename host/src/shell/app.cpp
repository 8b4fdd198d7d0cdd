/*
 * Starts the desktop application. It builds the generated context on a large-stack thread, then
 * takes the single-instance guard or hands this launch to the running copy. It then initialises
 * the desktop and runs the event loop, whose set-up hook builds the main window. Every exit skips
 * static destructors, with status 101 for start-up failures.
 */
#include "shell/app.hpp"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <variant>

#include "platform/console_output.hpp"
#include "platform/process.hpp"
#include "platform/single_instance.hpp"
#include "platform/thread.hpp"
#include "platform/user_folders.hpp"
#include "shell/app_context.hpp"
#include "shell/browser_profile.hpp"
#include "shell/data_folder.hpp"
#include "shell/host_start.hpp"
#include "shell/window_size.hpp"

namespace quenlark {
namespace {

// Ends the process at once: the server thread is detached and still running, so no static
// destructors may run under it.
[[noreturn]] void end_process(int code) { platform::end_process_now(code); }

// Reports a fatal start-up failure on standard error and ends with status 101 without unwinding.
[[noreturn]] void stop(const std::string& message) {
  platform::write_error_line(message);
  end_process(101);
}

// The context is built on its own thread with a large stack, as the shell expects.
AppContext build_context_on_large_stack() {
  // Both are filled on the worker thread. The by-reference captures stay valid because
  // run_on_thread_with_stack waits for the thread before it returns.
  std::optional<AppContext> context;
  std::string failure;
  auto started = platform::run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    try {
      context = generate_app_context();
    } catch (const std::bad_alloc&) {
      // Ends the process from inside the worker thread, and builds no failure string while memory
      // is short.
      platform::write_error_line("out of memory while building the application context");
      end_process(101);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  // A set result is an error, meaning the thread never started.
  if (started) stop("unable to create thread with 8MiB stack: " + started->message);
  if (!context) {
    platform::write_error_line("creating the generated application context failed: " + failure);
    end_process(101);
  }
  return std::move(*context);
}

}  // namespace

// The hand-over's arguments and folder are unused. Both call results are discarded, so a failed
// show or focus stays silent.
void focus_main_window(const std::vector<std::string>&, const std::string&) {
  auto window = platform::find_window(main_window_label);
  if (!window) return;  // still starting: the set-up hook has not built it yet
  (void)window->show();
  (void)window->set_focus();
}

void on_main_window_event(const platform::DesktopWindow& window,
                          const std::filesystem::path& size_path,
                          const platform::WindowEvent& event) {
  if (event.kind != platform::WindowEventKind::close_requested) return;
  auto physical = window.inner_size();
  // If the size or the scale is missing, the save is skipped and the previous file is kept.
  if (!physical) return;
  auto scale = window.scale_factor();
  if (!scale) return;
  const WindowSize logical =
      within_saved_bounds(logical_window_size(physical->first, physical->second, *scale));
  save_window_size(size_path, logical.width, logical.height);
}

HostResult setup_app() {
  auto started = start_host();
  if (auto* error = std::get_if<HostError>(&started)) return std::move(*error);

  const auto& data_folder = std::get<std::filesystem::path>(started);
  const auto size_path = data_folder / "window-size.json";
  // When load_window_size yields nothing, the default size is used.
  const WindowSize size = load_window_size(size_path).value_or(default_window_size);
  const auto local_folder = platform::local_user_data_folder();
  // A relative local folder, such as the empty path known_folder returns on failure, is replaced
  // by the data folder's parent.
  const auto profile = prepare_browser_profile(
      data_folder, local_folder.is_absolute() ? local_folder : data_folder.parent_path());
  auto [window, failure] = platform::build_window(
      {main_window_label, main_window_url, main_window_title, size.width, size.height,
       minimum_window_size.width, minimum_window_size.height, profile, app_identifier});
  // A window that could not be built is reported as an I/O error carrying the shell's failure
  // text.
  if (!window) return HostError{std::make_error_code(std::errc::io_error), failure};

  // The listener captures a copy of the handle, so it does not refer to `window`, which ends with
  // this function.
  const platform::DesktopWindow handle = *window;
  window->on_window_event([handle, size_path](const platform::WindowEvent& event) {
    on_main_window_event(handle, size_path, event);
  });
  return std::nullopt;
}

void run(int argc, char** argv) {
  // Writes to closed sockets (server clients, hand-over peers) must fail, not end the process.
  platform::ignore_broken_pipe_signal();
  // Built first because the single-instance identifier comes from the context.
  const AppContext context = build_context_on_large_stack();

  // Before anything else touches the display, a file or the port.
  const auto role = platform::acquire_single_instance(
      context.config.identifier, platform::current_launch(argc, argv),
      [](const platform::Handover& handover) {
        focus_main_window(handover.arguments, handover.working_folder);
      });
  // The running copy took this launch; both unguarded and first carry on.
  if (role == platform::InstanceRole::handed_over) end_process(0);

  if (auto failure = platform::desktop_init(argc, argv); !failure.empty())
    stop("failed to run Quenlark: " + failure);
  platform::set_default_window_icon(context.default_window_icon.width,
                                    context.default_window_icon.height,
                                    context.default_window_icon.rgba);

  // A set-up error stops the process with status 101.
  platform::run_event_loop([] {
    if (auto error = setup_app())
      stop("Failed to setup app: error encountered during setup hook: " + error->message);
  });
  end_process(0);
}

}  // namespace quenlark
