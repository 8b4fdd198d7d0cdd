/*
 * Turns a request's JSON body into either a value or a ready refusal: refuse_body checks the
 * content type and then the size, after which read_json_body builds the tree, while
 * read_document_body first tries the one-pass compactor and builds a tree only when that declines.
 * Each refusal is a short plain-text answer.
 */
#include "local_server/json_body.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "local_server/ascii_text.hpp"
#include "local_server/json_compactor.hpp"
#include "local_server/json_text.hpp"

namespace quenlark {
namespace {

// Only spaces and tabs count as blanks, as around a header's media type.
std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Bytes allowed in a media type or subtype: letters, digits and the listed marks; an empty part is
// refused.
bool is_token(std::string_view s) {
  static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
  });
}

HttpResponse plain_text(unsigned status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.set_header("content-type", "text/plain; charset=utf-8");
  response.body = Body(std::move(body));
  return response;
}

}  // namespace

bool has_json_content_type(const HttpRequest& request) {
  const std::string* value = request.header("content-type");
  if (!value) return false;
  if (!is_visible_ascii_or_tab(*value)) return false;
  // Parameters after the first ';' are dropped: "Application/Vnd.X+JSON; charset=utf-8" gives type
  // "Application" and subtype "Vnd.X+JSON", which passes by its "+json" ending.
  std::string_view media = trim(std::string_view(*value).substr(0, value->find(';')));
  auto slash = media.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view type = media.substr(0, slash);
  std::string_view subtype = media.substr(slash + 1);
  if (!is_token(type) || !is_token(subtype) || !equals_ignoring_case(type, "application"))
    return false;
  return equals_ignoring_case(subtype, "json") ||
         (subtype.size() >= 5 && equals_ignoring_case(subtype.substr(subtype.size() - 5), "+json"));
}

HttpResponse unsupported_body_type() {
  return plain_text(415, "Expected request with `Content-Type: application/json`");
}

HttpResponse body_too_large() {
  return plain_text(413, "Failed to buffer the request body: length limit exceeded");
}

HttpResponse unreadable_body(std::string_view reason) {
  return plain_text(400, "Failed to buffer the request body: " + std::string(reason));
}

HttpResponse unparsable_body(std::string_view reason) {
  return plain_text(400, "Failed to parse the request body as JSON: " + std::string(reason));
}

namespace {

std::optional<HttpResponse> refuse_body(const HttpRequest& request) {
  // The type is checked before the size, so an oversized body of another type gets 415, not 413.
  if (!has_json_content_type(request)) return unsupported_body_type();
  if (request.body.size() > json_body_limit) return body_too_large();
  return std::nullopt;
}

}  // namespace

std::variant<nlohmann::json, HttpResponse> read_json_body(const HttpRequest& request) {
  if (auto refusal = refuse_body(request)) return std::move(*refusal);
  JsonParse parsed = parse_json_text(request.body);
  if (!parsed.value) return unparsable_body(parsed.error);
  return std::move(*parsed.value);
}

std::variant<SharedDocument, HttpResponse> read_document_body(const HttpRequest& request) {
  if (auto refusal = refuse_body(request)) return std::move(*refusal);
  if (auto compact = compact_json_text(request.body)) {
    // A document without a top-level unsigned "updatedAt" gets the stamp 0.
    return std::make_shared<const StoredDocument>(
        StoredDocument{std::move(compact->text), compact->updated_at.value_or(0)});
  }
  // A refusal, or one of the few texts the one-pass reader leaves to the tree.
  JsonParse parsed = parse_json_text(request.body);
  // Parsing again yields the reader's own fault message, or the tree for a number the compactor
  // declined.
  if (!parsed.value) return unparsable_body(parsed.error);
  return store_document(*parsed.value);
}

}  // namespace quenlark
