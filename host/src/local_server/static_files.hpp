#pragma once

#include "local_server/http_types.hpp"

namespace quenlark {

// Fallback route: answers every path that is not an API path with a file of the embedded page.
HttpResponse serve_static(const HttpRequest& request);

}  // namespace quenlark
