#include "local_server/local_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <variant>

#include "local_server/server_runtime.hpp"
#include "local_server/state_file.hpp"

namespace quenlark {
namespace {

constexpr const char* listen_address = "127.0.0.1";
constexpr unsigned short listen_port = 47831;
constexpr int listen_backlog = 128;

HostError bind_error(int error_number) {
  HostError os = os_error(error_number);
  os.message =
      "Quenlark could not use http://127.0.0.1:47831. Close another running copy and try "
      "again: " +
      os.message;
  return os;
}

// Returns the listening socket or the bind failure.
std::variant<int, HostError> bind_listener() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return bind_error(errno);
  // On this system the option only lets a restarted host bind while connections of the previous
  // run linger in TIME_WAIT; a port that another program listens on still refuses the bind.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(listen_port);
  ::inet_pton(AF_INET, listen_address, &address.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, listen_backlog) != 0) {
    int error_number = errno;
    ::close(fd);
    return bind_error(error_number);
  }
  return fd;
}

}  // namespace

HostResult start_local_server(std::filesystem::path data_folder) {
  // A client that goes away mid-answer must not end the process.
  ::signal(SIGPIPE, SIG_IGN);

  std::error_code folder_error;
  std::filesystem::create_directories(data_folder, folder_error);
  if (folder_error) {
    return HostError{folder_error, folder_error.message() + " (os error " +
                                       std::to_string(folder_error.value()) + ")"};
  }

  auto loaded = load_state(data_folder);
  if (auto* error = std::get_if<HostError>(&loaded)) return std::move(*error);

  auto bound = bind_listener();
  if (auto* error = std::get_if<HostError>(&bound)) return std::move(*error);
  int listener = std::get<int>(bound);

  int flags = ::fcntl(listener, F_GETFL);
  if (flags < 0 || ::fcntl(listener, F_SETFL, flags | O_NONBLOCK) != 0) {
    int error_number = errno;
    ::close(listener);
    return os_error(error_number);
  }

  StateBroadcast::Sender events(32);
  { auto dropped = events.subscribe(); }  // no receiver until an event stream opens

  ServerPayload payload{
      listener,
      LocalServerState{
          std::make_shared<DocumentLock>(std::move(std::get<nlohmann::json>(loaded))),
          std::make_shared<const std::filesystem::path>(data_folder / "state.json"),
          std::move(events),
      },
  };

  try {
    std::thread server([payload = std::move(payload)]() mutable {
      // The kernel keeps 15 bytes of a thread name.
      std::string name(server_thread_name.substr(0, 15));
      ::pthread_setname_np(::pthread_self(), name.c_str());
      run_local_server(std::move(payload));
    });
    server.detach();
  } catch (const std::system_error& e) {
    ::close(listener);
    return HostError{e.code(), e.what()};
  }
  return std::nullopt;
}

}  // namespace quenlark
