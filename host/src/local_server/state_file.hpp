#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <variant>

#include "platform/host_error.hpp"

namespace quenlark {

// Replaces `state_path` (state.json) with the compact form of `document`: writes state.tmp next to
// it, forces it to disk, renames it over state.json and forces the folder, so that at any instant
// state.json holds either the old or the new document.
HostResult save_state(const std::filesystem::path& state_path, const nlohmann::json& document);

// The start-up load from the data folder: state.json when it holds one usable JSON value;
// otherwise a complete state.tmp left by a save that was cut off before its rename; otherwise the
// default document, written to state.json. An unusable non-empty state.json, or a state.json that
// is no regular file (read without waiting on it), is first kept aside as
// state-unreadable-<epoch ms>.json. Fails only when writing fails.
std::variant<nlohmann::json, HostError> load_state(const std::filesystem::path& data_folder);

}  // namespace quenlark
