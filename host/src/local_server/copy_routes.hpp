#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "local_server/http_types.hpp"

namespace quenlark {

// The text that a copy route puts on the clipboard.
struct ClipboardCopy {
  std::string text;
};

// POST /api/copy-obs-url: the overlay address.
ClipboardCopy copy_obs_url();
// POST /api/copy-obs-size: `body` is the request body already read as JSON. The size text, or
// the bare 400 for a body without a size in range.
std::variant<ClipboardCopy, HttpResponse> copy_obs_size(const nlohmann::json& body);

// Runs the clipboard program, which may take seconds: call it off the server thread. 204 when
// the text was copied, 500 for any failure.
HttpResponse write_clipboard(const ClipboardCopy& copy);

}  // namespace quenlark
