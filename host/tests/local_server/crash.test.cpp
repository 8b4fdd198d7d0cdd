// The host killed at any moment of a stream of writes still starts with a usable state.json.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "default_document.hpp"
#include "host_test_support.hpp"

namespace quenlark::test {
namespace {

TEST(Crash, KilledDuringWritesRestartsWithAnAcceptedDocument) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  std::mt19937 random(47831);
  std::uint64_t stamp = 0;
  const std::string pad(150'000, 'c');
  std::set<std::uint64_t> sent = {0};  // answered or cut off; either may be on disk
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::uint64_t last_answered = 0;
    std::atomic<bool> stop = false;
    std::thread writer([&] {
      HttpConnection c;
      if (!c.connect()) return;
      while (!stop) {
        ++stamp;
        sent.insert(stamp);
        // A document the page can show: the host serves only such a file after a restart.
        nlohmann::json document = nlohmann::json::parse(default_document_text);
        document["pad"] = pad;
        document["updatedAt"] = stamp;
        std::string body = document.dump();
        auto r = c.request("PUT", "/api/state", {{"Content-Type", "application/json"}}, body);
        if (r.status != 200) return;
        last_answered = stamp;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 40));
    host.kill();
    stop = true;
    writer.join();

    auto text = read_file(host.state_path());
    ASSERT_TRUE(text) << "state.json is missing after the kill";
    nlohmann::json document;
    ASSERT_NO_THROW(document = nlohmann::json::parse(*text)) << "state.json is not JSON";
    std::uint64_t on_disk = document.value("updatedAt", std::uint64_t{0});
    if (last_answered > 0) {
      EXPECT_GE(on_disk, last_answered) << "an answered write was lost";
    }
    EXPECT_TRUE(sent.count(on_disk)) << "unknown document " << on_disk;

    ASSERT_TRUE(host.start());
    auto served = http_request("GET", "/api/state");
    ASSERT_EQ(served.status, 200) << describe(served);
    EXPECT_EQ(nlohmann::json::parse(served.body).value("updatedAt", std::uint64_t{0}), on_disk)
        << "the restarted host serves another document than the file holds";
    stamp = std::max(stamp, on_disk);
  }
}

}  // namespace
}  // namespace quenlark::test
