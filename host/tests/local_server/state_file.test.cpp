// Loading state.json at start and replacing it, seen from outside: seeded files, then HTTP.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>

#include "default_document.hpp"
#include "host_test_support.hpp"

namespace quenlark::test {
namespace {

namespace fs = std::filesystem;

// Headers for the PUT requests below, each of which sends its body as JSON.
const Headers json_type = {{"Content-Type", "application/json"}};

// Lists the names in the data folder that begin with "state-unreadable-", the prefix of the copies
// this suite expects for unusable state files. The order follows the directory iterator, so
// callers only count the names or read them by index when there is exactly one.
std::vector<std::string> unreadable_copies(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // rfind with start position 0 can only match at the beginning, so this is a prefix test.
    if (name.rfind("state-unreadable-", 0) == 0) names.push_back(name);
  }
  return names;
}

TEST(StateFile, FirstStartWritesAndServesTheDefaultDocument) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  // With no state file present, the first start writes the default document byte for byte and
  // leaves no state.tmp behind.
  EXPECT_EQ(read_file(host.state_path()), default_document_text);
  EXPECT_FALSE(fs::exists(host.data_folder() / "state.tmp"));
  auto got = http_request("GET", "/api/state");
  ASSERT_EQ(got.status, 200) << describe(got);
  EXPECT_EQ(got.body, default_document_text);
}

// The default document with these members laid over its top level, as compact JSON.
std::string document_with(const nlohmann::json& members) {
  // update replaces or adds top-level keys only; a nested object given here replaces the whole old
  // one. dump() without indent yields compact text, with keys in sorted order because
  // nlohmann::json keeps objects sorted by default.
  nlohmann::json document = nlohmann::json::parse(default_document_text);
  document.update(members);
  return document.dump();
}

TEST(StateFile, UsableFilesAreKeptUnchangedUntilTheNextWrite) {
  // The same document re-dumped with an indent of two, so only the whitespace differs from the
  // compact form.
  const std::string indented = nlohmann::json::parse(document_with({{"updatedAt", 7}})).dump(2);
  // Each text is usable but differs from the compact form: indented with a final newline, wrapped
  // in whitespace, or holding "updatedAt" twice (1 inserted right after the opening brace, 9 later
  // on).
  const std::string kept[] = {
      default_document_text,
      indented + "\n",
      " \t\r\n" + document_with({{"b", 1.5}, {"a", {1, 2}}}) + "  ",
      document_with({{"updatedAt", 9}}).insert(1, "\"updatedAt\":1,"),
  };
  for (const auto& text : kept) {
    SCOPED_TRACE(text.substr(0, 60));
    HostProcess host;
    write_file(host.state_path(), text);
    ASSERT_TRUE(host.start());
    // Loading must leave the bytes on disk as they were; the normalised form reaches the file only
    // with a write.
    EXPECT_EQ(read_file(host.state_path()), text) << "the load rewrote the file";
    auto got = http_request("GET", "/api/state");
    ASSERT_EQ(got.status, 200) << describe(got);
    // GET answers with what nlohmann makes of the text, compact and sorted, so the whitespace and
    // the duplicate key are normalised only in the reply.
    EXPECT_EQ(got.body, nlohmann::json::parse(text).dump());
    EXPECT_TRUE(unreadable_copies(host.data_folder()).empty());
  }
}

TEST(StateFile, IndentedFileBecomesCompactWithTheNextAcceptedWrite) {
  HostProcess host;
  write_file(host.state_path(), nlohmann::json::parse(document_with({{"updatedAt", 7}})).dump(2));
  ASSERT_TRUE(host.start());
  // The keys are unsorted, and the numbers are written as 1.50 and 1e3. The expected reply shows
  // the body re-serialised: keys sorted, 1.50 as 1.5, and 1e3 as the float 1000.0.
  auto put = http_request("PUT", "/api/state", json_type, R"({"updatedAt":8,"z":1.50,"a":1e3})");
  ASSERT_EQ(put.status, 200) << describe(put);
  EXPECT_EQ(put.body, R"({"a":1000.0,"updatedAt":8,"z":1.5})");
  // The file then holds exactly the reply's bytes, so the indentation is gone after the first
  // accepted write.
  EXPECT_EQ(read_file(host.state_path()), put.body);
  EXPECT_FALSE(fs::exists(host.data_folder() / "state.tmp"));
}

// Text that is not one JSON value, and JSON that the page cannot show (with which both views
// would wait for ever), are kept aside and the default document is served instead.
TEST(StateFile, UnusableFilesAreKeptAsideAndReplacedByTheDefault) {
  // One case per kind of unusable content; kept_aside is false only for the empty file, and every
  // other case expects exactly one copy.
  struct Case {
    const char* name;
    std::string text;
    bool kept_aside;  // a non-empty file is kept under another name
  };
  // The first group fails to parse as a single JSON value (byte-order mark, bad UTF-8, cut short,
  // two values, nesting 128 deep, a number too large for a double). The rest parse but are no
  // showable document: not an object, no stamp or messages, or a stamp that is too large.
  const Case cases[] = {
      {"empty", "", false},
      {"blank", " \n\t ", true},
      {"byte-order mark", "\xEF\xBB\xBF{\"updatedAt\":5}", true},
      {"invalid UTF-8", "{\"note\":\"\xff\xfe\"}", true},
      {"cut short", "{\"updatedAt\":5,\"session\":{", true},
      {"two values", "{} {}", true},
      {"too deep", std::string(128, '[') + std::string(128, ']'), true},
      {"float overflow", "{\"updatedAt\":1e999}", true},
      {"an array", "[1,2,3]", true},
      {"a number", "42", true},
      {"a string", "\"just text\"", true},
      {"an empty object", "{}", true},
      {"only a stamp", "{\"updatedAt\":5}", true},
      {"stamp past what the page can send",
       [] {
         auto d = nlohmann::json::parse(default_document_text);
         // 2^53, the first integer past the range in which a double holds every integer exactly.
         d["updatedAt"] = std::uint64_t{9007199254740992};
         return d.dump();
       }(),
       true},
      {"no messages",
       [] {
         auto d = nlohmann::json::parse(default_document_text);
         // Only settings.messages is removed, and a small stamp is set, so the missing messages
         // are the only difference from a usable document.
         d["settings"].erase("messages");
         d["updatedAt"] = 5;
         return d.dump();
       }(),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostProcess host;
    write_file(host.state_path(), c.text);
    ASSERT_TRUE(host.start());
    // In every case the default document replaces the file on disk and is also what GET serves.
    EXPECT_EQ(read_file(host.state_path()), default_document_text);
    EXPECT_EQ(http_request("GET", "/api/state").body, default_document_text);
    auto aside = unreadable_copies(host.data_folder());
    if (!c.kept_aside) {
      EXPECT_TRUE(aside.empty());
      continue;
    }
    ASSERT_EQ(aside.size(), 1u);
    // regex_match must cover the whole name: the prefix, exactly 13 digits, then ".json".
    EXPECT_TRUE(std::regex_match(aside[0], std::regex(R"(state-unreadable-\d{13}\.json)")))
        << aside[0];
    // The copy keeps the original bytes, including a byte-order mark or invalid UTF-8.
    EXPECT_EQ(read_file(host.data_folder() / aside[0]), c.text) << "the kept copy changed";
  }
}

TEST(StateFile, StoredStampPastWhatThePageCanSendNoLongerRefusesItsSaves) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  auto document = nlohmann::json::parse(default_document_text);
  // A stamp well below 2^53 is accepted over the default document.
  document["updatedAt"] = 1765900000000u;
  ASSERT_EQ(http_request("PUT", "/api/state", json_type, document.dump()).status, 200);
  // Stored before such stamps were refused (or written by hand): every save of the page would be
  // refused with 409 from now on.
  host.kill();
  auto locked = document;
  // UINT64_MAX is written while the server is down. If it were loaded as usable, no later stamp
  // could be higher, so every save would be refused.
  locked["updatedAt"] = std::uint64_t{18446744073709551615u};
  write_file(host.state_path(), locked.dump());
  ASSERT_TRUE(host.start());
  // The start moves the locked file aside, so the stored stamp is no longer UINT64_MAX.
  EXPECT_EQ(unreadable_copies(host.data_folder()).size(), 1u);
  // One above the earlier accepted stamp; this is only accepted because the locked stamp was not
  // loaded.
  document["updatedAt"] = 1765900000001u;
  auto save = http_request("PUT", "/api/state", json_type, document.dump());
  EXPECT_EQ(save.status, 200) << describe(save);
}

TEST(StateFile, EachUnusableFileIsKeptUnderItsOwnName) {
  HostProcess host;
  // Two starts in a row, each over a freshly written unusable file; both copies must survive, so
  // the second copy cannot reuse the first one's name.
  for (const char* text : {"first {", "second {"}) {
    host.kill();
    write_file(host.state_path(), text);
    ASSERT_TRUE(host.start());
  }
  auto aside = unreadable_copies(host.data_folder());
  ASSERT_EQ(aside.size(), 2u);
  std::set<std::string> contents;
  // The contents are compared as a set because the order of the listing is not fixed.
  for (const auto& name : aside) contents.insert(*read_file(host.data_folder() / name));
  EXPECT_EQ(contents, (std::set<std::string>{"first {", "second {"}));
}

TEST(StateFile, CompleteTemporaryFileIsTakenBackWhenStateFileIsMissing) {
  HostProcess host;
  const std::string newest =
      document_with({{"updatedAt", 1234}, {"note", "from the cut-off save"}});
  // Only state.tmp exists, and it is complete and showable: the state left by a save that wrote
  // the temporary file but never renamed it.
  write_file(host.data_folder() / "state.tmp", newest);
  ASSERT_TRUE(host.start());
  // The temporary file becomes state.json unchanged and is gone afterwards.
  EXPECT_EQ(read_file(host.state_path()), newest);
  EXPECT_FALSE(fs::exists(host.data_folder() / "state.tmp"));
  EXPECT_EQ(http_request("GET", "/api/state").body, newest);
  // Its stamp now orders the next writes.
  EXPECT_EQ(http_request("PUT", "/api/state", json_type, R"({"updatedAt":1000})").status, 409);
}

TEST(StateFile, TemporaryFileIsIgnoredWhenIncompleteOrWhenStateFileExists) {
  {
    HostProcess host;
    // The JSON is cut off mid-string, so the temporary file is not taken and the default is
    // written instead.
    write_file(host.data_folder() / "state.tmp", R"({"updatedAt":1234,"note":"cut)");
    ASSERT_TRUE(host.start());
    EXPECT_EQ(read_file(host.state_path()), default_document_text);
  }
  {
    HostProcess host;
    const std::string five = document_with({{"updatedAt", 5}});
    write_file(host.state_path(), five);
    // state.tmp carries the higher stamp (6), yet an existing state.json (5) wins and is served.
    write_file(host.data_folder() / "state.tmp", document_with({{"updatedAt", 6}}));
    ASSERT_TRUE(host.start());
    EXPECT_EQ(http_request("GET", "/api/state").body, five);
  }
}

TEST(StateFile, TemporaryFileThatThePageCannotShowIsKeptAside) {
  HostProcess host;
  // This parses, but like the "only a stamp" case it cannot be shown. It is kept aside the same
  // way, and state.tmp is removed.
  const std::string newest = R"({"updatedAt":1234,"note":"from the cut-off save"})";
  write_file(host.data_folder() / "state.tmp", newest);
  ASSERT_TRUE(host.start());
  EXPECT_EQ(http_request("GET", "/api/state").body, default_document_text);
  EXPECT_EQ(read_file(host.state_path()), default_document_text);
  EXPECT_FALSE(fs::exists(host.data_folder() / "state.tmp"));
  auto aside = unreadable_copies(host.data_folder());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(read_file(host.data_folder() / aside[0]), newest);
}

TEST(StateFile, AcceptedWriteReplacesTheFileInOneStep) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  // st_ino of state.json before the PUT. The server wrote the file on start, so it exists here.
  struct stat old_inode {};
  ::stat(host.state_path().c_str(), &old_inode);
  auto put = http_request("PUT", "/api/state", json_type, R"({"updatedAt":1})");
  ASSERT_EQ(put.status, 200) << describe(put);
  struct stat new_inode {};
  ::stat(host.state_path().c_str(), &new_inode);
  // A new file renamed over the old one, not the old one truncated and rewritten in place.
  EXPECT_NE(old_inode.st_ino, new_inode.st_ino);
  // The stored text is the compact body exactly as sent.
  EXPECT_EQ(read_file(host.state_path()), R"({"updatedAt":1})");
  EXPECT_FALSE(fs::exists(host.data_folder() / "state.tmp"));
}

TEST(StateFile, FolderThatCannotBeCreatedEndsStartUp) {
  HostProcess host;
  // A plain file where the data folder should be.
  write_file(host.home() / "data" / "app.quenlark.desktop", "not a folder");
  // Only spawned, not started, because the process is expected to exit instead of serving;
  // wait_exit blocks until it has.
  ASSERT_TRUE(host.spawn());
  ASSERT_TRUE(host.wait_exit());
  EXPECT_NE(host.exit_code(), std::optional<int>(0));
  // The message on stderr must carry the operating system's error text, marked by "(os error ".
  EXPECT_NE(host.stderr_text().find("(os error "), std::string::npos) << host.stderr_text();
}

// Before: `mkfifo "$XDG_DATA_HOME/app.quenlark.desktop/state.json"; quenlark-server` hung in open()
// before the port was bound, and a folder there ended the start.
TEST(StateFile, StateFileThatIsNoRegularFileIsKeptAsideWithoutWaitingOnIt) {
  // make builds a non-regular entry at state.json, with the home folder available for link
  // targets. kept checks that the entry moved aside is still that same kind of thing.
  struct Case {
    const char* what;
    void (*make)(const fs::path& state, const fs::path& beside);
    bool (*kept)(const fs::path& aside);
  };
  const Case cases[] = {
      {"FIFO", [](const fs::path& state, const fs::path&) { ::mkfifo(state.c_str(), 0644); },
       [](const fs::path& aside) { return fs::is_fifo(fs::symlink_status(aside)); }},
      {"folder with a file inside",
       [](const fs::path& state, const fs::path&) {
         fs::create_directories(state);
         write_file(state / "inside", "kept");
       },
       [](const fs::path& aside) { return read_file(aside / "inside") == "kept"; }},
      {"link to a FIFO",
       [](const fs::path& state, const fs::path& beside) {
         ::mkfifo((beside / "pipe").c_str(), 0644);
         // The link itself is what must be kept aside; symlink_status in the check reads the entry
         // without following it.
         fs::create_symlink(beside / "pipe", state);
       },
       [](const fs::path& aside) { return fs::is_symlink(fs::symlink_status(aside)); }},
      {"link to a device",
       [](const fs::path& state, const fs::path&) { fs::create_symlink("/dev/zero", state); },
       [](const fs::path& aside) { return fs::read_symlink(aside) == "/dev/zero"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostProcess host;
    // The data folder must exist before an entry can be made inside it.
    fs::create_directories(host.data_folder());
    c.make(host.state_path(), host.home());
    ASSERT_TRUE(host.start());
    EXPECT_EQ(http_request("GET", "/api/state").body, default_document_text);
    // symlink_status ensures that a link named state.json would not count as a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(host.state_path())));
    EXPECT_EQ(read_file(host.state_path()), default_document_text);
    auto aside = unreadable_copies(host.data_folder());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(c.kept(host.data_folder() / aside[0])) << aside[0];
  }
}

// Before: `ln -s ~/victim "$XDG_DATA_HOME/app.quenlark.desktop/state.tmp"`, then any PUT, wrote
// the document into ~/victim.
TEST(StateFile, LinkNamedLikeTheTemporaryFileIsReplacedNotFollowed) {
  HostProcess host;
  const fs::path victim = host.home() / "victim";
  write_file(victim, "untouched");
  // Stamp 5 is stored so that the PUT with stamp 6 is accepted.
  write_file(host.state_path(), R"({"updatedAt":5})");
  // state.tmp exists before start as a link to a file outside the data folder.
  fs::create_symlink(victim, host.data_folder() / "state.tmp");
  ASSERT_TRUE(host.start());
  auto put = http_request("PUT", "/api/state", json_type, R"({"updatedAt":6})");
  ASSERT_EQ(put.status, 200) << describe(put);
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_EQ(read_file(host.state_path()), R"({"updatedAt":6})");
  // symlink_status counts even a dangling link as present, so this requires that no entry at all
  // is left under state.tmp.
  EXPECT_FALSE(fs::exists(fs::symlink_status(host.data_folder() / "state.tmp")));
}

}  // namespace
}  // namespace quenlark::test
