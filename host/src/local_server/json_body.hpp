#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>
#include <variant>

#include "local_server/http_types.hpp"
#include "local_server/state_document.hpp"

namespace quenlark {

// The most bytes a JSON request body may hold.
inline constexpr std::size_t json_body_limit = 2'097'152;

// "content-type" (its first occurrence) names application/json or application/<x>+json, in any
// case and with any parameters.
bool has_json_content_type(const HttpRequest& request);

// The refusals of the JSON body reader: short plain-text answers.
HttpResponse unsupported_body_type();                   // 415
HttpResponse body_too_large();                          // 413
HttpResponse unreadable_body(std::string_view reason);  // 400
HttpResponse unparsable_body(std::string_view reason);  // 400

// Reads a body that has arrived in full (at most json_body_limit bytes): the content type first,
// then the text as exactly one JSON value. Either the value or the refusal to send.
std::variant<nlohmann::json, HttpResponse> read_json_body(const HttpRequest& request);

// The same for a state document, read straight into its stored form: the same refusals, and the
// same bytes and stamp as store_document of what read_json_body gives.
std::variant<SharedDocument, HttpResponse> read_document_body(const HttpRequest& request);

}  // namespace quenlark
