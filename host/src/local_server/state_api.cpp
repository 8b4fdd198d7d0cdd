#include "local_server/state_api.hpp"

#include <optional>

#include "local_server/json_text.hpp"
#include "local_server/state_document.hpp"
#include "local_server/state_file.hpp"

namespace quenlark {
namespace {

using nlohmann::json;

HttpResponse json_answer(const json& document) {
  HttpResponse response;
  response.status = 200;
  response.set_header("content-type", "application/json");
  response.body = Body(to_compact_json(document));
  return response;
}

HttpResponse bare(unsigned status) {
  HttpResponse response;
  response.status = status;
  return response;
}

// The snapshot first, then whatever the receiver takes. Holds at most one document of its own
// (the snapshot, until sent); the rest stay in the channel until the connection asks for them.
class StateEventStream final : public StreamBody {
 public:
  StateEventStream(json snapshot, StateBroadcast::Receiver receiver)
      : snapshot_(std::move(snapshot)), receiver_(std::move(receiver)) {}

  std::optional<std::vector<Body>> next() override {
    if (snapshot_) {
      std::vector<Body> event{Body(state_event(*snapshot_))};
      snapshot_.reset();
      return event;
    }
    // A receiver that lagged skips what it missed and goes on with the oldest document held.
    auto result = receiver_.try_recv();
    switch (result.status) {
      case StateBroadcast::Receiver::Status::value:
        return std::vector<Body>{Body(state_event(*result.value))};
      case StateBroadcast::Receiver::Status::closed:
        finished_ = true;
        return std::nullopt;
      case StateBroadcast::Receiver::Status::empty:
        return std::nullopt;
    }
    return std::nullopt;
  }

  bool finished() const override { return finished_; }

  void on_ready(std::function<void()> wake) override { receiver_.on_ready(std::move(wake)); }

 private:
  std::optional<json> snapshot_;
  StateBroadcast::Receiver receiver_;
  bool finished_ = false;
};

}  // namespace

std::string state_event(const json& document) {
  return "data: " + to_compact_json(document) + "\n\n";
}

HttpResponse get_state(LocalServerState state) { return json_answer(state.document->copy()); }

HttpResponse put_state(LocalServerState state, json incoming) {
  auto outcome = state.document->with_write_lock([&](json& current) {
    if (!accepts_update(current, incoming)) return 409u;
    if (save_state(*state.state_path, incoming)) return 500u;
    current = incoming;
    return 200u;
  });
  if (outcome != 200) return bare(outcome);
  // Sent after the lock is released; with no stream open the send fails, which is fine.
  state.events.send(std::make_shared<const json>(incoming));
  return json_answer(incoming);
}

HttpResponse state_events(LocalServerState state) {
  // Snapshot and subscription with no wait in between: no accepted document falls between them.
  json snapshot = state.document->copy();
  auto receiver = state.events.subscribe();
  HttpResponse response;
  response.status = 200;
  response.set_header("content-type", "text/event-stream");
  response.set_header("cache-control", "no-cache");
  response.stream = std::make_shared<StateEventStream>(std::move(snapshot), std::move(receiver));
  return response;
}

}  // namespace quenlark
