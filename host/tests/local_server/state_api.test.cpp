// GET and PUT /api/state and the event stream, against the real host.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "default_document.hpp"
#include "host_test_support.hpp"

namespace quenlark::test {
namespace {

// Default headers for every put: the host checks this media type before it parses, and
// BodyReaderRefusals shows that a missing or different type is answered with 415.
const Headers json_type = {{"Content-Type", "application/json"}};

// Each test gets its own freshly started host. SetUp asserts the start, so no test body runs
// against a host that failed to come up.
class StateApi : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.start()); }

  // Each call is a separate request through http_request. The headers parameter lets the refusal
  // and stream tests send other content types or chunked framing.
  HttpResponse put(const std::string& body, const Headers& headers = json_type) {
    return http_request("PUT", "/api/state", headers, body);
  }
  // Reads back what the host serves now and ignores the status. Tests compare it with the echo,
  // the file on disk, or a snapshot taken before a refused request.
  std::string stored() { return http_request("GET", "/api/state").body; }

  HostProcess host;
};

TEST_F(StateApi, GetAnswersTheDocumentAsJson) {
  auto r = http_request("GET", "/api/state");
  ASSERT_EQ(r.status, 200) << describe(r);
  EXPECT_EQ(*r.header("content-type"), "application/json");
  // The length must match the bytes actually sent, which rules out a stale or estimated
  // Content-Length.
  EXPECT_EQ(*r.header("content-length"), std::to_string(r.body.size()));
  EXPECT_EQ(r.body, default_document_text);
}

TEST_F(StateApi, AcceptedDocumentIsEchoedStoredAndServedInTheStoredForm) {
  // The input puts keys out of order and mixes number spellings, a nested object and non-ASCII
  // text. In the expected form keys sort bytewise ("A" before "a" before "b"), 1.50 becomes 1.5,
  // 1e3 becomes 1000.0 and -0 becomes 0, while the text stays unescaped.
  auto r = put(R"({"version":1,"updatedAt":10,"b":[1.50,1e3,-0],"a":"集中","A":{"z":1,"y":2}})");
  ASSERT_EQ(r.status, 200) << describe(r);
  const std::string expected =
      R"({"A":{"y":2,"z":1},"a":"集中","b":[1.5,1000.0,0],"updatedAt":10,"version":1})";
  EXPECT_EQ(r.body, expected);
  EXPECT_EQ(*r.header("content-type"), "application/json");
  // The file holds exactly the echoed bytes, so a restart would serve the same form.
  EXPECT_EQ(read_file(host.state_path()), expected);
  EXPECT_EQ(stored(), expected);
}

// An incoming document is accepted only when its updatedAt is written as an integer strictly
// greater than the stored stamp and no greater than 2^53 - 1. Equal, lower, float-written (1001.0,
// 1e4), negative, string, missing and non-object stamps get 409. Integers above 2^53 - 1 up to
// 2^64 - 1 get 400, and 2^64 itself gets 409.
TEST_F(StateApi, ConflictRuleAgainstAStoredStamp) {
  struct Case {
    const char* stored;  // accepted first (the default has stamp 0)
    const char* incoming;
    int status;
  };
  const Case cases[] = {
      {R"({"updatedAt":1000})", R"({"updatedAt":1001})", 200},
      {R"({"updatedAt":1000})", R"({"updatedAt":1000})", 409},
      {R"({"updatedAt":1000})", R"({"updatedAt":999})", 409},
      {R"({"updatedAt":1000})", R"({"updatedAt":1001.0})", 409},
      {R"({"updatedAt":1000})", R"({"updatedAt":1e4})", 409},
      {R"({"updatedAt":1000})", R"({"updatedAt":-5})", 409},
      {R"({"updatedAt":1000})", R"({"updatedAt":"1001"})", 409},
      {R"({"updatedAt":1000})", R"({"other":1})", 409},
      {R"({"updatedAt":1000})", R"([1001])", 409},
      // The page counts exactly up to 2^53 - 1: a greater integer is no instant it could send,
      // and once stored it would refuse every later save of the page.
      {R"({"updatedAt":1000})", R"({"updatedAt":9007199254740991})", 200},
      {R"({"updatedAt":1000})", R"({"updatedAt":9007199254740992})", 400},
      {R"({"updatedAt":1000})", R"({"updatedAt":18446744073709551615})", 400},
      {R"({"updatedAt":0})", R"({"updatedAt":18446744073709551615})", 400},
      {R"({"updatedAt":1000})", R"({"updatedAt":18446744073709551616})", 409},
      {R"({"updatedAt":1})", R"({"updatedAt":-0})", 409},
      // Stored documents without a valid stamp take anything.
      {R"({"updatedAt":1.5})", R"({"updatedAt":1})", 200},
      {R"({"updatedAt":-3})", R"({})", 200},
      {R"({"updatedAt":"9999"})", R"({"updatedAt":0})", 200},
      {R"([1,2])", R"({"updatedAt":0})", 200},
      {R"(null)", R"("text")", 200},
  };
  // Each case starts from a stored stamp of 0, so that its first document is always accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " then " + c.incoming);
    // The host is stopped before the file is rewritten, and the test relies on it reading the file
    // again at start. Without this reset, each case would be judged against the stamp the previous
    // case left behind.
    host.kill();
    write_file(host.state_path(), R"({"updatedAt":0})");
    ASSERT_TRUE(host.start());
    ASSERT_EQ(put(c.stored).status, 200);
    // A snapshot of the file, so that a refusal can be shown to leave both the disk and the served
    // document byte for byte unchanged.
    std::string file_before = *read_file(host.state_path());
    auto r = put(c.incoming);
    EXPECT_EQ(r.status, c.status) << describe(r);
    // A conflict or stamp refusal has no body and no content type, but still carries exactly one
    // nosniff header.
    if (c.status != 200) {
      EXPECT_TRUE(r.body.empty());
      EXPECT_EQ(r.header("content-type"), nullptr);
      EXPECT_EQ(r.header_count("x-content-type-options"), 1u);
      EXPECT_EQ(read_file(host.state_path()), file_before);
      EXPECT_EQ(stored(), file_before);
    } else {
      EXPECT_EQ(stored(), r.body);
    }
  }
}

TEST_F(StateApi, DefaultStampAcceptsAnyDocumentAndStaysZero) {
  // A stored stamp of 0 accepts even another 0, unlike 1000, which refuses an equal stamp.
  // Documents without a valid stamp accept anything. So the final {"updatedAt":0} is accepted
  // after the others.
  for (const char* body : {R"({"updatedAt":0})", R"({"x":1})", R"({"updatedAt":1.5})",
                           R"({"updatedAt":"5"})", "[1,2]", "null", R"({"updatedAt":0})"}) {
    auto r = put(body);
    EXPECT_EQ(r.status, 200) << body << "\n" << describe(r);
  }
}

TEST_F(StateApi, BodyReaderRefusals) {
  // The prefix is 22 bytes and the suffix 2, so the padding is 2,097,152 - 24 = 2,097,128 x's, and
  // the document is exactly 2 MiB.
  const std::string limit_body = [] {
    std::string prefix = R"({"updatedAt":1,"pad":")";
    std::string suffix = "\"}";
    return prefix + std::string(2'097'152 - prefix.size() - suffix.size(), 'x') + suffix;
  }();
  ASSERT_EQ(limit_body.size(), 2'097'152u);
  struct Case {
    const char* name;
    Headers headers;
    std::string body;
    int status;
    std::string text;  // start of the answer's body
  };
  const std::string wrong_type = "Expected request with `Content-Type: application/json`";
  const std::string unparsable = "Failed to parse the request body as JSON: ";
  // Type matching ignores case and parameters and takes any +json suffix. The NUL case passes its
  // length (15 bytes of JSON, the NUL, then "x", 17 in all) because the literal alone would stop
  // at the NUL. The limit pair sits on either side of 2 MiB.
  const Case cases[] = {
      {"text/plain", {{"Content-Type", "text/plain"}}, R"({"updatedAt":1})", 415, wrong_type},
      {"no type", {}, R"({"updatedAt":1})", 415, wrong_type},
      {"capitals", {{"Content-Type", "APPLICATION/JSON"}}, R"({"u":1})", 200, ""},
      {"charset", {{"Content-Type", "application/json; charset=utf-8"}}, R"({"u":1})", 200, ""},
      {"+json", {{"Content-Type", "application/vnd.x+json"}}, R"({"u":1})", 200, ""},
      {"empty", json_type, "", 400, unparsable},
      {"two values", json_type, "{} {}", 400, unparsable},
      {"trailing text", json_type, "{}x", 400, unparsable},
      {"NUL byte after the value", json_type, std::string("{\"updatedAt\":9}\0x", 17), 400,
       unparsable},
      {"byte-order mark", json_type, "\xEF\xBB\xBF{}", 400, unparsable},
      {"overflow", json_type, "[1e999]", 400, unparsable},
      {"too deep", json_type, std::string(128, '[') + std::string(128, ']'), 400, unparsable},
      {"exactly the limit", json_type, limit_body, 200, ""},
      {"one byte more", json_type, limit_body + " ", 413,
       "Failed to buffer the request body: length limit exceeded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = stored();
    auto r = put(c.body, c.headers);
    EXPECT_EQ(r.status, c.status) << describe(r);
    // Accepted cases echo the document, so there is no refusal text to check.
    if (c.status == 200) continue;
    EXPECT_EQ(r.body.substr(0, c.text.size()), c.text);
    // Body-reader refusals, unlike conflict refusals, carry plain text and exactly one
    // referrer-policy header.
    EXPECT_EQ(*r.header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header_count("referrer-policy"), 1u);
    // The size refusal adds nothing after its message.
    if (c.status == 413) {
      EXPECT_EQ(r.body, c.text);
    }
    // Parse refusals go on past the fixed prefix with a position that names a column.
    if (c.text == unparsable) {
      EXPECT_NE(r.body.find("column"), std::string::npos) << r.body;
    }
    // No refusal changes the served document.
    EXPECT_EQ(stored(), before);
  }
}

TEST_F(StateApi, ChunkedBodiesAreMeasuredAsTheyArrive) {
  // Cuts the body into 64 KiB chunks, each led by its size in hex. The 100,024-byte "small" body
  // becomes a chunk of 10000 (65,536) and one of 86b8 (34,488).
  auto chunked = [](const std::string& body) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += 65536) {
      std::string part = body.substr(at, 65536);
      char size[16];
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      out += size + part + "\r\n";
    }
    // A zero-size chunk and an empty trailer end the body.
    return out + "0\r\n\r\n";
  };
  // A document of `size` bytes, newer than the one before it.
  auto document_of = [](int stamp, std::size_t size) {
    std::string prefix = R"({"updatedAt":)" + std::to_string(stamp) + R"(,"pad":")";
    // Two bytes go to the closing quote and brace, so the document is exactly `size` bytes.
    return prefix + std::string(size - prefix.size() - 2, 'y') + "\"}";
  };
  Headers headers = {{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}};
  struct Case {
    const char* name;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"small", R"({"updatedAt":3,"pad":")" + std::string(100'000, 'y') + "\"}", 200},
      {"exactly the limit", document_of(4, 2'097'152), 200},
      {"one byte more", document_of(5, 2'097'153), 413},
      {"a chunk past the limit", "[\"" + std::string(2'097'152, 'z') + "\"]", 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = put(chunked(c.body), headers);
    EXPECT_EQ(r.status, c.status) << describe(r);
  }
}

TEST_F(StateApi, EventStreamStartsWithTheCurrentDocumentThenEachAcceptedOne) {
  EventStream events;
  ASSERT_TRUE(events.open());
  EXPECT_EQ(*events.head().header("content-type"), "text/event-stream");
  EXPECT_EQ(*events.head().header("cache-control"), "no-cache");
  EXPECT_EQ(events.head().header_count("x-content-type-options"), 1u);
  // The stream is open-ended, so it has no declared length.
  EXPECT_EQ(events.head().header("content-length"), nullptr);
  auto first = events.next_raw_event();
  ASSERT_TRUE(first) << events.error();
  EXPECT_EQ(*first, "data: " + default_document_text + "\n\n");

  // The second stream reads its snapshot first, so what it reads next is only what the saves push.
  EventStream second;
  ASSERT_TRUE(second.open());
  ASSERT_TRUE(second.next_event());

  // Only the two 200 answers may produce events: the 409 and the 415 must not. The event carries
  // the stored form, so 1.50 arrives as 1.5 with keys sorted.
  ASSERT_EQ(put(R"({"updatedAt":5,"b":1.50})").status, 200);
  ASSERT_EQ(put(R"({"updatedAt":5})").status, 409);
  ASSERT_EQ(put(R"({"updatedAt":6})", {{"Content-Type", "text/plain"}}).status, 415);
  ASSERT_EQ(put(R"({"updatedAt":7})").status, 200);
  for (EventStream* stream : {&events, &second}) {
    EXPECT_EQ(stream->next_raw_event(), "data: {\"b\":1.5,\"updatedAt\":5}\n\n");
    EXPECT_EQ(stream->next_event(), R"({"updatedAt":7})");
    // A 300 ms quiet window stands for "nothing more came".
    EXPECT_FALSE(stream->next_raw_event(300ms)) << "an event came for a refused document";
  }
  EventStream later;
  ASSERT_TRUE(later.open());
  // A stream opened afterwards starts from the latest accepted document, not the default.
  EXPECT_EQ(later.next_event(), R"({"updatedAt":7})");
  EXPECT_FALSE(later.next_raw_event(300ms)) << "an idle stream sent something";
}

TEST_F(StateApi, HeadOnTheEventStreamEndsWithItsHeaders) {
  HttpConnection c;
  ASSERT_TRUE(c.connect());
  auto head = c.request("HEAD", "/api/events");
  ASSERT_EQ(head.status, 200) << describe(head);
  EXPECT_EQ(*head.header("content-type"), "text/event-stream");
  EXPECT_TRUE(head.body.empty());
  // The same connection carries a second request, so the HEAD answer framed its end without a body
  // or a close.
  auto next = c.request("GET", "/api/state");
  EXPECT_EQ(next.status, 200) << "the connection did not go on after HEAD\n" << describe(next);
  EXPECT_EQ(next.body, default_document_text);
}

TEST_F(StateApi, Http10StreamEndsWithTheConnection) {
  HttpConnection c;
  ASSERT_TRUE(c.connect());
  // HTTP/1.0 has no chunked encoding, so the stream can only be framed by closing the connection.
  ASSERT_TRUE(c.send_raw("GET /api/events HTTP/1.0\r\nHost: 127.0.0.1:47831\r\n\r\n"));
  ASSERT_EQ(put(R"({"updatedAt":2})").status, 200);
  std::string got;
  std::string error;
  auto deadline = std::chrono::steady_clock::now() + 3s;
  // Reads until the pushed document's event appears or three seconds pass. The error is kept for
  // the message on failure.
  while (c.buffer().find("{\"updatedAt\":2}\n\n") == std::string::npos &&
         c.fill(deadline, &error)) {
  }
  got = c.buffer();
  EXPECT_EQ(got.substr(0, 15), "HTTP/1.0 200 OK") << got.substr(0, 300);
  EXPECT_EQ(got.find("transfer-encoding"), std::string::npos);
  // The snapshot event follows directly after the blank line that ends the headers.
  EXPECT_NE(got.find("\r\n\r\ndata: {\"session\""), std::string::npos);
  EXPECT_NE(got.find("\n\ndata: {\"updatedAt\":2}\n\n"), std::string::npos) << error;
}

std::string padded_document(int stamp, std::size_t pad) {
  // For n = 40 and a pad of 1,000,000, this is 8 + 1,000,000 + 14 + 2 + 1 = 1,000,025 bytes, well
  // under the 2 MiB limit.
  return "{\"pad\":\"" + std::string(pad, 'p') + "\",\"updatedAt\":" + std::to_string(stamp) + "}";
}

TEST_F(StateApi, StalledStreamSkipsToTheLast32InOrder) {
  // Documents large enough that the socket buffers on both sides fill after a few of them.
  EventStream stalled;
  // Opened with 4096 and left unread until all 40 saves are done.
  ASSERT_TRUE(stalled.open({}, 4096));
  EventStream reading;
  ASSERT_TRUE(reading.open());
  ASSERT_TRUE(reading.next_event());
  HttpConnection writer;
  ASSERT_TRUE(writer.connect());
  for (int n = 1; n <= 40; ++n) {
    auto r = writer.request("PUT", "/api/state", json_type, padded_document(n, 1'000'000));
    ASSERT_EQ(r.status, 200) << "PUT " << n << " while a stream stalls\n" << describe(r);
    // A stream that keeps up gets every document, whatever the stalled one does.
    auto got = reading.next_event();
    ASSERT_TRUE(got) << reading.error();
    EXPECT_EQ(nlohmann::json::parse(*got)["updatedAt"], n);
  }

  std::vector<int> stamps;
  for (;;) {
    auto got = stalled.next_event(3s);
    if (!got) break;
    stamps.push_back(nlohmann::json::parse(*got).value("updatedAt", 0));
    // Stops at stamp 40, or after a 3 s silence if it never arrives.
    if (stamps.back() == 40) break;
  }
  ASSERT_FALSE(stamps.empty()) << stalled.error();
  EXPECT_EQ(stamps.front(), 0) << "the snapshot comes first";
  // At least the snapshot plus 32 events. Exactly 41 would mean all 40 saves arrived and nothing
  // was skipped.
  ASSERT_GE(stamps.size(), 33u) << stalled.error();
  EXPECT_LT(stamps.size(), 41u) << "nothing was skipped: the stream never stalled";
  std::vector<int> tail(stamps.end() - 32, stamps.end());
  // The last 32 of 40 saves are stamps 9 through 40 (40 - 32 + 1 = 9).
  for (int i = 0; i < 32; ++i) EXPECT_EQ(tail[i], 9 + i) << "position " << i << " of the tail";
  // Before the tail only what was already on its way when the stream stalled, in order.
  for (std::size_t i = 1; i + 32 < stamps.size(); ++i) EXPECT_LT(stamps[i - 1], stamps[i]);
  // After stamp 40 nothing else may follow.
  EXPECT_FALSE(stalled.next_raw_event(300ms));
}

TEST_F(StateApi, StalledStreamsDoNotMakeTheHostHoldEveryDocument) {
  std::vector<EventStream> stalled(3);
  for (auto& s : stalled) ASSERT_TRUE(s.open({}, 4096));
  HttpConnection writer;
  ASSERT_TRUE(writer.connect());
  ASSERT_EQ(writer.request("PUT", "/api/state", json_type, padded_document(1, 500'000)).status,
            200);
  // The baseline comes after the first save, so the growth counts saves 2 to 150: 149 documents of
  // about 500,025 bytes, about 74.5 MB if all were kept.
  long before = host.resident_kib();
  for (int n = 2; n <= 150; ++n) {
    auto r = writer.request("PUT", "/api/state", json_type, padded_document(n, 500'000));
    ASSERT_EQ(r.status, 200) << describe(r);
  }
  long growth = host.resident_kib() - before;
  // 32 documents held for all streams, one event per stream in flight: about 18 MB. Holding
  // every accepted document would be 75 MB (or three times that, one queue per stream).
  EXPECT_LT(growth, 45'000) << "resident memory grew by " << growth << " KiB";
}

TEST_F(StateApi, ClosedStreamsAreDroppedAtOnce) {
  for (int i = 0; i < 50; ++i) {
    // Each stream is destroyed at the end of its iteration, after reading only its snapshot.
    EventStream events;
    ASSERT_TRUE(events.open());
    ASSERT_TRUE(events.next_event());
  }
  // Every one of those connections goes from the host without a write to notice it (the host
  // writes nothing to them from here on, so a host that waits for a write keeps them for good).
  const auto open_sockets = [&] {
    int open = 0;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(host.pid()) + "/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(fd.path(), ec).string().rfind("socket:", 0) == 0) ++open;
    }
    return open;
  };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // Polls every 10 ms for up to 30 s until only one socket is left.
  while (open_sockets() != 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(open_sockets(), 1) << "only the listener should remain";
}

}  // namespace
}  // namespace quenlark::test
