/*
 * Runs the host's start steps in order and stops at the first failure, giving back the data folder
 * when all succeed.
 */
#include "shell/host_start.hpp"

#include "local_server/local_server.hpp"
#include "platform/process.hpp"
#include "shell/data_folder.hpp"
#include "shell/legacy_data.hpp"

namespace quenlark {

std::variant<std::filesystem::path, HostError> start_host() {
  platform::ignore_broken_pipe_signal();
  platform::raise_open_file_limit();
  auto data_folder = try_resolve_data_folder();
  if (!data_folder)
    return HostError{std::make_error_code(std::errc::no_such_file_or_directory), "unknown path"};
  // Copied files are in place before the local server starts.
  migrate_legacy_data(*data_folder);
  if (auto error = start_local_server(*data_folder)) return std::move(*error);
  return std::move(*data_folder);
}

}  // namespace quenlark
