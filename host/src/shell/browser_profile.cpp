#include "shell/browser_profile.hpp"

#include <system_error>

#include "shell/data_folder.hpp"

namespace quenlark {
namespace fs = std::filesystem;

namespace {

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// The storage of the page's origin in a Chromium profile, theme and UI language among it.
fs::path page_storage(const fs::path& profile) { return profile / "Default" / "Local Storage"; }

}  // namespace

fs::path prepare_browser_profile(const fs::path& data_folder, const fs::path& local_folder) {
  const fs::path profile = local_folder / app_identifier / browser_profile_folder;
  const fs::path former = data_folder / browser_profile_folder;
  if (profile == former || present(profile) || !present(former)) return profile;
  std::error_code ec;
  fs::create_directories(profile.parent_path(), ec);
  // One step on the same volume; a roaming folder redirected to another volume cannot take it.
  fs::rename(former, profile, ec);
  if (!ec) return profile;
  if (!present(page_storage(former))) return profile;
  fs::create_directories(page_storage(profile), ec);
  fs::copy(page_storage(former), page_storage(profile), fs::copy_options::recursive, ec);
  return profile;
}

}  // namespace quenlark
