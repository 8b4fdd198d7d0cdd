// The application's identity as the context, the icon files, the Windows resources (compiled with
// windres and read back) and the Linux desktop entry show it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/app_context.hpp"

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector.
Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// QUENLARK_APP_CONFIG is a path supplied by the build; parse throws on malformed JSON, which fails
// the calling test.
nlohmann::json app_config() {
  std::ifstream in(QUENLARK_APP_CONFIG);
  return nlohmann::json::parse(in);
}

// Decodes PNG bytes to RGBA rows without padding.
Bytes decode_png(const Bytes& png, int& width, int& height) {
  // The loader is fixed to PNG. Write and close are checked with EXPECT rather than ASSERT, so the
  // loader is still released after a failure.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  EXPECT_TRUE(gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr));
  EXPECT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  Bytes rgba;
  // Only four-channel images with alpha are copied; otherwise the result is empty and width and
  // height keep the caller's values.
  if (pixbuf && gdk_pixbuf_get_has_alpha(pixbuf) && gdk_pixbuf_get_n_channels(pixbuf) == 4) {
    width = gdk_pixbuf_get_width(pixbuf);
    height = gdk_pixbuf_get_height(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
      // Rows in a pixbuf may be padded up to the rowstride. Copying width*4 bytes per row drops
      // that padding, so a 32x32 image gives 4096 bytes.
      const guchar* row = pixels + y * gdk_pixbuf_get_rowstride(pixbuf);
      rgba.insert(rgba.end(), row, row + width * 4);
    }
  }
  // The pixbuf belongs to the loader and was never referenced separately, so releasing the loader
  // also releases it.
  g_object_unref(loader);
  return rgba;
}

bool is_png(const Bytes& data) {
  // The eight-byte PNG signature; data must be longer than the signature to count as PNG.
  static const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return data.size() > 8 && std::equal(signature, signature + 8, data.begin());
}

// A little-endian read as used by .res and .ico data. at() throws on an offset past the end
// instead of reading beyond it.
std::uint16_t u16(const Bytes& b, std::size_t at) {
  return std::uint16_t(b.at(at) | b.at(at + 1) << 8);
}
std::uint32_t u32(const Bytes& b, std::size_t at) {
  // Two little-endian halves; for example, bytes 01 00 02 00 give 0x00020001.
  return u16(b, at) | std::uint32_t(u16(b, at + 2)) << 16;
}
// Rounds up to a multiple of four, for example 5 to 8, with 8 staying 8.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

// A UTF-16 text (ASCII content in these resources) ending at a NUL; moves `at` past it.
std::string utf16_text(const Bytes& b, std::size_t& at) {
  std::string text;
  // Each 16-bit unit is narrowed to one char, which keeps the text only because it is ASCII.
  for (std::uint16_t c; (c = u16(b, at)) != 0; at += 2) text.push_back(char(c));
  // Steps over the terminating NUL unit.
  at += 2;
  return text;
}

// One entry of a compiled .res file, keyed by numeric type and name.
struct Resource {
  std::uint16_t type, name;
  Bytes data;
};

// Each entry holds its data size and header size, then type and name ids, then the data padded to
// four bytes. The loop stops once fewer than 8 bytes remain, and entries without data, such as the
// file's leading empty entry, are dropped.
std::vector<Resource> parse_res(const Bytes& file) {
  std::vector<Resource> resources;
  std::size_t at = 0;
  while (at + 8 <= file.size()) {
    const std::uint32_t data_size = u32(file, at), header_size = u32(file, at + 4);
    std::size_t field = at + 8;
    auto id = [&]() -> std::uint16_t {
      // An id is either 0xFFFF followed by a 16-bit number, or a NUL-terminated UTF-16 name. Names
      // are skipped and reported as 0.
      if (u16(file, field) == 0xFFFF) {
        field += 4;
        return u16(file, field - 2);
      }
      utf16_text(file, field);
      return 0;  // named resources do not occur here
    };
    const std::uint16_t type = id();
    const std::uint16_t name = id();
    // The data starts header_size bytes after the entry's start, not after the fields read so far.
    const std::size_t data_at = at + header_size;
    if (data_size > 0)
      resources.push_back(
          {type, name, Bytes(file.begin() + data_at, file.begin() + data_at + data_size)});
    // The next entry begins at the end of the data, rounded up to four bytes.
    at = align4(data_at + data_size);
  }
  return resources;
}

// A version-information block: key, value and children.
struct VersionBlock {
  std::string key;
  Bytes value;       // binary values
  std::string text;  // text values
  std::vector<VersionBlock> children;
};

// Every block starts with its total length, its value length and its type (1 for text), followed
// by the key. For text, the value length counts 16-bit units; for binary values it counts bytes.
// Children fill the rest of the block, each aligned to four bytes.
VersionBlock parse_version_block(const Bytes& b, std::size_t at) {
  VersionBlock block;
  const std::size_t end = at + u16(b, at);
  const std::uint16_t value_length = u16(b, at + 2), type = u16(b, at + 4);
  std::size_t p = at + 6;
  block.key = utf16_text(b, p);
  p = align4(p);
  if (type == 1) {
    std::size_t q = p;
    if (value_length > 0) block.text = utf16_text(b, q);
    // The text is read through q so that p advances by the declared length, twice value_length
    // bytes, rather than by what the read consumed.
    p += value_length * 2;
  } else {
    block.value.assign(b.begin() + p, b.begin() + p + value_length);
    p += value_length;
  }
  // Each child is parsed recursively, and its own length field gives the step to the next one.
  for (p = align4(p); p < end; p = align4(p)) {
    block.children.push_back(parse_version_block(b, p));
    p += u16(b, p);
  }
  return block;
}

// The first direct child with this key, or nullptr when none has it.
const VersionBlock* child(const VersionBlock& block, const std::string& key) {
  for (const auto& c : block.children)
    if (c.key == key) return &c;
  return nullptr;
}

// The standard Windows resource type numbers for icon, icon group, version and manifest.
constexpr std::uint16_t rt_icon = 3, rt_group_icon = 14, rt_version = 16, rt_manifest = 24;

class WindowsResources : public ::testing::Test {
 protected:
  // Compiles the resource script with windres once for the whole suite into a fresh mkdtemp
  // folder, quoting each path for the shell. All tests then search the parsed entries.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/quenlark-res-XXXXXX";
    folder_ = mkdtemp(pattern);
    const fs::path output = folder_ / "quenlark.res";
    const std::string command = std::string("'") + QUENLARK_WINDRES + "' -i '" +
                                QUENLARK_RESOURCE_SCRIPT + "' -O res -o '" + output.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "windres failed: " << command;
    resources_ = parse_res(read_bytes(output));
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  // A linear search by type and numeric name; nullptr when absent.
  static const Resource* find(std::uint16_t type, std::uint16_t name) {
    for (const auto& r : resources_)
      if (r.type == type && r.name == name) return &r;
    return nullptr;
  }

  // static inline so that the one compilation is shared by every test of the suite.
  static inline fs::path folder_;
  static inline std::vector<Resource> resources_;
};

}  // namespace

TEST(AppContext, CarriesTheConfiguredIdentity) {
  const auto config = app_config();
  const auto context = quenlark::generate_app_context();
  EXPECT_EQ(context.config.product_name, "Quenlark");
  EXPECT_EQ(context.config.identifier, "app.quenlark.desktop");
  EXPECT_EQ(context.config.frontend_dist, "../dist");
  // The name must come from the configuration file, while the other fields are pinned as literals.
  EXPECT_EQ(context.package.name, config["productName"]);
  EXPECT_EQ(context.package.description, "A local-first OBS companion for study streamers");
  EXPECT_EQ(context.package.authors, "Quenlark");
  EXPECT_EQ(context.package.package_name, "quenlark");
  EXPECT_EQ(context.package.version, (quenlark::SemanticVersion{0, 0, 1, "beta.1", ""}));
  EXPECT_EQ(
      context.config.bundle_icons,
      (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                "icons/icon.icns", "icons/icon.ico"}));
  // The bundle paths begin with "icons/", so they resolve against the parent of
  // QUENLARK_ICONS_DIR.
  for (const auto& icon : context.config.bundle_icons)
    EXPECT_TRUE(fs::exists(fs::path(QUENLARK_ICONS_DIR).parent_path() / icon)) << icon;
}

// The build turns the configuration's capability into the context; nothing may be lost or added
// on the way, and the grant stays with the window "main" for local content only.
TEST(AppContext, CarriesTheConfiguredCapability) {
  const auto configured = app_config()["capability"];
  const auto capability = quenlark::generate_app_context().capability;
  EXPECT_EQ(capability.identifier, configured["identifier"]);
  EXPECT_EQ(capability.windows, configured["windows"].get<std::vector<std::string>>());
  EXPECT_EQ(capability.windows, std::vector<std::string>{"main"});
  EXPECT_EQ(capability.permissions, configured["permissions"].get<std::vector<std::string>>());
  // The count and the first entry are pinned, so a grown or reordered list in the configuration
  // fails here.
  EXPECT_EQ(capability.permissions.size(), 9u);
  EXPECT_EQ(capability.permissions.front(), "core:path:default");
  EXPECT_TRUE(capability.local_content_only);
  EXPECT_EQ(configured["localContentOnly"], true);
}

TEST(AppContext, DefaultWindowIconIsTheDecoded32PixelIcon) {
  const auto icon = quenlark::generate_app_context().default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 by 32 pixels at 4 bytes each gives 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  int width = 0, height = 0;
  const Bytes decoded =
      decode_png(read_bytes(fs::path(QUENLARK_ICONS_DIR) / "32x32.png"), width, height);
  EXPECT_EQ(decoded, icon.rgba);
  // Not a blank square: the artwork has transparent corners and opaque colour inside.
  EXPECT_EQ(icon.rgba[3], 0);
  // Index (16*32+16)*4+3 is the alpha byte of the pixel at row 16, column 16, near the centre.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 255);
}

TEST(IconFiles, HaveTheirSizesAndTheIcoListsSixPngImagesInOrder) {
  struct Case {
    const char* file;
    int size;
  };
  for (const Case c :
       {Case{"32x32.png", 32}, Case{"128x128.png", 128}, Case{"128x128@2x.png", 256}}) {
    int width = 0, height = 0;
    decode_png(read_bytes(fs::path(QUENLARK_ICONS_DIR) / c.file), width, height);
    EXPECT_EQ(width, c.size) << c.file;
    EXPECT_EQ(height, c.size) << c.file;
  }
  const Bytes ico = read_bytes(fs::path(QUENLARK_ICONS_DIR) / "icon.ico");
  // The ICO header is reserved, type, then the image count at offset 4.
  ASSERT_EQ(u16(ico, 4), 6);
  const int sizes[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    // 16-byte directory entries follow the 6-byte header. The width byte is at +0, with 0 meaning
    // 256; the bit count is at +6, the image size at +8 and its offset at +12.
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(ico[entry] == 0 ? 256 : ico[entry], sizes[i]) << "image " << i;
    EXPECT_EQ(u16(ico, entry + 6), 32) << "bits of image " << i;
    const Bytes image(ico.begin() + u32(ico, entry + 12),
                      ico.begin() + u32(ico, entry + 12) + u32(ico, entry + 8));
    EXPECT_TRUE(is_png(image)) << "image " << i;
  }
  const Bytes icns = read_bytes(fs::path(QUENLARK_ICONS_DIR) / "icon.icns");
  ASSERT_GT(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  // After the "icns" tag comes the total file length as a big-endian 32-bit number.
  EXPECT_EQ(std::uint32_t(icns[4] << 24 | icns[5] << 16 | icns[6] << 8 | icns[7]), icns.size());
}

TEST_F(WindowsResources, VersionResourceReadsBackTheIdentity) {
  const Resource* version = find(rt_version, 1);
  ASSERT_NE(version, nullptr) << "no version resource";
  const VersionBlock root = parse_version_block(version->data, 0);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  // 52 bytes, thirteen 32-bit fields, is the size of the fixed file-info block that opens with the
  // 0xFEEF04BD signature.
  ASSERT_EQ(root.value.size(), 52u);
  const Bytes& fixed = root.value;
  EXPECT_EQ(u32(fixed, 0), 0xFEEF04BDu);
  // Each version is two words, major<<16|minor and patch<<16|build, so 0.0.1 gives 0 and
  // 0x00010000.
  EXPECT_EQ(u32(fixed, 8), 0x00000000u) << "file version major.minor";
  EXPECT_EQ(u32(fixed, 12), 0x00010000u) << "file version patch.0";
  EXPECT_EQ(u32(fixed, 16), 0x00000000u) << "product version major.minor";
  EXPECT_EQ(u32(fixed, 20), 0x00010000u) << "product version patch.0";
  EXPECT_EQ(u32(fixed, 24), 0x3Fu) << "flag mask";
  // "beta.1" appears only in the version strings; the fixed flags stay zero.
  EXPECT_EQ(u32(fixed, 28), 0u) << "flags: no pre-release flag";
  EXPECT_EQ(u32(fixed, 32), 0x40004u) << "Windows NT";
  EXPECT_EQ(u32(fixed, 36), 1u) << "application";
  EXPECT_EQ(u32(fixed, 40), 0u) << "subtype";

  const VersionBlock* strings = child(root, "StringFileInfo");
  ASSERT_NE(strings, nullptr);
  // The key is the language 0000 followed by the code page 04b0, which is 1200, the same pair the
  // Translation value holds below.
  const VersionBlock* table = child(*strings, "000004b0");
  ASSERT_NE(table, nullptr) << "no language-neutral Unicode string table";
  std::map<std::string, std::string> values;
  // Map comparison requires exactly these five keys, with no more and no fewer.
  for (const auto& entry : table->children) values[entry.key] = entry.text;
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"CompanyName", "quenlark"},
                                                        {"FileDescription", "Quenlark"},
                                                        {"FileVersion", "0.0.1-beta.1"},
                                                        {"ProductName", "Quenlark"},
                                                        {"ProductVersion", "0.0.1-beta.1"}}));
  const VersionBlock* vars = child(root, "VarFileInfo");
  ASSERT_NE(vars, nullptr);
  const VersionBlock* translation = child(*vars, "Translation");
  ASSERT_NE(translation, nullptr);
  ASSERT_EQ(translation->value.size(), 4u);
  EXPECT_EQ(u16(translation->value, 0), 0x0000) << "language";
  EXPECT_EQ(u16(translation->value, 2), 1200) << "code page";
}

TEST_F(WindowsResources, IconGroupHoldsSixPngImagesAndTheFirstIsTheWindowIcon) {
  const Resource* group = find(rt_group_icon, 32512);
  ASSERT_NE(group, nullptr) << "no icon group 32512";
  // The group data has a 6-byte header with the count at offset 4, then 14-byte entries. The last
  // two bytes of each entry name the RT_ICON resource that holds the image.
  ASSERT_EQ(u16(group->data, 4), 6);
  const int sizes[] = {32, 16, 24, 48, 64, 256};
  std::vector<std::uint16_t> ids;
  for (int i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + 14 * i;
    EXPECT_EQ(group->data[entry] == 0 ? 256 : group->data[entry], sizes[i]) << "image " << i;
    EXPECT_EQ(u16(group->data, entry + 6), 32) << "bits of image " << i;
    ids.push_back(u16(group->data, entry + 12));
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const Resource* image = find(rt_icon, ids[i]);
    ASSERT_NE(image, nullptr) << "icon image " << ids[i];
    EXPECT_TRUE(is_png(image->data)) << "image " << i << " is not PNG";
  }
  int width = 0, height = 0;
  // The id was checked above to find a resource, so this lookup is not null.
  const Bytes first = decode_png(find(rt_icon, ids[0])->data, width, height);
  EXPECT_EQ(first, quenlark::generate_app_context().default_window_icon.rgba)
      << "the default window icon differs from the resource's first image";
}

TEST_F(WindowsResources, ManifestAsksForCommonControlsSixOnly) {
  const Resource* manifest = find(rt_manifest, 1);
  ASSERT_NE(manifest, nullptr) << "no application manifest";
  const std::string xml(manifest->data.begin(), manifest->data.end());
  EXPECT_NE(xml.find(R"(name="Microsoft.Windows.Common-Controls")"), std::string::npos);
  EXPECT_NE(xml.find(R"(version="6.0.0.0")"), std::string::npos);
  EXPECT_NE(xml.find(R"(type="win32")"), std::string::npos);
  EXPECT_NE(xml.find(R"(processorArchitecture="*")"), std::string::npos);
  EXPECT_NE(xml.find(R"(language="*")"), std::string::npos);
  // Absent on purpose: the manifest requests no execution level and sets no DPI awareness.
  EXPECT_EQ(xml.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(xml.find("dpiAware"), std::string::npos);
}

TEST(DesktopEntry, NamesTheProductAndItsIcon) {
  std::ifstream in(QUENLARK_DESKTOP_ENTRY);
  std::map<std::string, std::string> keys;
  // Splits at the first '=', so a value may itself contain '='. Lines without one, like the
  // section header, are skipped, and a later duplicate key overwrites an earlier one.
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos)
      keys[line.substr(0, eq)] = line.substr(eq + 1);
  const auto config = app_config();
  EXPECT_EQ(keys["Name"], config["productName"]);
  EXPECT_EQ(keys["Comment"], config["description"]);
  // Icon and Exec both use the package name, not the product name.
  EXPECT_EQ(keys["Icon"], config["packageName"]);
  EXPECT_EQ(keys["Exec"], config["packageName"]);
  EXPECT_EQ(keys["Type"], "Application");
}
