#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/single_instance.hpp"

namespace quenlark::platform {
namespace {

// Arguments are ignored by the running copy; a bound keeps a runaway peer from eating memory.
constexpr std::size_t max_message = 1 << 20;
constexpr char acknowledgement = 'k';

sockaddr_un guard_address(const std::string& identifier, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string name = single_instance_name(identifier);
  if (name.size() > sizeof address.sun_path - 1) name.resize(sizeof address.sun_path - 1);
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == getuid();
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

enum class HandoverResult { handled, peer_gone, no_answer };

// Second copy: hand over and wait for the running copy's answer.
HandoverResult hand_over(int fd, const Handover& launch) {
  if (!send_all(fd, encode_handover(launch))) return HandoverResult::peer_gone;
  shutdown(fd, SHUT_WR);
  // A running copy that hangs must not hang every later launch with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return HandoverResult::no_answer;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return HandoverResult::no_answer;
    if (ready < 0) return HandoverResult::peer_gone;
    char answer = 0;
    ssize_t n = recv(fd, &answer, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    return n == 1 && answer == acknowledgement ? HandoverResult::handled
                                               : HandoverResult::peer_gone;
  }
}

// One hand-over being received by the running copy.
struct Incoming {
  int fd;
  std::string bytes;
  bool oversized = false;  // the rest was drained unread; the launch still counts
  std::shared_ptr<std::function<void(const Handover&)>> callback;
};

gboolean on_incoming(gint fd, GIOCondition, gpointer data) {
  auto* incoming = static_cast<Incoming*>(data);
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) {
      if (incoming->bytes.size() + static_cast<std::size_t>(n) > max_message)
        incoming->oversized = true;
      else if (!incoming->oversized)
        incoming->bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    // End of the message (or a broken peer).
    Handover handover;
    if (n == 0 && (incoming->oversized || decode_handover(incoming->bytes, handover))) {
      if (incoming->oversized) handover = {};
      (*incoming->callback)(handover);
      send_all(fd, std::string(1, acknowledgement));
    }
    break;
  }
  close(fd);
  delete incoming;
  return G_SOURCE_REMOVE;
}

gboolean on_connection(gint listener, GIOCondition, gpointer data) {
  auto& callback = *static_cast<std::shared_ptr<std::function<void(const Handover&)>>*>(data);
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return G_SOURCE_CONTINUE;
    }
    if (!peer_is_same_user(fd)) {
      close(fd);
      continue;
    }
    g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_incoming,
                  new Incoming{fd, {}, false, callback});
  }
}

}  // namespace

std::string single_instance_name(const std::string& identifier) {
  return identifier + ".single-instance." + std::to_string(getuid());
}

Handover current_launch(int argc, char** argv) {
  Handover launch;
  if (char* folder = g_get_current_dir()) {
    if (g_utf8_validate(folder, -1, nullptr)) launch.working_folder = folder;
    g_free(folder);
  }
  for (int i = 0; i < argc; ++i) launch.arguments.emplace_back(argv[i]);
  return launch;
}

InstanceRole acquire_single_instance(const std::string& identifier, const Handover& our_launch,
                                     std::function<void(const Handover&)> on_handover) {
  socklen_t length = 0;
  const sockaddr_un address = guard_address(identifier, length);
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);

  // A holder that is between bind and listen refuses connections for a moment; retry briefly.
  for (int attempt = 0; attempt < 50; ++attempt) {
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return InstanceRole::unguarded;
    if (bind(listener, raw, length) == 0) {
      if (listen(listener, 16) != 0) {
        close(listener);
        return InstanceRole::unguarded;
      }
      // Lives as long as the process: the guard is released by the process ending.
      auto* callback = new std::shared_ptr<std::function<void(const Handover&)>>(
          std::make_shared<std::function<void(const Handover&)>>(std::move(on_handover)));
      g_unix_fd_add(listener, G_IO_IN, on_connection, callback);
      return InstanceRole::first;
    }
    const int bind_error = errno;
    close(listener);
    if (bind_error != EADDRINUSE) return InstanceRole::unguarded;

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return InstanceRole::unguarded;
    if (connect(fd, raw, length) == 0) {
      // A name held by another user is not our running copy.
      if (!peer_is_same_user(fd)) {
        close(fd);
        return InstanceRole::unguarded;
      }
      const HandoverResult result = hand_over(fd, our_launch);
      close(fd);
      // A copy that was just ending closes without an answer: try to become the first copy.
      if (result == HandoverResult::peer_gone) continue;
      return InstanceRole::handed_over;
    }
    const int connect_error = errno;
    close(fd);
    if (connect_error != ECONNREFUSED && connect_error != EAGAIN) return InstanceRole::unguarded;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return InstanceRole::unguarded;
}

}  // namespace quenlark::platform
