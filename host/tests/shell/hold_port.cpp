// Test helper: holds 127.0.0.1:47831 like any other program would, until its standard input closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Connections of an earlier test may still linger in TIME_WAIT on the port.
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(47831);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    std::fprintf(stderr, "hold_port: cannot hold 127.0.0.1:47831: %s\n", std::strerror(errno));
    return 1;
  }
  std::puts("holding");
  std::fflush(stdout);
  char byte;
  while (read(0, &byte, 1) > 0) {
  }
  return 0;
}
