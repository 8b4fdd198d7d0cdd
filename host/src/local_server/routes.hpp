#pragma once

#include <string_view>

#include "local_server/http_types.hpp"
#include "local_server/local_server_state.hpp"

namespace quenlark {

enum class RouteKind {
  get_state,
  put_state,
  state_events,
  copy_obs_url,
  copy_obs_size,
  method_not_allowed,
  fallback
};

struct RouteMatch {
  RouteKind kind = RouteKind::fallback;
  const char* allow = nullptr;  // for method_not_allowed: the path's methods
  // The route reads its body as JSON (and refuses it by content type, size or syntax).
  bool reads_json_body() const {
    return kind == RouteKind::put_state || kind == RouteKind::copy_obs_size;
  }
};

// The route table: API paths match exactly and case-sensitively, the query plays no part, HEAD
// is served wherever GET is, and every other path goes to the static fallback.
RouteMatch match_route(std::string_view method, std::string_view path);

// The whole chain for one request whose body (for JSON routes) has arrived: the guard around the
// routes. The answer to HEAD still carries its body here; the connection leaves it unsent.
HttpResponse handle_request(const HttpRequest& request, const LocalServerState& shared);

}  // namespace quenlark
