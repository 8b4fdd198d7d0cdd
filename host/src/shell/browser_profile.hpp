#pragma once

#include <filesystem>

namespace quenlark {

inline constexpr const char* browser_profile_folder = "browser-profile";

// Where a browser that shows the window as a process of its own keeps its profile: in
// `local_folder` (the per-user folder that stays on this machine), joined with the identifier.
// A profile that an earlier version kept in `data_folder` is moved there once, when the new one is
// absent; where it cannot be moved, the page's storage is copied, so theme, UI language and tour
// stay as they were. Failures are silent: the browser then starts with a fresh profile.
std::filesystem::path prepare_browser_profile(const std::filesystem::path& data_folder,
                                              const std::filesystem::path& local_folder);

}  // namespace quenlark
