/*
 * Resolves the data folder as the platform's absolute per-user data folder joined with the app
 * identifier.
 */
#include "shell/data_folder.hpp"

#include "platform/user_folders.hpp"

namespace quenlark {

std::optional<std::filesystem::path> try_resolve_data_folder() {
  auto base = platform::user_data_folder();
  if (base.empty() || !base.is_absolute()) return std::nullopt;
  return base / app_identifier;
}

}  // namespace quenlark
