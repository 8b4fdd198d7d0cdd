#pragma once

#include <nlohmann/json.hpp>

#include "local_server/http_types.hpp"

namespace quenlark {

// POST /api/copy-obs-url: the overlay address to the clipboard.
HttpResponse copy_obs_url();
// POST /api/copy-obs-size: `body` is the request body already read as JSON.
HttpResponse copy_obs_size(const nlohmann::json& body);

}  // namespace quenlark
