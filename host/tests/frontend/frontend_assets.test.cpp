// The embedded table against the page folder it was generated from.
#include "local_server/frontend_assets.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace fs = std::filesystem;
using quenlark::FrontendAssets;
using quenlark::FrontendFile;

namespace {

std::map<std::string, std::string> read_page_folder() {
  std::map<std::string, std::string> files;
  const fs::path root = QUENLARK_DIST_DIR;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), root).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

std::string hex(const unsigned char* bytes, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

std::string sha256_hex(const std::string& data) {
  gchar* text = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()), data.size());
  std::string out = text;
  g_free(text);
  return out;
}

std::string_view bytes_of(const FrontendFile& file) {
  return {reinterpret_cast<const char*>(file.data.data()), file.data.size()};
}

}  // namespace

TEST(FrontendAssets, HoldsEveryFileOfThePageFolderByteForByte) {
  const auto expected = read_page_folder();
  const auto table = FrontendAssets::files();
  ASSERT_TRUE(expected.count("index.html"))
      << "page folder " << QUENLARK_DIST_DIR << " is not built";
  // The host must be rebuilt after the page: a stale table shows up here first.
  ASSERT_EQ(table.size(), expected.size())
      << "embedded table and " << QUENLARK_DIST_DIR << " differ; rebuild the host after the page";
  // std::map orders by unsigned bytes, as the lookup's binary search requires.
  auto want = expected.begin();
  for (const auto& file : table) {
    SCOPED_TRACE(std::string(file.path));
    ASSERT_EQ(file.path, want->first);
    EXPECT_TRUE(bytes_of(file) == want->second) << "content differs from the page folder";
    EXPECT_EQ(hex(file.hash.data(), file.hash.size()), sha256_hex(want->second));
    EXPECT_TRUE(file.last_modified.has_value());
    ++want;
  }
}

TEST(FrontendAssets, LooksUpExactPathsOnly) {
  const auto table = FrontendAssets::files();
  ASSERT_FALSE(table.empty());
  const auto script = std::find_if(table.begin(), table.end(), [](const FrontendFile& f) {
    return f.path.starts_with("assets/") && f.path.ends_with(".js");
  });
  ASSERT_NE(script, table.end()) << "the page has no script";
  const std::string script_path(script->path);
  std::string with_backslash = script_path;
  with_backslash[std::string_view("assets").size()] = '\\';
  std::string upper = script_path;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);

  struct Case {
    std::string name;
    std::string wanted;  // path of the file found, empty for none
  };
  const Case cases[] = {
      {"index.html", "index.html"},
      {script_path, script_path},
      {with_backslash, script_path},
      {"/index.html", ""},  // no leading slash is removed here
      {"INDEX.HTML", ""},   // case counts
      {upper, ""},
      {"index.htm", ""},  // a prefix of a path is not that path
      {"index.html/", ""},
      {"assets%2F" + script_path.substr(7), ""},  // no percent-decoding
      {"", ""},
      {"assets", ""},
  };
  for (const auto& c : cases) {
    const FrontendFile* found = FrontendAssets::get(c.name);
    EXPECT_EQ(found ? std::string(found->path) : std::string(), c.wanted)
        << "get(\"" << c.name << "\")";
  }
  // Every file is found under its own path (binary search over the whole table).
  for (const auto& file : table) {
    EXPECT_EQ(FrontendAssets::get(file.path), &file) << file.path;
  }
}
