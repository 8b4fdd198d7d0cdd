#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quenlark {

// The document written when there is no usable state file: version 1, stamp 0, an idle session
// with nothing credited, and the default timer, sound and board settings.
nlohmann::json default_state();

// `updatedAt` of an object when it is a non-negative integer as written (no sign, fraction or
// exponent); empty for everything else.
std::optional<std::uint64_t> document_stamp(const nlohmann::json& document);

// The greatest stamp the page can send: it counts in exact integers only up to 2^53 - 1. A stamp
// past it is no instant, and once stored it would refuse every later save of the page.
inline constexpr std::uint64_t latest_stamp = (std::uint64_t{1} << 53) - 1;

// The ordering rule: a stored stamp of 0 (or none) takes anything; otherwise the incoming stamp
// must be present and strictly greater.
bool accepts_update(std::uint64_t stored_stamp, std::optional<std::uint64_t> incoming_stamp);

// False for the documents that the page refuses to show (not an object, no session or settings,
// messages, widgets, colours or a note of the wrong kind): with such a document both views would
// wait for a usable one for ever.
bool page_can_use(const nlohmann::json& document);

// The current document as the host holds it: written once, in the file form, when it is
// accepted, and never changed, so GET, the file and every event stream share these bytes.
struct StoredDocument {
  std::string text;         // compact JSON
  std::uint64_t stamp = 0;  // the stored stamp: document_stamp, or 0
};
using SharedDocument = std::shared_ptr<const StoredDocument>;

SharedDocument store_document(const nlohmann::json& document);

}  // namespace quenlark
