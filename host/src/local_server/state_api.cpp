#include "local_server/state_api.hpp"

#include <optional>
#include <vector>

#include "local_server/state_file.hpp"

namespace quenlark {
namespace {

using nlohmann::json;

// The document's own bytes, shared with it rather than copied.
Body body_of(const SharedDocument& document) {
  return Body(std::shared_ptr<const std::string>(document, &document->text));
}

// One event: "data: ", the document, the line feed ending the line and the empty line.
void event_of(const SharedDocument& document, std::vector<Body>& piece) {
  piece.clear();
  piece.push_back(Body::unowned("data: "));
  piece.push_back(body_of(document));
  piece.push_back(Body::unowned("\n\n"));
}

HttpResponse json_answer(const SharedDocument& document) {
  HttpResponse response;
  response.status = 200;
  response.set_header("content-type", "application/json");
  response.body = body_of(document);
  return response;
}

// The snapshot first, then whatever the receiver takes. Holds at most one document of its own
// (the snapshot, until sent); the rest stay in the channel until the connection asks for them.
class StateEventStream final : public StreamBody {
 public:
  StateEventStream(SharedDocument snapshot, StateBroadcast::Receiver receiver)
      : snapshot_(std::move(snapshot)), receiver_(std::move(receiver)) {}

  bool next(std::vector<Body>& piece) override {
    if (snapshot_) {
      event_of(snapshot_, piece);
      snapshot_.reset();
      return true;
    }
    // A receiver that lagged skips what it missed and goes on with the oldest document held.
    auto result = receiver_.try_recv();
    switch (result.status) {
      case StateBroadcast::Receiver::Status::value:
        event_of(result.value, piece);
        return true;
      case StateBroadcast::Receiver::Status::closed:
        finished_ = true;
        return false;
      case StateBroadcast::Receiver::Status::empty:
        return false;
    }
    return false;
  }

  bool finished() const override { return finished_; }

  void on_ready(std::function<void()> wake) override { receiver_.on_ready(std::move(wake)); }

 private:
  SharedDocument snapshot_;
  StateBroadcast::Receiver receiver_;
  bool finished_ = false;
};

}  // namespace

HttpResponse get_state(const LocalServerState& state) { return json_answer(state.document->get()); }

HttpResponse put_state(LocalServerState state, SharedDocument accepted) {
  if (accepted->stamp > latest_stamp) return bare_response(400);
  if (!accepts_update(state.document->get()->stamp, accepted->stamp)) return bare_response(409);
  // Written once: these bytes are the file, the echo and every stream's event.
  if (save_state(*state.state_path, accepted->text)) return bare_response(500);
  state.document->replace(accepted);
  // With no stream open nothing is kept; otherwise the channel shares the same bytes.
  state.events.send(accepted);
  return json_answer(accepted);
}

HttpResponse state_events(const LocalServerState& state) {
  // Snapshot and subscription with no wait in between: no accepted document falls between them.
  SharedDocument snapshot = state.document->get();
  auto receiver = state.events.subscribe();
  HttpResponse response;
  response.status = 200;
  response.set_header("content-type", "text/event-stream");
  response.set_header("cache-control", "no-cache");
  response.stream = std::make_shared<StateEventStream>(std::move(snapshot), std::move(receiver));
  return response;
}

}  // namespace quenlark
