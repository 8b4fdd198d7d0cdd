// What the headless host does at start before it serves, seen from outside: it starts exactly as
// the desktop program does.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "default_document.hpp"
#include "host_test_support.hpp"

namespace quenlark::test {
namespace {

namespace fs = std::filesystem;

// The soft and hard columns of one line of /proc/<pid>/limits.
std::optional<std::pair<std::string, std::string>> limit_of(pid_t pid, const std::string& name) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind(name, 0) != 0) continue;
    std::istringstream columns(line.substr(name.size()));
    std::string soft, hard;
    columns >> soft >> hard;
    return std::make_pair(soft, hard);
  }
  return std::nullopt;
}

// Lowers this process's soft limit for one scope, so that a host started from it inherits a soft
// limit below the hard one.
class LowerSoftFileLimit {
 public:
  explicit LowerSoftFileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~LowerSoftFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// Before: `bash -c 'ulimit -Sn 256; exec quenlark-server' & grep files /proc/$!/limits` showed
// 256, so a few hundred idle connections locked every new client out.
TEST(HostStart, RaisesTheSoftOpenFileLimitToTheHardOne) {
  rlimit current{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &current), 0);
  ASSERT_GT(current.rlim_max, 256u) << "the hard limit leaves nothing to raise";
  HostProcess host;
  {
    LowerSoftFileLimit lowered(256);
    ASSERT_TRUE(host.start());
  }
  auto files = limit_of(host.pid(), "Max open files");
  ASSERT_TRUE(files.has_value());
  EXPECT_NE(files->first, "256");
  EXPECT_EQ(files->first, files->second);
}

// Before: the headless host skipped the desktop program's copy from the former folder, so
// `quenlark-server` with only ~/.local/share/app.marrowquint.desktop/state.json served the default.
TEST(HostStart, TakesOverTheFormerFolderLikeTheDesktopProgram) {
  HostProcess host;
  const fs::path former = host.data_folder().parent_path() / "app.marrowquint.desktop";
  // A document the page can show: the host keeps any other aside at start.
  nlohmann::json former_document = nlohmann::json::parse(default_document_text);
  former_document["updatedAt"] = 77;
  former_document["settings"]["note"] = "from the former name";
  const std::string document = former_document.dump();
  write_file(former / "state.json", document);
  write_file(former / "window-size.json", R"({"width":900,"height":700})");
  ASSERT_TRUE(host.start());
  EXPECT_EQ(http_request("GET", "/api/state").body, document);
  EXPECT_EQ(read_file(host.state_path()), document);
  EXPECT_EQ(read_file(host.data_folder() / "window-size.json"), R"({"width":900,"height":700})");
  EXPECT_EQ(read_file(former / "state.json"), document) << "the former folder is only read";
}

}  // namespace
}  // namespace quenlark::test
