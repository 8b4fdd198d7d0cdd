// Requests built to confuse the framing, the host rule or the host's memory: each is refused or
// ends its own connection, and the server goes on serving everyone else.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

#include "host_test_support.hpp"

namespace quenlark::test {
namespace {

const Headers json_type = {{"Content-Type", "application/json"}};

// A field of /proc/PID/status in KiB (VmHWM: the peak resident memory so far), or -1.
long status_kib(pid_t pid, const std::string& field) {
  auto status = read_file("/proc/" + std::to_string(pid) + "/status");
  if (!status) return -1;
  auto at = status->find(field + ":");
  if (at == std::string::npos) return -1;
  return std::stol(status->substr(at + field.size() + 1));
}

std::string current_document() { return http_request("GET", "/api/state").body; }

TEST(HostileRequests, TransferEncodingNotEndingInChunkedIs400AndTheBodyNeverRuns) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  const std::string before = current_document();
  // The body holds a whole request of its own: read as "no body", it would run next and store.
  const std::string hidden_document = R"({"updatedAt":77})";
  const std::string hidden =
      "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(hidden_document.size()) + "\r\n\r\n" + hidden_document;
  const char* codings[] = {"xchunked", "identity", "gzip", "chunked, identity", "chunkedx", ""};
  for (const char* method : {"GET", "PUT"}) {
    for (const char* coding : codings) {
      SCOPED_TRACE(std::string(method) + " with Transfer-Encoding '" + coding + "'");
      HttpConnection c;
      ASSERT_TRUE(c.connect());
      ASSERT_TRUE(c.send_raw(std::string(method) +
                             " /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\n"
                             "Content-Type: application/json\r\nTransfer-Encoding: " +
                             coding + "\r\n\r\n" + hidden));
      auto answer = c.read_response();
      EXPECT_EQ(answer.status, 400) << describe(answer);
      // One answer, then the end of the connection: nothing of the body was read as a request.
      EXPECT_EQ(c.read_until_close(5s), "");
      EXPECT_EQ(current_document(), before);
    }
  }
  // The framing the host does know still carries a body.
  HttpConnection c;
  ASSERT_TRUE(c.connect());
  ASSERT_TRUE(c.send_raw(
      "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n10\r\n{\"updatedAt\":55}\r\n0\r\n\r\n"));
  auto put = c.read_response();
  EXPECT_EQ(put.status, 200) << describe(put);
  EXPECT_EQ(put.body, R"({"updatedAt":55})");
}

TEST(HostileRequests, ChunkLinesEndingInABareLineFeedAreRefusedAtOnce) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  struct Case {
    const char* what;
    const char* body;  // after the head; the client then waits for the answer
    int status;
  };
  const Case cases[] = {
      {"chunk size line", "2\n{}\r\n0\r\n\r\n", 400},
      {"every line", "2\n{}\n0\n\n", 400},
      {"second chunk's size line", "1\r\n{\r\n1\n}\r\n0\r\n\r\n", 400},
      {"size line with an extension", "2;x=y\n{}\r\n0\r\n\r\n", 400},
      {"line after the chunk data", "2\r\n{}\n0\r\n\r\n", 400},
      {"last-chunk line", "2\r\n{}\r\n0\n\r\n", 400},
      {"last chunk alone", "0\n\n", 400},
      {"empty line after the last chunk", "2\r\n{}\r\n0\r\n\n", 400},
      {"trailer field line", "2\r\n{}\r\n0\r\nX-Note: a\n\r\n", 400},
      // Line feeds inside the data are the document's own.
      {"line feeds in the chunk data", "5\r\n{\n\n}\n\r\n0\r\n\r\n", 200},
      {"CR LF lines with a trailer", "2\r\n{}\r\n0\r\nX-Note: a\r\n\r\n", 200},
  };
  // The JSON route reads the body; the page fallback only discards it.
  for (const char* target : {"/api/state", "/overlay"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(target) + ": " + c.what);
      const std::string before = current_document();
      HttpConnection client;
      ASSERT_TRUE(client.connect());
      ASSERT_TRUE(client.send_raw(std::string("PUT ") + target +
                                  " HTTP/1.1\r\nHost: 127.0.0.1:47831\r\n"
                                  "Content-Type: application/json\r\n"
                                  "Transfer-Encoding: chunked\r\n\r\n" +
                                  c.body));
      const auto started = std::chrono::steady_clock::now();
      auto answer = client.read_response(false, 10s);
      const auto took = std::chrono::steady_clock::now() - started;
      EXPECT_EQ(answer.status, c.status) << describe(answer);
      if (answer.status != c.status) continue;
      EXPECT_LT(took, 1s) << "answered after "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                          << " ms";
      if (c.status == 400) {
        if (std::string_view(target) == "/api/state") {
          EXPECT_EQ(answer.body.rfind("Failed to buffer the request body: ", 0), 0u) << answer.body;
        }
        EXPECT_TRUE(client.closed_by_peer(10s)) << "the connection stays open";
        EXPECT_EQ(current_document(), before);
      }
    }
  }
}

TEST(HostileRequests, AbsoluteFormTargetIsJudgedByItsOwnAuthority) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  const std::string before = current_document();
  struct Case {
    const char* method;
    const char* target;
    const char* host_header;
    int status;
  };
  const Case cases[] = {
      {"PUT", "http://elsewhere.example/api/state", "127.0.0.1:47831", 403},
      {"GET", "http://elsewhere.example/api/state", "127.0.0.1:47831", 403},
      {"GET", "http://elsewhere.example:47831/", "localhost:47831", 403},
      {"GET", "http://127.0.0.1:47831@elsewhere.example/api/state", "127.0.0.1:47831", 403},
      {"GET", "http://127.0.0.1/api/state", "127.0.0.1:47831", 403},
      {"GET", "http://LOCALHOST:47831/api/state", "127.0.0.1:47831", 403},
      // The target's authority stands in for the header, whatever the header says.
      {"GET", "http://localhost:47831/api/state", "elsewhere.example", 200},
      {"GET", "http://127.0.0.1:47831/overlay", "elsewhere.example", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target + " | Host: " + c.host_header);
    const Headers headers = {{"Host", c.host_header}, {"Content-Type", "application/json"}};
    const std::string body = std::string(c.method) == "PUT" ? R"({"updatedAt":9})" : "";
    auto r = http_request(c.method, c.target, headers, body);
    EXPECT_EQ(r.status, c.status) << describe(r);
    if (c.status == 403) {
      EXPECT_TRUE(r.body.empty());
    }
  }
  EXPECT_EQ(current_document(), before);
}

TEST(HostileRequests, EndlessChunkExtensionOrTrailerEndsItsConnectionInBoundedMemory) {
  if (host_is_windows()) GTEST_SKIP() << "reads the host's memory from /proc";
  struct Case {
    const char* what;
    std::string start;  // after the head
    char filler;        // then 64 MiB of this, never ended
  };
  const Case cases[] = {
      {"chunk extension", "1;x=", 'a'},
      {"trailer", "2\r\n{}\r\n0\r\nX-Trailer: ", 'b'},
      {"trailer of many fields", "2\r\n{}\r\n0\r\n", 'c'},
  };
  constexpr std::size_t total = 64u << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostProcess host;
    ASSERT_TRUE(host.start());
    const long start_kib = host.resident_kib();
    ASSERT_GT(start_kib, 0);

    HttpConnection attacker;
    ASSERT_TRUE(attacker.connect());
    ASSERT_TRUE(attacker.send_raw(
        "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n" +
        c.start));
    std::string piece(1u << 20, c.filler);
    if (std::string_view(c.what) == "trailer of many fields") {
      piece.clear();
      while (piece.size() < (1u << 20)) piece += "X-F: v\r\n";
    }
    // Another client is served while that request is still unfinished, and again every 8 MiB
    // for as long as the host takes more of it.
    ASSERT_TRUE(attacker.send_raw(piece.substr(0, 16 * 1024)));
    auto during = http_request("GET", "/api/state");
    ASSERT_EQ(during.status, 200) << describe(during);
    std::size_t sent = 16 * 1024;
    while (sent < total) {
      if (!attacker.send_raw(piece, 5s)) break;  // the host has closed this connection
      sent += piece.size();
      if (sent % (8u << 20) < piece.size()) {
        auto other = http_request("GET", "/api/state");
        ASSERT_EQ(other.status, 200) << describe(other);
      }
    }
    // The host ends that connection, with a 400 when the client still reads it.
    std::string rest = attacker.read_until_close(10s);
    if (!rest.empty()) {
      EXPECT_EQ(rest.substr(0, 12), "HTTP/1.1 400") << rest.substr(0, 200);
    }
    EXPECT_TRUE(attacker.closed_by_peer(1s)) << "the connection is still open";
    const long peak_kib = status_kib(host.pid(), "VmHWM");
    EXPECT_LT(peak_kib - start_kib, 10 * 1024)
        << "peak resident memory " << peak_kib << " KiB from " << start_kib << " KiB, " << sent
        << " bytes sent";
    auto after = http_request("GET", "/api/state");
    EXPECT_EQ(after.status, 200) << describe(after);
    EXPECT_TRUE(host.running());
  }
}

// Raises or lowers the address-space limit of a running process.
bool limit_address_space(pid_t pid, rlim_t bytes) {
  rlimit limit{bytes, bytes};
  rlimit old{};
  if (::prlimit(pid, RLIMIT_AS, nullptr, &old) != 0) return false;
  limit.rlim_max = old.rlim_max;
  if (limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  return ::prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

TEST(HostileRequests, AllocationFailureInOneConnectionLeavesTheServerAnswering) {
  if (host_is_windows()) GTEST_SKIP() << "caps the host's address space with a Linux call";
  HostProcess host;
  ASSERT_TRUE(host.start());
  // Served once, so that the server thread has set itself up before the cap.
  ASSERT_EQ(http_request("GET", "/api/state").status, 200);
  // Room for the small allocations of ordinary requests, not for many 2 MiB bodies at once: each
  // announced body is given its whole length when its reading starts.
  const long size_kib = status_kib(host.pid(), "VmSize");
  ASSERT_GT(size_kib, 0);
  ASSERT_TRUE(limit_address_space(host.pid(), rlim_t(size_kib + 4 * 1024) * 1024));

  {
    // The measured failure: a chunk extension that never ends, buffered until memory ran out and
    // the server thread ended.
    HttpConnection endless;
    ASSERT_TRUE(endless.connect());
    ASSERT_TRUE(endless.send_raw(
        "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n1;x="));
    const std::string piece(1u << 20, 'a');
    for (int i = 0; i < 64 && endless.send_raw(piece, 5s); ++i) {
    }
    auto get = http_request("GET", "/api/state");
    ASSERT_EQ(get.status, 200) << describe(get) << "\n" << host.stderr_text();
  }

  const std::string head =
      "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Type: application/json\r\n"
      "Content-Length: 2000000\r\n\r\n{";
  std::vector<HttpConnection> bodies(60);
  for (auto& c : bodies) {
    ASSERT_TRUE(c.connect());
    ASSERT_TRUE(c.send_raw(head));
    // Each is under way before the next, and the others are still answered.
    auto get = http_request("GET", "/api/state");
    ASSERT_EQ(get.status, 200) << describe(get) << "\n" << host.stderr_text();
  }
  std::size_t dropped = 0;
  for (auto& c : bodies) dropped += c.closed_by_peer(10ms) ? 1 : 0;
  EXPECT_GT(dropped, 0u) << "the cap let every body through: nothing was proven";
  EXPECT_LT(dropped, bodies.size()) << "not one body was given its memory";
  EXPECT_NE(host.stderr_text().find("connection dropped"), std::string::npos) << host.stderr_text();
  EXPECT_EQ(host.stderr_text().find("run local server"), std::string::npos) << host.stderr_text();
  bodies.clear();

  // Once memory is there again, the same save goes through on the same server.
  ASSERT_TRUE(limit_address_space(host.pid(), RLIM_INFINITY));
  const std::string large = R"({"pad":")" + std::string(2'000'000, 'p') + R"(","updatedAt":5})";
  auto put = http_request("PUT", "/api/state", json_type, large);
  EXPECT_EQ(put.status, 200) << describe(put);
  EXPECT_TRUE(host.running());
}

TEST(HostileRequests, BrowsersGetTheEventStreamOnlyForAScript) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  struct Case {
    const char* what;
    Headers headers;
    bool streamed;
  };
  const Case cases[] = {
      {"no fetch metadata (not a browser)", {}, true},
      {"EventSource",
       {{"Sec-Fetch-Dest", "empty"}, {"Sec-Fetch-Mode", "cors"}, {"Sec-Fetch-Site", "same-origin"}},
       true},
      {"same-origin fetch", {{"Sec-Fetch-Dest", "empty"}, {"Sec-Fetch-Mode", "same-origin"}}, true},
      {"frame",
       {{"Sec-Fetch-Dest", "iframe"},
        {"Sec-Fetch-Mode", "navigate"},
        {"Sec-Fetch-Site", "same-site"}},
       false},
      {"page", {{"Sec-Fetch-Dest", "document"}, {"Sec-Fetch-Mode", "navigate"}}, false},
      {"no-cors fetch", {{"Sec-Fetch-Dest", "empty"}, {"Sec-Fetch-Mode", "no-cors"}}, false},
      {"navigation without a destination", {{"Sec-Fetch-Mode", "navigate"}}, false},
      {"object", {{"Sec-Fetch-Dest", "object"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.streamed) {
      EventStream events;
      ASSERT_TRUE(events.open(c.headers));
      EXPECT_TRUE(events.next_event().has_value()) << events.error();
    } else {
      auto r = http_request("GET", "/api/events", c.headers);
      EXPECT_EQ(r.status, 403) << describe(r);
    }
  }
  // Every other GET keeps its host-only guard, and every answer but the overlay view's refuses
  // being framed.
  const Headers framed = {{"Sec-Fetch-Dest", "iframe"}, {"Sec-Fetch-Mode", "navigate"}};
  for (const char* target : {"/api/state", "/", "/api/copy-obs-url"}) {
    SCOPED_TRACE(target);
    auto r = http_request("GET", target, framed);
    EXPECT_NE(r.status, 403) << describe(r);
    ASSERT_NE(r.header("x-frame-options"), nullptr) << describe(r);
    EXPECT_EQ(*r.header("x-frame-options"), "DENY");
    ASSERT_NE(r.header("content-security-policy"), nullptr) << describe(r);
    EXPECT_EQ(*r.header("content-security-policy"), "frame-ancestors 'none'");
  }
  EventStream events;
  ASSERT_TRUE(events.open());
  ASSERT_NE(events.head().header("x-frame-options"), nullptr) << describe(events.head());
  auto overlay = http_request("GET", "/overlay", framed);
  EXPECT_EQ(overlay.status, 200) << describe(overlay);
  EXPECT_EQ(overlay.header("x-frame-options"), nullptr) << describe(overlay);
  EXPECT_EQ(overlay.header("content-security-policy"), nullptr) << describe(overlay);
}

}  // namespace
}  // namespace quenlark::test
