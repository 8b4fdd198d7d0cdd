#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "local_server/server_address.hpp"
#include "platform/desktop/desktop_shell.hpp"
#include "platform/host_error.hpp"

namespace quenlark {

inline constexpr const char* main_window_label = "main";
inline const std::string main_window_url = server_origin + "/";
inline constexpr const char* main_window_title = "Quenlark";

// Configures the desktop application and runs it; the process ends inside.
[[noreturn]] void run(int argc, char** argv);

// Set-up hook: data folder, former-folder copy, server, window.
HostResult setup_app();

// A later launch was handed to this copy: bring the window forward. Arguments and folder are
// ignored.
void focus_main_window(const std::vector<std::string>& arguments,
                       const std::string& working_folder);

// Listener of the window "main": saves its logical inner size at a close request.
void on_main_window_event(const platform::DesktopWindow& window,
                          const std::filesystem::path& size_path,
                          const platform::WindowEvent& event);

}  // namespace quenlark
