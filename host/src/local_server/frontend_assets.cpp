#include "local_server/frontend_assets.hpp"

#include <algorithm>
#include <string>

namespace quenlark {

std::span<const FrontendFile> FrontendAssets::files() {
  return {detail::frontend_file_table, detail::frontend_file_count};
}

const FrontendFile* FrontendAssets::get(std::string_view path) {
  std::string name(path);
  std::replace(name.begin(), name.end(), '\\', '/');
  const auto table = files();
  // string_view compares bytes as unsigned char, the order the generator sorted by.
  const auto it = std::lower_bound(
      table.begin(), table.end(), std::string_view(name),
      [](const FrontendFile& file, std::string_view wanted) { return file.path < wanted; });
  if (it == table.end() || it->path != name) return nullptr;
  return &*it;
}

}  // namespace quenlark
