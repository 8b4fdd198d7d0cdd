#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quenlark {

// One file of the built page, compiled into the executable.
struct FrontendFile {
  std::string_view path;  // relative to the page folder, "/" between folders, no leading "/"
  std::span<const unsigned char> data;
  std::array<unsigned char, 32> hash;          // SHA-256 of data
  std::optional<std::uint64_t> last_modified;  // seconds since 1970, UTC
  std::optional<std::uint64_t> created;
};

// The embedded page, sorted by path in byte order. Generated from the page folder at build time.
struct FrontendAssets {
  static std::span<const FrontendFile> files();
  // Exact match after turning every backslash into "/"; nullptr when no file has that path.
  static const FrontendFile* get(std::string_view path);
};

namespace detail {
// Filled by the generated table.
extern const FrontendFile frontend_file_table[];
extern const std::size_t frontend_file_count;
}  // namespace detail

}  // namespace quenlark
