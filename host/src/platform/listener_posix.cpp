#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/listener.hpp"
#include "platform/os_error.hpp"

namespace quenlark::platform {

std::variant<SocketHandle, HostError> bind_listener(std::string_view address, unsigned short port,
                                                    int backlog) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(port);
  if (::inet_pton(AF_INET, std::string(address).c_str(), &socket_address.sin_addr) != 1) {
    return os_error(EINVAL);
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return last_os_error();
  // On this system the option only lets a restarted host bind while connections of the previous
  // run linger in TIME_WAIT; a port that another program listens on still refuses the bind.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address) != 0 ||
      ::listen(fd, backlog) != 0) {
    HostError error = last_os_error();
    ::close(fd);
    return error;
  }
  return SocketHandle{fd};
}

void make_non_inheritable(SocketHandle socket) {
  ::fcntl(static_cast<int>(socket.native), F_SETFD, FD_CLOEXEC);
}

void close_socket(SocketHandle socket) {
  if (socket.valid()) ::close(static_cast<int>(socket.native));
}

}  // namespace quenlark::platform
