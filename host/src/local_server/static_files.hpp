#pragma once

#include <string_view>

#include "local_server/http_types.hpp"

namespace quenlark {

// Fallback route: answers every path that is not an API path with a file of the embedded page.
HttpResponse serve_static(const HttpRequest& request);

// The content type for a file name, from the extension of its last path component (any case);
// "application/octet-stream" when there is none or it is unknown.
std::string_view content_type_for(std::string_view name);

}  // namespace quenlark
