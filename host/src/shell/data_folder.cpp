#include "shell/data_folder.hpp"

#include "platform/user_folders.hpp"

namespace quenlark {

std::filesystem::path resolve_data_folder() {
  return platform::user_data_folder() / app_identifier;
}

}  // namespace quenlark
