/*
 * Starts the local server: makes the data folder, loads the stored document, binds the listening
 * socket and hands the listener with the shared state to a detached server thread. Each failing
 * step returns its error before the next runs, so nothing is bound or started after a failure.
 */
#include "local_server/local_server.hpp"

#include <system_error>
#include <thread>
#include <variant>

#include "local_server/server_address.hpp"
#include "local_server/server_runtime.hpp"
#include "local_server/state_file.hpp"
#include "platform/listener.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"

namespace quenlark {
namespace {

constexpr int listen_backlog = 128;

HostError bind_error(HostError os) {
  // Keeps the system's error code; only the message gains advice ahead of the system's own text.
  os.message = "Quenlark could not use " + server_origin +
               ". Close another running copy and try again: " + os.message;
  return os;
}

}  // namespace

HostResult start_local_server(std::filesystem::path data_folder) {
  // A client that goes away mid-answer must not end the process.
  platform::ignore_broken_pipe_signal();

  std::error_code folder_error;
  std::filesystem::create_directories(data_folder, folder_error);
  if (folder_error) return platform::os_error(folder_error);

  auto loaded = load_state(data_folder);
  // A state that cannot be loaded stops start-up before the port is taken.
  if (auto* error = std::get_if<HostError>(&loaded)) return std::move(*error);

  auto bound = platform::bind_listener(server_ip, server_port, listen_backlog);
  if (auto* error = std::get_if<HostError>(&bound)) return bind_error(std::move(*error));
  platform::SocketHandle listener = std::get<platform::SocketHandle>(bound);

  StateBroadcast::Sender events(32);

  ServerPayload payload{
      listener,
      LocalServerState{
          std::make_shared<CurrentDocument>(std::move(std::get<SharedDocument>(loaded))),
          std::make_shared<const std::filesystem::path>(data_folder / "state.json"),
          std::move(events),
      },
  };

  try {
    std::thread server([payload = std::move(payload)]() mutable {
      platform::name_current_thread(server_thread_name);
      run_local_server(std::move(payload));
    });
    server.detach();
  } catch (const std::system_error& e) {
    // The thread never ran, so this copy of the listener's handle closes it.
    platform::close_socket(listener);
    return HostError{e.code(), e.what()};
  }
  // An empty result means the server thread has started.
  return std::nullopt;
}

}  // namespace quenlark
