#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace quenlark {

// The document written when there is no usable state file: version 1, stamp 0, an idle session
// with nothing credited, and the default timer, sound and board settings.
nlohmann::json default_state();

// `updatedAt` of an object when it is a non-negative integer as written (no sign, fraction or
// exponent); empty for everything else.
std::optional<std::uint64_t> document_stamp(const nlohmann::json& document);

// The ordering rule: a stored stamp of 0 (or none) takes anything; otherwise the incoming stamp
// must be present and strictly greater.
bool accepts_update(const nlohmann::json& stored, const nlohmann::json& incoming);

}  // namespace quenlark
