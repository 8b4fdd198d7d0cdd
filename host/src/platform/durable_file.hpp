#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/host_error.hpp"

namespace quenlark::platform {

enum class FileRead {
  ok,
  missing,
  not_regular,  // a folder, FIFO, device or socket (behind a link too): never opened for reading
  unreadable,
};

// Reads the whole of a regular file. Nothing else is waited on: a FIFO or device is reported,
// not read.
FileRead read_regular_file(const std::filesystem::path& path, std::string& out);

// Creates `path` anew with exactly `bytes` and forces them to disk. Whatever entry had that name
// is removed first and never followed, so a link there leaves its target untouched.
HostResult write_fresh_file(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` over `to` in one step (there is never a moment without `to`) and makes the
// rename durable.
HostResult replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to` only while no entry is named `to`; an existing `to` is never replaced
// and gives an error whose kind equals std::errc::file_exists.
HostResult rename_without_replacing(const std::filesystem::path& from,
                                    const std::filesystem::path& to);

}  // namespace quenlark::platform
