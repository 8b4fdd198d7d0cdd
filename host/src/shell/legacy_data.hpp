#pragma once

#include <filesystem>

namespace quenlark {

// Copies state.json and window-size.json from the former data folder beside `data_folder` when
// `data_folder` has no state.json yet. Never fails: a file that cannot be copied is left behind.
void migrate_legacy_data(const std::filesystem::path& data_folder);

}  // namespace quenlark
