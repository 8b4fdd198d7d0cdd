#include "local_server/request_guard.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "local_server/ascii_text.hpp"
#include "local_server/server_address.hpp"

namespace quenlark {
namespace {

const std::array<std::string, 2> accepted_hosts = {std::string(server_authority),
                                                   server_authority_by_name};
const std::array<std::string, 2> accepted_origins = {"http://" + accepted_hosts[0],
                                                     "http://" + accepted_hosts[1]};
constexpr std::string_view refused_fetch_site = "cross-site";

// A header's first occurrence, when its value is text: visible ASCII or tab only.
const std::string* text_header(const HttpRequest& request, std::string_view name) {
  const std::string* value = request.header(name);
  if (!value) return nullptr;
  return is_visible_ascii_or_tab(*value) ? value : nullptr;
}

template <std::size_t N>
bool one_of(const std::string& value, const std::array<std::string, N>& accepted) {
  return std::find(accepted.begin(), accepted.end(), value) != accepted.end();
}

// The host the request names: the authority of an absolute-form target, which stands in for the
// "host" header, else that header when it is text.
std::optional<std::string> named_host(const HttpRequest& request) {
  if (auto authority = request.target_authority()) return std::string(*authority);
  const std::string* host = text_header(request, "host");
  if (!host) return std::nullopt;
  return *host;
}

// A browser asks for the event stream from a script (EventSource or fetch). As a frame, a page or
// a no-cors fetch it would hold one of the browser's few connections to the host for as long as
// it stayed open, for nothing it could read; clients that are not browsers send neither header.
bool event_stream_request_allowed(const HttpRequest& request) {
  if (request.path() != "/api/events") return true;
  const std::string* destination = text_header(request, "sec-fetch-dest");
  if (destination && *destination != "empty") return false;
  const std::string* mode = text_header(request, "sec-fetch-mode");
  return !mode || *mode == "cors" || *mode == "same-origin";
}

}  // namespace

bool guard_allows(const HttpRequest& request) {
  auto host = named_host(request);
  if (!host || !one_of(*host, accepted_hosts)) return false;
  if (!event_stream_request_allowed(request)) return false;
  if (request.method == "GET" || request.method == "HEAD") return true;
  const std::string* fetch_site = text_header(request, "sec-fetch-site");
  if (fetch_site && *fetch_site == refused_fetch_site) return false;
  const std::string* origin = text_header(request, "origin");
  return !origin || one_of(*origin, accepted_origins);
}

void add_guard_headers(HttpResponse& response) {
  response.set_header("x-content-type-options", "nosniff");
  response.set_header("referrer-policy", "no-referrer");
  response.set_header("cross-origin-resource-policy", "same-origin");
  if (!response.frameable) {
    response.set_header("content-security-policy", "frame-ancestors 'none'");
    response.set_header("x-frame-options", "DENY");
  }
}

HttpResponse guard_refusal() { return bare_response(403); }

}  // namespace quenlark
