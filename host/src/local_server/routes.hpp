#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "local_server/copy_routes.hpp"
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

// The JSON body reader's refusals that the head of a request already decides (content type, an
// announced length over the limit), so that the body is never read for them.
std::optional<HttpResponse> refuse_before_body(const HttpRequest& head, const RouteMatch& match,
                                               std::optional<std::uint64_t> content_length);

// A route's answer, or, for a copy route, the copy whose outcome is the answer.
using RouteAnswer = std::variant<HttpResponse, ClipboardCopy>;

// Runs the matched route once the request has passed the guard and its body (for JSON routes)
// has arrived. The answer to HEAD still carries its body here; the connection leaves it unsent.
RouteAnswer run_route(const HttpRequest& request, const RouteMatch& match,
                      const LocalServerState& shared);

}  // namespace quenlark
