#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "platform/host_error.hpp"

namespace quenlark::platform {

// A socket as the system names it: a descriptor on Unix, a SOCKET on Windows. -1 is none on both
// (INVALID_SOCKET read as a signed number).
struct SocketHandle {
  std::intptr_t native = -1;
  bool valid() const { return native != -1; }
};

// A TCP listener on `address` (IPv4 dotted text, never looked up) and `port`, already listening
// with `backlog` and in non-blocking mode. No program this process starts inherits it. The
// error carries the system's own kind and "<text> (os error <n>)".
std::variant<SocketHandle, HostError> bind_listener(std::string_view address, unsigned short port,
                                                    int backlog);

// Keeps an accepted connection out of every program this process starts later.
void make_non_inheritable(SocketHandle socket);

void close_socket(SocketHandle socket);

}  // namespace quenlark::platform
