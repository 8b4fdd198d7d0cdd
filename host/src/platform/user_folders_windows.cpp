#include <shlobj.h>
#include <windows.h>

#include "platform/user_folders.hpp"

namespace quenlark::platform {

// The roaming application data folder; empty when the system cannot name it.
std::filesystem::path user_data_folder() {
  PWSTR folder = nullptr;
  std::filesystem::path path;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
    path = folder;
  CoTaskMemFree(folder);
  return path;
}

}  // namespace quenlark::platform
