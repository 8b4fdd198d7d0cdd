#pragma once

#include <filesystem>
#include <optional>

#include "shell/app_identity.hpp"

namespace quenlark {

inline constexpr const char* app_identifier = identity::identifier.data();

// The folder of the program's former name, beside the data folder; only ever read.
inline constexpr const char* legacy_app_identifier = "app.marrowquint.desktop";

// The folder that holds state.json and window-size.json; nothing when the per-user data folder
// cannot be determined (no absolute path for it).
std::optional<std::filesystem::path> try_resolve_data_folder();

}  // namespace quenlark
