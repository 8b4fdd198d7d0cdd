#pragma once

#include <filesystem>
#include <string_view>
#include <variant>

#include "local_server/state_document.hpp"
#include "platform/host_error.hpp"

namespace quenlark {

// Replaces `state_path` (state.json) with `bytes`, a document in its file form: writes state.tmp
// next to it, forces it to disk, renames it over state.json and forces the folder, so that at any
// instant state.json holds either the old or the new document.
HostResult save_state(const std::filesystem::path& state_path, std::string_view bytes);

// The start-up load from the data folder: state.json when it holds one JSON value that the page
// can show; otherwise a complete state.tmp left by a save that was cut off before its rename;
// otherwise the default document, written to state.json. A non-empty state.json that is not used,
// or a state.json that is no regular file (read without waiting on it), is first kept aside as
// state-unreadable-<epoch ms>.json. Fails only when writing fails.
std::variant<SharedDocument, HostError> load_state(const std::filesystem::path& data_folder);

}  // namespace quenlark
