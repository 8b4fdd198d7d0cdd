#include "local_server/static_files.hpp"

namespace quenlark {

// Stand-in until the embedded page table exists.
HttpResponse serve_static(const HttpRequest&) {
  HttpResponse response;
  response.status = 404;
  return response;
}

}  // namespace quenlark
