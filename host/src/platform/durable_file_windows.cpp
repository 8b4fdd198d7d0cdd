#include <windows.h>

#include <chrono>
#include <thread>
#include <utility>

#include "platform/durable_file.hpp"
#include "platform/os_error.hpp"

namespace quenlark::platform {
namespace fs = std::filesystem;

namespace {

struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
};

bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// A virus scanner, an indexer or an editor holding a file for a moment makes a rename fail
// with one of these; it is worth a few more tries.
bool held_for_a_moment(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_LOCK_VIOLATION;
}

constexpr int move_attempts = 20;
constexpr auto move_pause = std::chrono::milliseconds(50);

}  // namespace

FileRead read_regular_file(const fs::path& path, std::string& out) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return is_missing(GetLastError()) ? FileRead::missing : FileRead::unreadable;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileRead::not_regular;
  Handle file;
  file.value = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file.value == INVALID_HANDLE_VALUE)
    return is_missing(GetLastError()) ? FileRead::missing : FileRead::unreadable;
  // Only a file on disk; a pipe or device behind the name is never read.
  if (GetFileType(file.value) != FILE_TYPE_DISK) return FileRead::not_regular;
  out.clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.value, buffer, sizeof buffer, &got, nullptr)) return FileRead::unreadable;
    if (got == 0) break;
    out.append(buffer, got);
  }
  return FileRead::ok;
}

HostResult write_fresh_file(const fs::path& path, std::string_view bytes) {
  // Whatever had the name goes first (a link itself, never its target), and the file is created
  // new, so nothing is written through a link.
  if (!DeleteFileW(path.c_str()) && !is_missing(GetLastError())) return last_os_error();
  Handle file;
  file.value = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file.value == INVALID_HANDLE_VALUE) return last_os_error();
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : DWORD(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file.value, bytes.data(), chunk, &written, nullptr)) return last_os_error();
    bytes.remove_prefix(written);
  }
  if (!FlushFileBuffers(file.value)) return last_os_error();
  if (!CloseHandle(std::exchange(file.value, INVALID_HANDLE_VALUE))) return last_os_error();
  return std::nullopt;
}

HostResult replace_file(const fs::path& from, const fs::path& to) {
  // One step, written through before it returns; the folder needs no flush of its own.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return std::nullopt;
    const DWORD code = GetLastError();
    if (!held_for_a_moment(code) || attempt == move_attempts) return os_error(int(code));
    std::this_thread::sleep_for(move_pause);
  }
}

HostResult rename_without_replacing(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing `to` is never replaced.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) return std::nullopt;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
      HostError taken = os_error(int(code));
      taken.kind = std::make_error_code(std::errc::file_exists);
      return taken;
    }
    if (!held_for_a_moment(code) || attempt == move_attempts) return os_error(int(code));
    std::this_thread::sleep_for(move_pause);
  }
}

}  // namespace quenlark::platform
