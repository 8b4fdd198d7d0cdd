#pragma once

#include <string>
#include <string_view>

namespace quenlark {

// Where the host serves, written once: the bind, its message, the window, the copied overlay
// address and the request guard all derive from it.
inline constexpr std::string_view server_authority = "127.0.0.1:47831";

inline constexpr std::string_view server_ip =
    server_authority.substr(0, server_authority.find(':'));
// ":47831"
inline constexpr std::string_view server_port_suffix =
    server_authority.substr(server_authority.find(':'));

constexpr unsigned short port_number(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return static_cast<unsigned short>(value);
}
inline constexpr unsigned short server_port = port_number(server_port_suffix.substr(1));

// "http://127.0.0.1:47831"
inline const std::string server_origin = "http://" + std::string(server_authority);
// The same server by name, which the page may also be opened under.
inline const std::string server_authority_by_name = "localhost" + std::string(server_port_suffix);

}  // namespace quenlark
