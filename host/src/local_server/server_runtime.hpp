#pragma once

#include <string_view>

#include "local_server/local_server_state.hpp"
#include "platform/listener.hpp"

namespace quenlark {

inline constexpr std::string_view server_thread_name = "quenlark-local-server";

// What the server thread takes over: the bound, listening, non-blocking socket and the state.
struct ServerPayload {
  platform::SocketHandle listener;
  LocalServerState state;
};

// Body of the server thread: one single-threaded scheduler serving HTTP/1.1 until the process ends.
// Its own failures go to standard error and end only this thread.
void run_local_server(ServerPayload payload);

}  // namespace quenlark
