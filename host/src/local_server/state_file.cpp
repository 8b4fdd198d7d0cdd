#include "local_server/state_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "local_server/json_text.hpp"
#include "local_server/state_document.hpp"

namespace quenlark {
namespace fs = std::filesystem;
using nlohmann::json;

HostError os_error(int error_number) {
  return HostError{std::error_code(error_number, std::system_category()),
                   std::string(std::strerror(error_number)) + " (os error " +
                       std::to_string(error_number) + ")"};
}

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

HostResult write_all_synced(const fs::path& path, const std::string& bytes) {
  Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (file.fd < 0) return os_error(errno);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(file.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(file.fd) != 0) return os_error(errno);
  int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) return os_error(errno);
  return std::nullopt;
}

// Makes a rename in the folder durable. Best effort: the rename itself has already happened, so a
// failure here is not a failed save.
void sync_folder(const fs::path& folder) {
  Fd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
}

enum class FileRead { ok, missing, unreadable };

FileRead read_whole(const fs::path& path, std::string& out) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return errno == ENOENT ? FileRead::missing : FileRead::unreadable;
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileRead::unreadable;
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileRead::unreadable;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return FileRead::ok;
}

std::optional<json> usable_document(const std::string& text) { return parse_json_text(text).value; }

fs::path tmp_path_of(const fs::path& state_path) {
  fs::path tmp = state_path;
  tmp.replace_extension("tmp");
  return tmp;
}

// Moves an unusable state.json out of the way so that writing the default does not destroy it.
HostResult keep_aside(const fs::path& data_folder, const fs::path& state_path) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  for (;; ++ms) {
    fs::path aside = data_folder / ("state-unreadable-" + std::to_string(ms) + ".json");
    // link() never replaces an existing file, unlike rename().
    if (::link(state_path.c_str(), aside.c_str()) == 0) break;
    if (errno == EEXIST) continue;
    if (::rename(state_path.c_str(), aside.c_str()) == 0) {
      sync_folder(data_folder);
      return std::nullopt;
    }
    return os_error(errno);
  }
  if (::unlink(state_path.c_str()) != 0) return os_error(errno);
  sync_folder(data_folder);
  return std::nullopt;
}

}  // namespace

HostResult save_state(const fs::path& state_path, const json& document) {
  std::string bytes;
  try {
    bytes = to_compact_json(document);
  } catch (const std::exception& e) {
    return HostError{std::make_error_code(std::errc::invalid_argument), e.what()};
  }
  fs::path tmp = tmp_path_of(state_path);
  if (auto error = write_all_synced(tmp, bytes)) return error;
  // rename() replaces state.json in one step; there is never a moment without it.
  if (::rename(tmp.c_str(), state_path.c_str()) != 0) return os_error(errno);
  sync_folder(state_path.parent_path());
  return std::nullopt;
}

std::variant<json, HostError> load_state(const fs::path& data_folder) {
  fs::path state_path = data_folder / "state.json";
  std::string text;
  FileRead read = read_whole(state_path, text);
  if (read == FileRead::ok) {
    if (auto document = usable_document(text)) return std::move(*document);
  }

  if (read == FileRead::missing) {
    // A save cut off after writing state.tmp but before its rename leaves the newest document
    // there; take it back rather than starting over from the default.
    fs::path tmp = tmp_path_of(state_path);
    std::string tmp_text;
    if (read_whole(tmp, tmp_text) == FileRead::ok) {
      if (auto document = usable_document(tmp_text)) {
        if (::rename(tmp.c_str(), state_path.c_str()) == 0) {
          sync_folder(data_folder);
          return std::move(*document);
        }
        if (auto error = save_state(state_path, *document)) return std::move(*error);
        return std::move(*document);
      }
    }
  } else {
    struct stat st {};
    if (::stat(state_path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      if (auto error = keep_aside(data_folder, state_path)) return std::move(*error);
    }
  }

  json document = default_state();
  if (auto error = save_state(state_path, document)) return std::move(*error);
  return document;
}

}  // namespace quenlark
