#pragma once

#include <functional>

#include "local_server/http_types.hpp"

namespace quenlark {

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

// Only requests that name this server pass: the host must be one of its two loopback names, and
// a method other than GET or HEAD must not come cross-site or from a foreign origin.
bool guard_allows(const HttpRequest& request);

// The outermost layer around every route: a bare 403 for a refused request (the rest of the chain
// is not called), otherwise the chain's answer with the three security headers set.
HttpResponse request_guard(const HttpRequest& request, const RequestHandler& next);

// Sets the three security headers (replacing any of the same names).
void add_guard_headers(HttpResponse& response);

}  // namespace quenlark
