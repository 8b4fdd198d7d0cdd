/*
 * Maps a request's method and path to a route, refuses JSON bodies that the head alone
 * disqualifies, and runs the chosen route. The connection calls match_route, then
 * refuse_before_body before any body is read, then run_route once the body is in; the RouteMatch
 * carries the choice between these calls.
 */
#include "local_server/routes.hpp"

#include <variant>

#include "local_server/copy_routes.hpp"
#include "local_server/json_body.hpp"
#include "local_server/state_api.hpp"
#include "local_server/static_files.hpp"

namespace quenlark {

RouteMatch match_route(std::string_view method, std::string_view path) {
  bool get = method == "GET" || method == "HEAD";
  if (path == "/api/state") {
    if (get) return {RouteKind::get_state};
    if (method == "PUT") return {RouteKind::put_state};
    // A known path with a wrong method gets 405 listing its methods, e.g. DELETE /api/state gets
    // "GET,HEAD,PUT".
    return {RouteKind::method_not_allowed, "GET,HEAD,PUT"};
  }
  if (path == "/api/events") {
    if (get) return {RouteKind::state_events};
    return {RouteKind::method_not_allowed, "GET,HEAD"};
  }
  if (path == "/api/copy-obs-url") {
    if (method == "POST") return {RouteKind::copy_obs_url};
    return {RouteKind::method_not_allowed, "POST"};
  }
  if (path == "/api/copy-obs-size") {
    if (method == "POST") return {RouteKind::copy_obs_size};
    return {RouteKind::method_not_allowed, "POST"};
  }
  // Matching is exact, so "/api/State" or "/api/state/" lands here.
  return {RouteKind::fallback};
}

std::optional<HttpResponse> refuse_before_body(const HttpRequest& head, const RouteMatch& match,
                                               std::optional<std::uint64_t> content_length) {
  // Only put_state and copy_obs_size are checked.
  if (!match.reads_json_body()) return std::nullopt;
  if (!has_json_content_type(head)) return unsupported_body_type();
  // Without an announced length, e.g. a chunked body, this passes; the body reader then holds the
  // body to the same limit.
  if (content_length && *content_length > json_body_limit) return body_too_large();
  return std::nullopt;
}

RouteAnswer run_route(const HttpRequest& request, const RouteMatch& match,
                      const LocalServerState& shared) {
  if (match.kind == RouteKind::put_state) {
    auto body = read_document_body(request);
    if (auto* refusal = std::get_if<HttpResponse>(&body)) return std::move(*refusal);
    return put_state(shared, std::get<SharedDocument>(std::move(body)));
  }
  // Only copy_obs_size can reach here, since put_state returned above.
  if (match.reads_json_body()) {
    auto body = read_json_body(request);
    if (auto* refusal = std::get_if<HttpResponse>(&body)) return std::move(*refusal);
    auto& value = std::get<nlohmann::json>(body);
    auto copy = copy_obs_size(value);
    if (auto* refusal = std::get_if<HttpResponse>(&copy)) return std::move(*refusal);
    return std::get<ClipboardCopy>(std::move(copy));
  }
  switch (match.kind) {
    case RouteKind::get_state:
      return get_state(shared);
    case RouteKind::state_events:
      return state_events(shared);
    case RouteKind::copy_obs_url:
      return copy_obs_url();
    case RouteKind::method_not_allowed: {
      HttpResponse response;
      response.status = 405;
      response.set_header("allow", match.allow);
      return response;
    }
    // Also reached by every kind handled above, were any to fall through.
    default:
      return serve_static(request);
  }
}

}  // namespace quenlark
