/*
 * Opens a non-blocking IPv4 TCP listener through Winsock that started programs do not inherit,
 * starting Winsock once per process on first use. Errors come back as HostErrors built from
 * Winsock codes, and a failure in bind, listen or FIONBIO closes the socket before it is returned.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which windows.h would otherwise replace with the old winsock.h.
#include <windows.h>

#include <mutex>
#include <string>

#include "platform/listener.hpp"
#include "platform/os_error.hpp"

namespace quenlark::platform {
namespace {

int start_winsock() {
  // Keeps WSAStartup's result, so a failed start is reported again on every later call without
  // another try.
  static int result = -1;
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data{};
    result = WSAStartup(MAKEWORD(2, 2), &data);
  });
  return result;
}

SOCKET native(SocketHandle socket) { return static_cast<SOCKET>(socket.native); }

}  // namespace

std::variant<SocketHandle, HostError> bind_listener(std::string_view address, unsigned short port,
                                                    int backlog) {
  if (const int started = start_winsock(); started != 0) return os_error(started);
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(port);
  if (inet_pton(AF_INET, std::string(address).c_str(), &socket_address.sin_addr) != 1)
    return os_error(WSAEINVAL);
  // Never inherited by a program we start.
  SOCKET listener = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (listener == INVALID_SOCKET) return os_error(WSAGetLastError());
  // No other program may bind the port beside us. (SO_REUSEADDR would let one take it over here.)
  BOOL exclusive = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
             sizeof exclusive);
  // WSA_FLAG_OVERLAPPED does not make the socket non-blocking; the FIONBIO call below does.
  u_long non_blocking = 1;
  if (bind(listener, reinterpret_cast<const sockaddr*>(&socket_address), sizeof socket_address) !=
          0 ||
      listen(listener, backlog) != 0 || ioctlsocket(listener, FIONBIO, &non_blocking) != 0) {
    // Read before closesocket, which could replace the thread's last Winsock error.
    const int code = WSAGetLastError();
    closesocket(listener);
    return os_error(code);
  }
  return SocketHandle{static_cast<std::intptr_t>(listener)};
}

void make_non_inheritable(SocketHandle socket) {
  // A SOCKET is a kernel handle, so clearing its inherit flag keeps it from programs started
  // later.
  SetHandleInformation(reinterpret_cast<HANDLE>(native(socket)), HANDLE_FLAG_INHERIT, 0);
}

void close_socket(SocketHandle socket) {
  if (socket.valid()) closesocket(native(socket));
}

}  // namespace quenlark::platform
