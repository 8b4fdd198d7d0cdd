#pragma once

#include <filesystem>

#include "platform/host_error.hpp"

namespace quenlark {

// Prepares the data folder and the document, binds 127.0.0.1:47831 and starts the detached server
// thread. Called once, on the main thread.
HostResult start_local_server(std::filesystem::path data_folder);

}  // namespace quenlark
