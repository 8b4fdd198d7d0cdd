#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <utility>

#include "local_server/broadcast.hpp"

namespace quenlark {

// The current document behind a reader/writer lock. Holders never wait while they hold it.
class DocumentLock {
 public:
  explicit DocumentLock(nlohmann::json document) : document_(std::move(document)) {}

  // A copy, taken under the read lock.
  nlohmann::json copy() const {
    std::shared_lock lock(mutex_);
    return document_;
  }

  // Runs `f(document)` under the write lock.
  template <typename F>
  auto with_write_lock(F&& f) {
    std::unique_lock lock(mutex_);
    return std::forward<F>(f)(document_);
  }

 private:
  mutable std::shared_mutex mutex_;
  nlohmann::json document_;
};

using StateBroadcast = Broadcast<nlohmann::json>;

// What every route shares; a clone copies the three handles, never the document.
struct LocalServerState {
  std::shared_ptr<DocumentLock> document;
  std::shared_ptr<const std::filesystem::path> state_path;
  StateBroadcast::Sender events;
};

// The clone of the shared state that a handler works with for its request.
inline LocalServerState extract_local_server_state(const LocalServerState& shared) {
  return shared;
}

}  // namespace quenlark
