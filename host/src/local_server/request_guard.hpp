#pragma once

#include <functional>

#include "local_server/http_types.hpp"

namespace quenlark {

using RequestHandler = std::function<HttpResponse(const HttpRequest&)>;

// Only requests that name this server pass: the host (the "host" header, or the authority of an
// absolute-form target) must be one of its two loopback names, a browser asks for the event stream
// only from a script, and a method other than GET or HEAD must not come cross-site or from a
// foreign origin.
bool guard_allows(const HttpRequest& request);

// The bare 403 of a refused request: no body and none of the three headers.
HttpResponse guard_refusal();

// The outermost layer around every route: a bare 403 for a refused request (the rest of the chain
// is not called), otherwise the chain's answer with the three security headers set.
HttpResponse request_guard(const HttpRequest& request, const RequestHandler& next);

// Sets the three security headers, and the two that refuse framing on every answer but a
// frameable one (replacing any of the same names). The connection applies the
// guard in these two halves around its wait for the body; request_guard is the same rule for a
// chain that needs no wait.
void add_guard_headers(HttpResponse& response);

}  // namespace quenlark
