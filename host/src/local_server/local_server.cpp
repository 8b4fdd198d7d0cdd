#include "local_server/local_server.hpp"

namespace quenlark {

HostResult start_local_server(std::filesystem::path) {
  return HostError{std::make_error_code(std::errc::function_not_supported), "not built yet"};
}

}  // namespace quenlark
