#pragma once

#include "local_server/http_types.hpp"
#include "local_server/local_server_state.hpp"
#include "local_server/state_document.hpp"

namespace quenlark {

// GET /api/state: the current document as compact JSON.
HttpResponse get_state(const LocalServerState& state);

// PUT /api/state with the body already read into its stored form: 409 when the stamp does not
// move forward, 500 when the file cannot be replaced, else the stored document (which is also
// broadcast).
HttpResponse put_state(LocalServerState state, SharedDocument incoming);

// GET /api/events: the current document, then every accepted one, as server-sent events.
HttpResponse state_events(const LocalServerState& state);

}  // namespace quenlark
