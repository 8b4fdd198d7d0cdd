// Peers that are slow, silent or stalled cost the host bounded time and memory, while event
// streams stay open as long as their clients keep them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.hpp"

namespace quenlark::test {
namespace {

// One descriptor per stream here and one in the host, which raises its own limit at start.
void allow_descriptors(rlim_t needed) {
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = files.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
  ASSERT_GE(files.rlim_cur, needed)
      << "this machine's hard descriptor limit is too low for the test";
}

// A document of about `bytes` whose padding letter tells the saves apart.
std::string padded_document(std::size_t bytes, int letter, int stamp) {
  return R"({"pad":")" + std::string(bytes, static_cast<char>(letter)) + R"(","updatedAt":)" +
         std::to_string(stamp) + "}";
}

const Headers json_type = {{"Content-Type", "application/json"}};

std::size_t open_descriptors(pid_t pid) {
  std::size_t count = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++count;
  return count;
}

TEST(SlowPeers, UnfinishedRequestsAndIdleConnectionsAreClosedWhileAStreamStaysOpen) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  EventStream events;
  ASSERT_TRUE(events.open());
  ASSERT_TRUE(events.next_event());

  struct Peer {
    const char* what;
    HttpConnection connection;
  };
  std::vector<Peer> peers(5);
  peers[0].what = "half a request head";
  peers[1].what = "a head sent a byte a second";
  peers[2].what = "a head without its body";
  peers[3].what = "idle after an answer";
  peers[4].what = "never sent anything";
  for (auto& peer : peers) ASSERT_TRUE(peer.connection.connect()) << peer.what;
  ASSERT_TRUE(peers[0].connection.send_raw("GET /api/state HTTP/1.1\r\nHost: 127.0"));
  ASSERT_TRUE(peers[2].connection.send_raw(
      "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Length: 100\r\n"
      "Content-Type: application/json\r\n\r\n{\"upda"));
  EXPECT_EQ(peers[3].connection.request("GET", "/api/state").status, 200);

  const auto started = std::chrono::steady_clock::now();
  const std::string trickle = "GET /api/state HTTP/1.1\r\nX-Slow: " + std::string(200, 'a');
  std::size_t trickled = 0;
  std::vector<bool> closed(peers.size(), false);
  while (std::chrono::steady_clock::now() - started < 60s) {
    if (!closed[1] && trickled < trickle.size()) {
      peers[1].connection.send_raw(trickle.substr(trickled++, 1), 100ms);
    }
    bool all = true;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      if (!closed[i]) closed[i] = peers[i].connection.closed_by_peer(i == 1 ? 1s : 10ms);
      all = all && closed[i];
    }
    if (all) break;
  }
  for (std::size_t i = 0; i < peers.size(); ++i) {
    EXPECT_TRUE(closed[i]) << peers[i].what << ": still open after a minute";
  }

  // The stream, open all along and idle for longer than any of those limits, still carries events.
  auto put = http_request("PUT", "/api/state", json_type, R"({"updatedAt":3})");
  ASSERT_EQ(put.status, 200) << describe(put);
  EXPECT_EQ(events.next_event(), std::optional<std::string>(R"({"updatedAt":3})"))
      << events.error();
}

TEST(SlowPeers, ThousandStalledStreamsKeepMemoryBoundedWhileLargeDocumentsAreSaved) {
  constexpr int stream_count = 1000;
  constexpr std::size_t document_bytes = 500'000;
  ASSERT_NO_FATAL_FAILURE(allow_descriptors(stream_count + 100));

  HostProcess host;
  ASSERT_TRUE(host.start());
  std::vector<EventStream> streams(stream_count);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    ASSERT_TRUE(streams[i].open({}, 4096)) << "stream " << i;
  }
  const long before_kib = host.resident_kib();

  HttpConnection writer;
  ASSERT_TRUE(writer.connect());
  for (int save = 1; save <= 5; ++save) {
    const std::string body = padded_document(document_bytes, 'a' + save, save);
    const auto started = std::chrono::steady_clock::now();
    RequestOptions patient;
    patient.timeout = 60s;
    const auto put = writer.request("PUT", "/api/state", json_type, body, patient);
    ASSERT_EQ(put.status, 200) << "save " << save << "\n" << describe(put);
    // Far above a normal save, even on a starved core: a host that waits on its stalled streams
    // waits for good.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s)
        << "save " << save << " waited on the stalled streams";
  }
  const long after_kib = host.resident_kib();
  // A copy of each document per stream would be 2.5 GB; held once each, a few MB.
  EXPECT_LT(after_kib - before_kib, 40 * 1024)
      << "resident memory grew from " << before_kib << " KiB to " << after_kib << " KiB";

  // A stalled stream that reads again ends on the latest document.
  std::optional<std::string> last;
  while (auto event = streams.front().next_event(2s)) last = event;
  ASSERT_TRUE(last.has_value()) << streams.front().error();
  EXPECT_NE(last->find(R"("updatedAt":5)"), std::string::npos);
}

TEST(SlowPeers, ASaveIsAnsweredWithoutWaitingOnThousandStalledStreams) {
  constexpr int stream_count = 1000;
  constexpr std::size_t document_bytes = 500'000;
  ASSERT_NO_FATAL_FAILURE(allow_descriptors(stream_count + 100));

  HostProcess host;
  ASSERT_TRUE(host.start());
  // Clients that read the head, then nothing, with the system's own receive buffers: each takes
  // a good part of the documents into its socket before it stalls.
  std::vector<EventStream> streams(stream_count);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    ASSERT_TRUE(streams[i].open()) << "stream " << i;
  }

  HttpConnection writer;
  ASSERT_TRUE(writer.connect());
  for (int save = 1; save <= 5; ++save) {
    const std::string body = padded_document(document_bytes, 'a' + save, save);
    const auto started = std::chrono::steady_clock::now();
    const auto put = writer.request("PUT", "/api/state", json_type, body, {.timeout = 60s});
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(put.status, 200) << "save " << save << "\n" << describe(put);
    EXPECT_EQ(put.body, body);
    EXPECT_LT(took, 1s) << "save " << save << " was answered after "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms";
  }

  // The streams were served all the same: one that reads again ends on the latest document, and
  // so does one that opens now.
  std::optional<std::string> last;
  while (auto event = streams.back().next_event(30s)) {
    last = event;
    if (last->find(R"("updatedAt":5)") != std::string::npos) break;
  }
  ASSERT_TRUE(last.has_value()) << streams.back().error();
  EXPECT_NE(last->find(R"("updatedAt":5)"), std::string::npos)
      << streams.back().error() << "; last event: " << last->substr(last->size() - 20);
  EventStream late;
  ASSERT_TRUE(late.open());
  auto first = late.next_event(10s);
  ASSERT_TRUE(first.has_value()) << late.error();
  EXPECT_NE(first->find(R"("updatedAt":5)"), std::string::npos);
}

TEST(SlowPeers, StreamsStalledBehindLargeDocumentsAreClosedAndTheirMemoryReturned) {
  if (host_is_windows()) GTEST_SKIP() << "reads the host's memory from /proc";
  constexpr int stream_count = 200;
  constexpr std::size_t document_bytes = 2'000'000;
  HostProcess host;
  ASSERT_TRUE(host.start());
  const long start_kib = host.resident_kib();

  // Each stream opens after a save of its own, so each holds a different document that its client
  // never reads.
  HttpConnection writer;
  ASSERT_TRUE(writer.connect());
  ASSERT_EQ(writer.request("GET", "/api/state").status, 200);
  const std::size_t base_descriptors = open_descriptors(host.pid());
  std::vector<EventStream> streams(stream_count);
  for (int i = 0; i < stream_count; ++i) {
    const std::string body = padded_document(document_bytes, 'a' + i % 26, i + 1);
    const auto put = writer.request("PUT", "/api/state", json_type, body, {.timeout = 30s});
    ASSERT_EQ(put.status, 200) << "save " << i << "\n" << describe(put);
    ASSERT_TRUE(streams[i].open({}, 4096)) << "stream " << i;
  }
  const long held_kib = host.resident_kib();
  // One document per stream: far more than the few the host would hold for itself.
  EXPECT_GT(held_kib - start_kib, 100 * 1024)
      << "the streams hold no documents (" << held_kib << " KiB): nothing was proven";

  // A minute without progress marks a dead peer; allow for a loaded machine. The host's own
  // descriptors tell: the client cannot see the close behind the data it never reads.
  const auto deadline = std::chrono::steady_clock::now() + 100s;
  auto still_open = [&] { return long(open_descriptors(host.pid())) - long(base_descriptors); };
  long open = still_open();
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    open = still_open();
  }
  EXPECT_LE(open, 0) << open << " stalled streams still open after 100 s";

  // Resident memory comes back near where it started (the last document stays current).
  long now_kib = host.resident_kib();
  const auto memory_deadline = std::chrono::steady_clock::now() + 10s;
  while (now_kib - start_kib >= 20 * 1024 && std::chrono::steady_clock::now() < memory_deadline) {
    std::this_thread::sleep_for(100ms);
    now_kib = host.resident_kib();
  }
  EXPECT_LT(now_kib - start_kib, 20 * 1024) << "resident memory " << now_kib << " KiB from "
                                            << start_kib << " KiB, " << held_kib << " KiB held";

  // A live client still gets the stream.
  EventStream live;
  ASSERT_TRUE(live.open());
  auto first = live.next_event();
  ASSERT_TRUE(first.has_value()) << live.error();
  EXPECT_NE(first->find(R"("updatedAt":200)"), std::string::npos);
}

}  // namespace
}  // namespace quenlark::test
