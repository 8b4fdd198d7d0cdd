/*
 * Backs the plain request and answer records: Body keeps a shared owner beside its view,
 * HttpRequest reads its target through one scheme check, and responses replace headers by name.
 */
#include "local_server/http_types.hpp"

#include <algorithm>
#include <cctype>

#include "local_server/ascii_text.hpp"

namespace quenlark {

// Moving the string into a shared owner lets the delegated view outlive this call and every copy
// of the Body.
Body::Body(std::string text) : Body(std::make_shared<const std::string>(std::move(text))) {}

Body::Body(std::shared_ptr<const std::string> text)
    : Body(text ? std::string_view(*text) : std::string_view(), text) {}

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (equals_ignoring_case(h.name, name)) return &h.value;
  }
  return nullptr;
}

namespace {

// For an absolute-form target ("http://host:port/path?query"): what follows the scheme's "://".
std::optional<std::string_view> after_scheme(std::string_view t) {
  const auto scheme_end = t.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0 ||
      !std::isalpha(static_cast<unsigned char>(t.front())) ||
      !std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(scheme_end), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      }))
    return std::nullopt;
  return t.substr(scheme_end + 3);
}

}  // namespace

std::optional<std::string_view> HttpRequest::target_authority() const {
  auto rest = after_scheme(target);
  if (!rest) return std::nullopt;
  return rest->substr(0, rest->find_first_of("/?"));
}

std::string_view HttpRequest::path() const {
  std::string_view t = target;
  if (auto rest = after_scheme(t)) {
    t = *rest;
    t.remove_prefix(std::min(t.find_first_of("/?"), t.size()));
    t = t.substr(0, t.find('?'));
    return t.empty() ? std::string_view("/") : t;
  }
  return t.substr(0, t.find('?'));
}

HttpResponse bare_response(unsigned status) {
  HttpResponse response;
  response.status = status;
  return response;
}

void HttpResponse::set_header(std::string_view name, std::string value) {
  // Erasing first leaves one header of that name, now sent last.
  std::erase_if(headers, [&](const HttpHeader& h) { return equals_ignoring_case(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

}  // namespace quenlark
