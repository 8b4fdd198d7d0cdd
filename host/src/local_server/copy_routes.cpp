#include "local_server/copy_routes.hpp"

namespace quenlark {

// Stand-ins until the clipboard writer exists.
HttpResponse copy_obs_url() {
  HttpResponse response;
  response.status = 500;
  return response;
}

HttpResponse copy_obs_size(const nlohmann::json&) {
  HttpResponse response;
  response.status = 500;
  return response;
}

}  // namespace quenlark
