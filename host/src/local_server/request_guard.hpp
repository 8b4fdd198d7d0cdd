#pragma once

#include "local_server/http_types.hpp"

namespace quenlark {

// Only requests that name this server pass: the host (the "host" header, or the authority of an
// absolute-form target) must be one of its two loopback names, a browser asks for the event stream
// only from a script, and a method other than GET or HEAD must not come cross-site or from a
// foreign origin.
bool guard_allows(const HttpRequest& request);

// The bare 403 of a refused request: no body and none of the three headers.
HttpResponse guard_refusal();

// Sets the three security headers, and the two that refuse framing on every answer but a
// frameable one (replacing any of the same names). The connection judges a request before it
// reads the body, and sets these on the answer the route made.
void add_guard_headers(HttpResponse& response);

}  // namespace quenlark
