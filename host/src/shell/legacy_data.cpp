/*
 * Copies the two state files from the former-name folder beside the data folder while state.json
 * is absent; each file is tried separately and errors are dropped.
 */
#include "shell/legacy_data.hpp"

#include <system_error>

#include "shell/data_folder.hpp"

namespace quenlark {
namespace fs = std::filesystem;

namespace {
// "Exists" means its metadata can be read, whatever kind of entry it is.
bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  (void)fs::status(path, ec);
  return !ec;
}
}  // namespace

void migrate_legacy_data(const fs::path& data_folder) {
  if (metadata_readable(data_folder / "state.json")) return;
  // A root path has itself as parent, so there is no sibling folder to read from.
  if (!data_folder.has_parent_path() || data_folder.parent_path() == data_folder) return;
  const fs::path former = data_folder.parent_path() / legacy_app_identifier;
  for (const char* name : {"state.json", "window-size.json"}) {
    if (!metadata_readable(former / name) || metadata_readable(data_folder / name)) continue;
    std::error_code ec;
    fs::create_directories(data_folder, ec);
    fs::copy_file(former / name, data_folder / name, fs::copy_options::none, ec);
  }
}

}  // namespace quenlark
