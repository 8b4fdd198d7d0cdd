// Linked into every test program that starts hosts: before main, the program moves into a network
// namespace of its own with only loopback up, so its hosts' fixed port is its alone and such
// programs run side by side. A wrapper that has already made the namespace (the Wine runs, whose
// wineserver must share it) sets QUENLARK_TEST_OWN_NETWORK=inherited.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "cannot give this test program a network of its own: %s: %s\n", what,
               std::strerror(errno));
  std::_Exit(2);
}

void bring_loopback_up() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) give_up("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) give_up("reading the loopback flags");
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
  if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) give_up("bringing loopback up");
  ::close(fd);
}

// Runs while the program still has one thread: unshare changes only the calling thread.
[[maybe_unused]] const bool own_network = [] {
  const char* mode = std::getenv("QUENLARK_TEST_OWN_NETWORK");
  if (mode != nullptr && std::string_view(mode) == "inherited") return true;
  if (::unshare(CLONE_NEWNET) != 0) give_up("unshare");
  bring_loopback_up();
  return true;
}();

}  // namespace
