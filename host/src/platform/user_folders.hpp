#pragma once

#include <filesystem>

namespace quenlark::platform {

// The per-user folder that applications keep their data in (GLib's user data folder here).
std::filesystem::path user_data_folder();

}  // namespace quenlark::platform
