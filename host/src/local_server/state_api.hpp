#pragma once

#include <nlohmann/json.hpp>

#include "local_server/http_types.hpp"
#include "local_server/local_server_state.hpp"

namespace quenlark {

// GET /api/state: the current document as compact JSON.
HttpResponse get_state(const LocalServerState& state);

// PUT /api/state with the body already read as JSON: 409 when the stamp does not move forward,
// 500 when the file cannot be replaced, else the stored document (which is also broadcast).
HttpResponse put_state(LocalServerState state, nlohmann::json incoming);

// GET /api/events: the current document, then every accepted one, as server-sent events.
HttpResponse state_events(const LocalServerState& state);

}  // namespace quenlark
