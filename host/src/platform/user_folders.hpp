#pragma once

#include <filesystem>

namespace quenlark::platform {

// The per-user folder that applications keep their data in (GLib's user data folder here).
std::filesystem::path user_data_folder();

// The per-user folder for data that stays on this machine, such as caches and a browser's profile
// (Windows' local application data; on Linux the same folder as above, nothing there roams).
std::filesystem::path local_user_data_folder();

}  // namespace quenlark::platform
