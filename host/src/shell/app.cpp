#include "shell/app.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>

#include "local_server/local_server.hpp"
#include "platform/single_instance.hpp"
#include "shell/app_context.hpp"
#include "shell/data_folder.hpp"
#include "shell/legacy_data.hpp"
#include "shell/window_size.hpp"

namespace quenlark {
namespace {

// Ends the process at once: the server thread is detached and still running, so no static
// destructors may run under it.
[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  end_process(101);
}

struct ContextJob {
  std::optional<AppContext> context;
  std::string failure;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = generate_app_context();
  } catch (const std::bad_alloc&) {
    std::fputs("out of memory while building the application context\n", stderr);
    end_process(101);
  } catch (const std::exception& error) {
    job->failure = error.what();
  }
  return nullptr;
}

// The context is built on its own thread with a large stack, as the shell expects.
AppContext build_context_on_large_stack() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "creating the generated application context failed: %s\n",
                 job.failure.c_str());
    end_process(101);
  }
  return std::move(*job.context);
}

}  // namespace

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
  if (!physical) return;
  auto scale = window.scale_factor();
  if (!scale) return;
  WindowSize logical = logical_window_size(physical->first, physical->second, *scale);
  save_window_size(size_path, logical.width, logical.height);
}

HostResult setup_app() {
  auto data_folder = try_resolve_data_folder();
  if (!data_folder)
    return HostError{std::make_error_code(std::errc::no_such_file_or_directory), "unknown path"};
  migrate_legacy_data(*data_folder);
  if (auto error = start_local_server(*data_folder)) return error;

  const auto size_path = *data_folder / "window-size.json";
  const WindowSize size = load_window_size(size_path).value_or(default_window_size);
  auto [window, failure] =
      platform::build_window({main_window_label, main_window_url, main_window_title, size.width,
                              size.height, minimum_window_size.width, minimum_window_size.height});
  if (!window) return HostError{std::make_error_code(std::errc::io_error), failure};

  const platform::DesktopWindow handle = *window;
  window->on_window_event([handle, size_path](const platform::WindowEvent& event) {
    on_main_window_event(handle, size_path, event);
  });
  return std::nullopt;
}

void run(int argc, char** argv) {
  // Writes to closed sockets (server clients, hand-over peers) must fail, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  const AppContext context = build_context_on_large_stack();

  // Before anything else touches the display, a file or the port.
  const auto role = platform::acquire_single_instance(
      context.config.identifier, platform::current_launch(argc, argv),
      [](const platform::Handover& handover) {
        focus_main_window(handover.arguments, handover.working_folder);
      });
  if (role == platform::InstanceRole::handed_over) end_process(0);

  if (auto failure = platform::desktop_init(argc, argv); !failure.empty())
    stop("failed to run Quenlark: " + failure);
  platform::set_default_window_icon(context.default_window_icon.width,
                                    context.default_window_icon.height,
                                    context.default_window_icon.rgba);

  platform::run_event_loop([] {
    if (auto error = setup_app())
      stop("Failed to setup app: error encountered during setup hook: " + error->message);
  });
  end_process(0);
}

}  // namespace quenlark
