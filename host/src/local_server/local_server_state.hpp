#pragma once

#include <filesystem>
#include <memory>
#include <utility>

#include "local_server/broadcast.hpp"
#include "local_server/state_document.hpp"

namespace quenlark {

// The current document. No lock guards it: only the server thread reads or replaces it, and no
// handler waits while it uses it.
class CurrentDocument {
 public:
  explicit CurrentDocument(SharedDocument document) : document_(std::move(document)) {}
  const SharedDocument& get() const { return document_; }
  void replace(SharedDocument document) { document_ = std::move(document); }

 private:
  SharedDocument document_;
};

using StateBroadcast = Broadcast<StoredDocument>;

// What every route shares; a copy copies the three handles, never the document.
struct LocalServerState {
  std::shared_ptr<CurrentDocument> document;
  std::shared_ptr<const std::filesystem::path> state_path;
  StateBroadcast::Sender events;
};

}  // namespace quenlark
