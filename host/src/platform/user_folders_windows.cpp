#include <shlobj.h>
#include <windows.h>

#include "platform/user_folders.hpp"

namespace quenlark::platform {

namespace {

// Empty when the system cannot name the folder.
std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR folder = nullptr;
  std::filesystem::path path;
  if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK) path = folder;
  CoTaskMemFree(folder);
  return path;
}

}  // namespace

// The roaming application data folder.
std::filesystem::path user_data_folder() { return known_folder(FOLDERID_RoamingAppData); }

// The local application data folder, which a roaming profile leaves on the machine.
std::filesystem::path local_user_data_folder() { return known_folder(FOLDERID_LocalAppData); }

}  // namespace quenlark::platform
