/*
 * Both folders come from GLib's user data directory, since Linux keeps no separate local folder.
 */
#include <glib.h>

#include "platform/user_folders.hpp"

namespace quenlark::platform {

std::filesystem::path user_data_folder() { return std::filesystem::path(g_get_user_data_dir()); }

std::filesystem::path local_user_data_folder() { return user_data_folder(); }

}  // namespace quenlark::platform
