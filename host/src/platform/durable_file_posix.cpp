#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/durable_file.hpp"
#include "platform/os_error.hpp"

namespace quenlark::platform {
namespace fs = std::filesystem;

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Makes a rename in the folder durable. Best effort: the rename itself has already happened, so a
// failure here is not a failed save.
void sync_folder(const fs::path& folder) {
  Fd dir{::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
}

}  // namespace

FileRead read_regular_file(const fs::path& path, std::string& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? FileRead::missing : FileRead::unreadable;
  if (!S_ISREG(st.st_mode)) return FileRead::not_regular;
  // Non-blocking in case the entry was swapped for a FIFO since the look above.
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return errno == ENOENT ? FileRead::missing : FileRead::unreadable;
  if (::fstat(file.fd, &st) != 0) return FileRead::unreadable;
  if (!S_ISREG(st.st_mode)) return FileRead::not_regular;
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

HostResult write_fresh_file(const fs::path& path, std::string_view bytes) {
  // Always a new file, never one that a link or an old entry points elsewhere: an entry in the
  // way (left by a save that was cut off) is removed first. It is usually absent, which spares
  // each save the removal.
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  Fd file{::open(path.c_str(), flags, 0644)};
  if (file.fd < 0 && errno == EEXIST) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_os_error();
    file.fd = ::open(path.c_str(), flags, 0644);
  }
  if (file.fd < 0) return last_os_error();
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(file.fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(file.fd) != 0) return last_os_error();
  int fd = std::exchange(file.fd, -1);
  if (::close(fd) != 0) return last_os_error();
  return std::nullopt;
}

HostResult replace_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_os_error();
  sync_folder(to.parent_path());
  return std::nullopt;
}

HostResult rename_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return last_os_error();
    // A file system without the flag: link() never replaces either, then the old name goes.
    if (::link(from.c_str(), to.c_str()) == 0) {
      if (::unlink(from.c_str()) != 0) return last_os_error();
    } else if (errno == EEXIST || ::rename(from.c_str(), to.c_str()) != 0) {
      // No hard links there either: the name was free a moment ago, so rename() is the last way.
      return last_os_error();
    }
  }
  sync_folder(to.parent_path());
  return std::nullopt;
}

}  // namespace quenlark::platform
