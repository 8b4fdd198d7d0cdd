#pragma once

#include <filesystem>

namespace quenlark {

inline constexpr const char* app_identifier = "app.quenlark.desktop";

// The folder that holds state.json and window-size.json.
std::filesystem::path resolve_data_folder();

}  // namespace quenlark
