// The shell's file logic: the window-size file, the former-folder copy, the browser profile's move
// and the version parse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "shell/browser_profile.hpp"
#include "shell/legacy_data.hpp"
#include "shell/semantic_version.hpp"
#include "shell/window_size.hpp"

namespace fs = std::filesystem;
using quenlark::WindowSize;

namespace {

// Creates a unique folder under base with mkdtemp and deletes it with all its contents on
// destruction; removal errors are swallowed through the error_code.
struct TempFolder {
  fs::path path;
  explicit TempFolder(const fs::path& base = fs::temp_directory_path()) {
    std::string pattern = (base / "quenlark-shell-test-XXXXXX").string();
    // mkdtemp writes the random suffix into the buffer it is given, so pattern must be a mutable
    // string.
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Creates missing parent folders, then truncates the file and writes the text.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // nullopt tells a file that cannot be opened apart from an empty one.
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(WindowSizeFile, ReadsWithinBoundsAndDropsEverythingElse) {
  struct Case {
    const char* text;
    std::optional<WindowSize> expected;
  };
  // Accepted sizes are 520 to 6000 wide and 480 to 4000 high, both ends inclusive; fractions are
  // allowed, extra keys and surrounding whitespace are ignored, and a repeated key takes its last
  // value. Anything beyond a bound by any fraction is rejected, as are strings, null, missing
  // keys, non-objects, trailing values, overflow, a byte-order mark, truncation and an empty file.
  const Case cases[] = {
      {R"({"height":720.0,"width":1120.0})", WindowSize{1120, 720}},
      {R"({"width":520,"height":480})", WindowSize{520, 480}},
      {R"({"width":6000,"height":4000})", WindowSize{6000, 4000}},
      {R"({"width":1200,"height":800})", WindowSize{1200, 800}},
      {R"({"width":1000.75,"height":700.5})", WindowSize{1000.75, 700.5}},
      {" \r\n\t{\"width\":900,\"height\":600,\"x\":[1,2]}\n", WindowSize{900, 600}},
      {R"({"width":1,"height":1,"width":900,"height":600})", WindowSize{900, 600}},
      {R"({"width":6000.5,"height":800})", std::nullopt},
      {R"({"width":1000,"height":479})", std::nullopt},
      {R"({"width":519.99,"height":700})", std::nullopt},
      {R"({"width":1000,"height":4000.01})", std::nullopt},
      {R"({"width":"1200","height":800})", std::nullopt},
      {R"({"width":1200})", std::nullopt},
      {R"({"width":null,"height":800})", std::nullopt},
      {R"([1200,800])", std::nullopt},
      {R"({"width":1200,"height":800} {})", std::nullopt},
      {R"({"width":1e400,"height":800})", std::nullopt},
      {"\xEF\xBB\xBF{\"width\":1200,\"height\":800}", std::nullopt},
      {R"({"width":1200,"height":8)", std::nullopt},
      {"", std::nullopt},
  };
  TempFolder folder;
  const fs::path path = folder.path / "window-size.json";
  for (const auto& c : cases) {
    // One file is reused; write_file truncates it each time, so no case inherits leftover bytes.
    write_file(path, c.text);
    EXPECT_EQ(quenlark::load_window_size(path), c.expected) << "file: " << c.text;
  }
  fs::remove(path);
  EXPECT_EQ(quenlark::load_window_size(path), std::nullopt) << "missing file";
}

TEST(WindowSizeFile, EntriesThatAreNoReadableFileAreAbsentAndNeverWaitedOn) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
      // Opening a FIFO to read or to write waits for the other side: never opened.
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      // Unreadable even for root: a link to itself.
      {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const fs::path path = folder.path / "window-size.json";
    c.make(path);
    EXPECT_EQ(quenlark::load_window_size(path), std::nullopt);
    // Each entry has to be passed over promptly. Opening the FIFO to write would block the test,
    // and afterwards the entry must still read as absent.
    quenlark::save_window_size(path, 900, 600);  // ignored, without waiting
    EXPECT_EQ(quenlark::load_window_size(path), std::nullopt);
  }
}

TEST(WindowSizeFile, NestingDeeperThanTheStateFileAllowsIsRejected) {
  TempFolder folder;
  const fs::path path = folder.path / "window-size.json";
  // depth counts the outer object as one level: depth 127 puts 126 bracket pairs inside the
  // object, and 128 puts 127, which is one too many.
  auto nested = [](int depth) {
    return R"({"width":900,"height":600,"x":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  write_file(path, nested(127));
  EXPECT_EQ(quenlark::load_window_size(path), (WindowSize{900, 600}));
  write_file(path, nested(128));
  EXPECT_EQ(quenlark::load_window_size(path), std::nullopt);
}

TEST(WindowSizeFile, WritesCompactFloatsHeightFirstAndReadsThemBack) {
  struct Case {
    double width, height;
    const char* text;
  };
  // Output is compact with height before width; whole numbers keep ".0", and 1000/3 is written as
  // 333.3333333333333.
  const Case cases[] = {
      {1120, 720, R"({"height":720.0,"width":1120.0})"},
      {1120.5, 720.25, R"({"height":720.25,"width":1120.5})"},
      {1000.0 / 3, 480, R"({"height":480.0,"width":333.3333333333333})"},
  };
  TempFolder folder;
  const fs::path path = folder.path / "window-size.json";
  // The old content is longer than any output, so the exact comparison fails if the save leaves
  // trailing bytes behind.
  write_file(path, "a much longer old file content that must not survive the write");
  for (const auto& c : cases) {
    quenlark::save_window_size(path, c.width, c.height);
    EXPECT_EQ(read_file(path), std::string(c.text));
  }
  quenlark::save_window_size(path, 1500.5, 900);
  EXPECT_EQ(quenlark::load_window_size(path), (WindowSize{1500.5, 900}));
}

TEST(WindowSizeFile, AFailedWriteIsIgnored) {
  TempFolder folder;
  // The parent folder does not exist; the save neither creates it nor throws.
  const fs::path path = folder.path / "missing-folder" / "window-size.json";
  EXPECT_NO_THROW(quenlark::save_window_size(path, 1120, 720));
  EXPECT_FALSE(fs::exists(path));
}

TEST(WindowSizeFile, PhysicalSizeIsDividedByTheScaleWithoutRounding) {
  // 1680/1.5 is 1120 and 1080/1.5 is 720; 1121/2.0 keeps its half as 560.5.
  EXPECT_EQ(quenlark::logical_window_size(1680, 1080, 1.5), (WindowSize{1120, 720}));
  EXPECT_EQ(quenlark::logical_window_size(1121, 721, 2.0), (WindowSize{560.5, 360.5}));
  EXPECT_EQ(quenlark::logical_window_size(1120, 720, 1.0), (WindowSize{1120, 720}));

  TempFolder folder;
  const fs::path path = folder.path / "window-size.json";
  const WindowSize logical = quenlark::logical_window_size(1680, 1080, 1.5);
  quenlark::save_window_size(path, logical.width, logical.height);
  EXPECT_EQ(read_file(path), std::string(R"({"height":720.0,"width":1120.0})"));
}

TEST(WindowSizeFile, ASizeOutOfBoundsIsBroughtWithinThemSoItComesBack) {
  struct Case {
    WindowSize measured;
    WindowSize saved;
  };
  const Case cases[] = {
      {{400, 440}, {520, 480}},      // dragged below the minimum
      {{519.5, 900}, {520, 900}},    // one side only, the other as measured
      {{7680, 4320}, {6000, 4000}},  // maximised over a very large screen
      {{520, 480}, {520, 480}},      // both ends are within
      {{6000, 4000}, {6000, 4000}}, {{1000.75, 700.5}, {1000.75, 700.5}},
  };
  TempFolder folder;
  const fs::path path = folder.path / "window-size.json";
  for (const Case& c : cases) {
    // Each side is clamped on its own into the loadable bounds, so the saved size always loads
    // back. For example, 7680x4320 becomes 6000x4000, and 519.5x900 becomes 520x900.
    const WindowSize saved = quenlark::within_saved_bounds(c.measured);
    EXPECT_EQ(saved, c.saved) << c.measured.width << "x" << c.measured.height;
    quenlark::save_window_size(path, saved.width, saved.height);
    EXPECT_EQ(quenlark::load_window_size(path), c.saved) << "read back";
  }
}

TEST(BrowserProfile, AFormerProfileInTheDataFolderMovesOnceToTheLocalFolder) {
  TempFolder folder;
  const fs::path data = folder.path / "roaming" / "app.quenlark.desktop";
  const fs::path local = folder.path / "local";
  const fs::path profile = local / "app.quenlark.desktop" / "browser-profile";
  const fs::path former = data / "browser-profile";
  const fs::path storage = fs::path("Default") / "Local Storage" / "leveldb" / "000003.log";

  // No former profile: nothing is made; the browser makes its own.
  EXPECT_EQ(quenlark::prepare_browser_profile(data, local), profile);
  EXPECT_FALSE(fs::exists(local));

  write_file(former / storage, "theme=dark");
  write_file(former / "Default" / "Cache" / "data_0", "cache");
  EXPECT_EQ(quenlark::prepare_browser_profile(data, local), profile);
  EXPECT_EQ(read_file(profile / storage), std::string("theme=dark"));
  EXPECT_EQ(read_file(profile / "Default" / "Cache" / "data_0"), std::string("cache"));
  // The whole former profile moved, cache included, and the data folder holds none of it any
  // longer.
  EXPECT_FALSE(fs::exists(former)) << "the roaming folder keeps no copy";

  // Once there, a profile left in the data folder (an older version ran again) is not taken.
  write_file(former / storage, "theme=light");
  EXPECT_EQ(quenlark::prepare_browser_profile(data, local), profile);
  EXPECT_EQ(read_file(profile / storage), std::string("theme=dark"));
  EXPECT_EQ(read_file(former / storage), std::string("theme=light"));
}

TEST(BrowserProfile, OneFolderForBothLeavesTheProfileWhereItIs) {
  TempFolder folder;
  const fs::path data = folder.path / "app.quenlark.desktop";
  write_file(data / "browser-profile" / "Local State", "{}");
  // data equals local/app.quenlark.desktop here, so the profile already sits at its destination
  // and is returned untouched.
  EXPECT_EQ(quenlark::prepare_browser_profile(data, folder.path), data / "browser-profile");
  EXPECT_EQ(read_file(data / "browser-profile" / "Local State"), std::string("{}"));
}

TEST(BrowserProfile, WhereTheProfileCannotMoveThePageStorageIsCopied) {
  TempFolder folder;
  const fs::path data = folder.path / "roaming" / "app.quenlark.desktop";
  const fs::path former = data / "browser-profile";
  const fs::path storage = fs::path("Default") / "Local Storage" / "leveldb" / "000003.log";
  write_file(former / storage, "tour=done");
  write_file(former / "Default" / "Cache" / "data_0", "cache");
  // A folder it cannot be renamed into: the local folder on another file system.
  struct stat here {
  }, there{};
  // The copy path needs the temporary folder and /dev/shm on different devices; on one device a
  // rename would succeed and the fallback would go untested.
  if (stat(folder.path.c_str(), &here) != 0 || stat("/dev/shm", &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system to move across";
  TempFolder other("/dev/shm");
  const fs::path profile = other.path / "app.quenlark.desktop" / "browser-profile";
  // When the move across file systems fails, only Default/Local Storage is copied; the cache is
  // left out and the former profile keeps its files.
  EXPECT_EQ(quenlark::prepare_browser_profile(data, other.path), profile);
  EXPECT_EQ(read_file(profile / storage), std::string("tour=done"));
  EXPECT_FALSE(fs::exists(profile / "Default" / "Cache")) << "only the page's storage is copied";
  EXPECT_EQ(read_file(former / storage), std::string("tour=done")) << "the former stays";
}

TEST(LegacyCopy, CopiesFromTheFormerFolderOnlyWhileThereIsNoStateFile) {
  using Files = std::map<std::string, std::string>;  // "data/…" or "former/…" -> content
  struct Case {
    const char* name;
    Files before;
    Files after;
  };
  // The rule these cases trace: the copy runs only while data/state.json is missing. Each file
  // present in former but absent in data is copied byte for byte, files already in data are kept,
  // and the former folder is never changed.
  const Case cases[] = {
      {"both files only in the former folder",
       {{"former/state.json", "S-old"}, {"former/window-size.json", "W-old"}},
       {{"former/state.json", "S-old"},
        {"former/window-size.json", "W-old"},
        {"data/state.json", "S-old"},
        {"data/window-size.json", "W-old"}}},
      {"the data folder keeps its own window size",
       {{"former/state.json", "S-old"},
        {"former/window-size.json", "W-old"},
        {"data/window-size.json", "W-new"}},
       {{"former/state.json", "S-old"},
        {"former/window-size.json", "W-old"},
        {"data/state.json", "S-old"},
        {"data/window-size.json", "W-new"}}},
      {"a state file in the data folder stops the copy",
       {{"former/state.json", "S-old"},
        {"former/window-size.json", "W-old"},
        {"data/state.json", "S-new"}},
       {{"former/state.json", "S-old"},
        {"former/window-size.json", "W-old"},
        {"data/state.json", "S-new"}}},
      {"only a window size in the former folder",
       {{"former/window-size.json", "W-old"}},
       {{"former/window-size.json", "W-old"}, {"data/window-size.json", "W-old"}}},
      {"unreadable content is copied unchanged",
       {{"former/state.json", std::string("\0\xff not json", 11)}},
       {{"former/state.json", std::string("\0\xff not json", 11)},
        {"data/state.json", std::string("\0\xff not json", 11)}}},
      {"no former folder", {}, {}},
  };
  for (const auto& c : cases) {
    TempFolder root;
    auto place = [&](const std::string& key) {
      // Keys beginning "data/" map into app.quenlark.desktop and all others into
      // app.marrowquint.desktop, both directly under root.
      const bool data = key.rfind("data/", 0) == 0;
      return root.path / (data ? "app.quenlark.desktop" : "app.marrowquint.desktop") /
             key.substr(key.find('/') + 1);
    };
    for (const auto& [key, content] : c.before) write_file(place(key), content);

    // Only the data folder is passed; the former folder is looked for beside it, as the layout
    // above places it.
    quenlark::migrate_legacy_data(root.path / "app.quenlark.desktop");

    // Only the two known file names are gathered from each folder, so other files never enter the
    // comparison.
    Files found;
    for (const char* folder : {"data", "former"})
      for (const char* name : {"state.json", "window-size.json"}) {
        const std::string key = std::string(folder) + "/" + name;
        if (auto content = read_file(place(key))) found[key] = *content;
      }
    EXPECT_EQ(found, c.after) << c.name;
    if (c.before.empty()) {
      // Without a former folder, not even the data folder is created.
      EXPECT_FALSE(fs::exists(root.path / "app.quenlark.desktop")) << c.name;
    }
  }
}

TEST(LegacyCopy, AFailedCopyIsSilent) {
  TempFolder root;
  write_file(root.path / "app.marrowquint.desktop" / "state.json", "S");
  // A plain file stands where the data folder belongs, so the copy cannot succeed; like "/" and ""
  // below, it must not throw.
  write_file(root.path / "app.quenlark.desktop", "a file where the data folder should be");
  EXPECT_NO_THROW(quenlark::migrate_legacy_data(root.path / "app.quenlark.desktop"));
  EXPECT_NO_THROW(quenlark::migrate_legacy_data("/"));
  EXPECT_NO_THROW(quenlark::migrate_legacy_data(""));
}

TEST(SemanticVersion, ParsesReleaseAndPreReleaseParts) {
  using quenlark::SemanticVersion;
  struct Case {
    const char* text;
    std::optional<SemanticVersion> expected;
  };
  // Three numeric parts without leading zeros, an optional pre-release after '-' and a build after
  // '+'. Build identifiers may have leading zeros ("001"), but numeric pre-release identifiers may
  // not ("beta.01"). Empty parts, spaces, a "v" prefix and numbers too large to hold are rejected.
  const Case cases[] = {
      {"0.0.1-beta.1", SemanticVersion{0, 0, 1, "beta.1", ""}},
      {"1.2.3", SemanticVersion{1, 2, 3, "", ""}},
      {"10.20.30-rc.1+build.5", SemanticVersion{10, 20, 30, "rc.1", "build.5"}},
      {"1.0.0+001", SemanticVersion{1, 0, 0, "", "001"}},
      {"1.0.0-0.3.7", SemanticVersion{1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", SemanticVersion{1, 0, 0, "x-y-z.--", ""}},
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"01.2.3", std::nullopt},
      {"1.2.3-beta.01", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.3-beta..1", std::nullopt},
      {"1.2.3+", std::nullopt},
      {"1.2.3-be ta", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.2.99999999999999999999", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quenlark::parse_semantic_version(c.text), c.expected) << "version: " << c.text;
}
