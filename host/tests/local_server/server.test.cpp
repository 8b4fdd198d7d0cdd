// The server as a client sees it: routes, methods, the guard on the wire, connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host_test_support.hpp"

namespace quenlark::test {
namespace {

// The header each PUT needs to pass has_json_content_type.
const Headers json_type = {{"Content-Type", "application/json"}};

class Server : public ::testing::Test {
 protected:
  // Each test gets a fresh host; a failed start is fatal in SetUp, so the test body does not run.
  void SetUp() override { ASSERT_TRUE(host.start()); }
  HostProcess host;
};

void expect_guard_headers(const HttpResponse& r) {
  EXPECT_EQ(r.header_count("x-content-type-options"), 1u) << describe(r);
  EXPECT_EQ(r.header_count("referrer-policy"), 1u) << describe(r);
  EXPECT_EQ(r.header_count("cross-origin-resource-policy"), 1u) << describe(r);
  // Values are read only when the header exists, so a missing header fails the counts above
  // instead of dereferencing null.
  if (r.header("x-content-type-options")) {
    EXPECT_EQ(*r.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(*r.header("referrer-policy"), "no-referrer");
    EXPECT_EQ(*r.header("cross-origin-resource-policy"), "same-origin");
  }
}

TEST_F(Server, MethodsThatAPathDoesNotServeGet405WithAllow) {
  struct Case {
    const char* method;
    const char* path;
    const char* allow;
  };
  // Every path here exists but does not serve the method, so the answer is 405 with that path's
  // Allow list and an empty body.
  const Case cases[] = {
      {"POST", "/api/state", "GET,HEAD,PUT"},    {"DELETE", "/api/state", "GET,HEAD,PUT"},
      {"OPTIONS", "/api/state", "GET,HEAD,PUT"}, {"PUT", "/api/events", "GET,HEAD"},
      {"OPTIONS", "/api/events", "GET,HEAD"},    {"GET", "/api/copy-obs-url", "POST"},
      {"PUT", "/api/copy-obs-size", "POST"},     {"HEAD", "/api/copy-obs-size", "POST"},
  };
  for (const auto& c : cases) {
    auto r = http_request(c.method, c.path);
    EXPECT_EQ(r.status, 405) << c.method << " " << c.path << "\n" << describe(r);
    ASSERT_NE(r.header("allow"), nullptr) << describe(r);
    EXPECT_EQ(*r.header("allow"), c.allow);
    EXPECT_TRUE(r.body.empty());
    expect_guard_headers(r);
  }
  // A foreign Host is refused with 403 before routing, so no Allow list comes out.
  auto foreign = http_request("POST", "/api/state", {{"Host", "example.com"}});
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.header("allow"), nullptr);
}

TEST_F(Server, OtherPathsAndMethodsGoToTheFallback) {
  // Paths the API does not own get the page, whatever the method: the page decides what to show.
  const auto page = http_request("GET", "/");
  ASSERT_EQ(page.status, 200) << describe(page);
  ASSERT_NE(page.body.find("<div id=\"root\"></div>"), std::string::npos) << describe(page);
  // Each of these targets must give the very page that "/" gives, OPTIONS included, with no Allow
  // header.
  for (const char* target : {"/api/state/", "/API/STATE", "/api/events/", "/overlay"}) {
    for (const char* method : {"GET", "OPTIONS"}) {
      SCOPED_TRACE(std::string(method) + " " + target);
      auto r = http_request(method, target);
      EXPECT_EQ(r.status, 200) << describe(r);
      ASSERT_NE(r.header("content-type"), nullptr) << describe(r);
      EXPECT_EQ(*r.header("content-type"), "text/html");
      EXPECT_EQ(r.body, page.body);
      EXPECT_EQ(r.header("allow"), nullptr);
      expect_guard_headers(r);
    }
  }
  // The query is ignored for routing, so this still reaches the state route and gets JSON rather
  // than the page.
  auto with_query = http_request("GET", "/api/state?view=overlay&x=/api/events");
  ASSERT_EQ(with_query.status, 200) << describe(with_query);
  EXPECT_EQ(*with_query.header("content-type"), "application/json");
}

TEST_F(Server, AbsoluteFormTargetsAreRoutedByTheirPath) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* content_type;  // nullptr: none expected
  };
  // In an absolute-form target the scheme and authority are dropped, the scheme in any case. An
  // empty path routes as "/", with or without a query.
  const Case cases[] = {
      {"GET", "http://127.0.0.1:47831/api/state", 200, "application/json"},
      {"GET", "http://localhost:47831/api/state?view=overlay", 200, "application/json"},
      {"HEAD", "HTTP://127.0.0.1:47831/api/state", 200, "application/json"},
      {"POST", "http://127.0.0.1:47831/api/state", 405, nullptr},
      {"GET", "http://127.0.0.1:47831/api/state/", 200, "text/html"},
      {"GET", "http://127.0.0.1:47831", 200, "text/html"},
      {"GET", "http://127.0.0.1:47831?view=overlay", 200, "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    RequestOptions options;
    // A HEAD answer has a Content-Length but no body, so the client must be told not to wait for
    // one.
    options.head = std::string_view(c.method) == "HEAD";
    auto r = http_request(c.method, c.target, {}, "", options);
    EXPECT_EQ(r.status, c.status) << describe(r);
    if (c.content_type) {
      ASSERT_NE(r.header("content-type"), nullptr) << describe(r);
      EXPECT_EQ(*r.header("content-type"), c.content_type);
    } else {
      EXPECT_EQ(r.header("content-type"), nullptr) << describe(r);
    }
  }
}

TEST_F(Server, HeadAnswersLikeGetWithoutBody) {
  HttpConnection c;
  ASSERT_TRUE(c.connect());
  auto get = c.request("GET", "/api/state");
  auto head = c.request("HEAD", "/api/state");
  ASSERT_EQ(get.status, 200) << describe(get);
  ASSERT_EQ(head.status, 200) << describe(head);
  EXPECT_TRUE(head.body.empty());
  // The headers are equal including Content-Length, which gives the GET body's size even though
  // HEAD sent none.
  EXPECT_EQ(head.headers, get.headers);
  EXPECT_EQ(*head.header("content-length"), std::to_string(get.body.size()));
  // Nothing of a body followed the head: the next answer parses cleanly on the same connection.
  auto again = c.request("GET", "/api/state");
  EXPECT_EQ(again.body, get.body) << describe(again);
}

TEST_F(Server, GuardOnTheWire) {
  struct Case {
    const char* method;
    const char* target;
    Headers headers;
    bool add_host;
    int status;
  };
  // With add_host false, only the listed headers are sent, so the first three cases test Host
  // itself. In the others the client adds a good Host. OPTIONS from a local origin passes the
  // guard and then gets 405, which shows the guard runs before routing.
  const Case cases[] = {
      {"GET", "/api/state", {}, false, 403},
      {"GET", "/api/state", {{"Host", "LOCALHOST:47831"}}, false, 403},
      {"GET", "/api/state", {{"Host", "localhost:47831"}}, false, 200},
      {"GET", "/api/state", {{"Origin", "http://evil.example"}}, true, 200},
      {"PUT", "/api/state", {{"Origin", "http://evil.example"}}, true, 403},
      {"PUT", "/api/state", {{"Origin", "http://127.0.0.1:47831/"}}, true, 403},
      {"PUT", "/api/state", {{"Sec-Fetch-Site", "cross-site"}}, true, 403},
      {"OPTIONS", "/api/state", {{"Origin", "http://evil.example"}}, true, 403},
      {"OPTIONS", "/api/state", {{"Origin", "http://localhost:47831"}}, true, 405},
      {"POST", "/api/copy-obs-url", {{"Sec-Fetch-Site", "cross-site"}}, true, 403},
  };
  for (const auto& c : cases) {
    RequestOptions options;
    options.add_host = c.add_host;
    auto r = http_request(c.method, c.target, c.headers, "", options);
    std::string shown = std::string(c.method) + " " + c.target;
    for (const auto& [n, v] : c.headers) shown += " | " + n + ": " + v;
    EXPECT_EQ(r.status, c.status) << shown << "\n" << describe(r);
    // A refusal carries no headers at all, not even the guard headers every other answer has.
    if (r.status == 403) {
      EXPECT_TRUE(r.body.empty());
      EXPECT_EQ(r.header("content-type"), nullptr);
      EXPECT_EQ(r.header("x-content-type-options"), nullptr);
    } else {
      expect_guard_headers(r);
    }
  }
  // An HTTP/1.0 request usually names no host.
  std::string old = raw_exchange("GET /api/state HTTP/1.0\r\n\r\n");
  // The status line answers with the request's own version, HTTP/1.0.
  EXPECT_EQ(old.substr(0, 12), "HTTP/1.0 403") << old;
}

TEST_F(Server, RefusedRequestWithABodyIsAnsweredAndClosedCleanly) {
  // The body is never read; the client still gets the whole refusal, not a reset.
  std::string body(1'500'000, ' ');
  for (const Headers& headers :
       {Headers{{"Origin", "http://evil.example"}, {"Content-Type", "application/json"}},
        Headers{{"Content-Type", "text/plain"}}}) {
    HttpConnection c;
    ASSERT_TRUE(c.connect());
    auto r = c.request("PUT", "/api/state", headers, body);
    EXPECT_TRUE(r.status == 403 || r.status == 415) << describe(r);
    // The host closes the connection after refusing, within three seconds, and the request that
    // follows shows it still serves.
    EXPECT_TRUE(c.closed_by_peer(3s));
  }
  EXPECT_EQ(http_request("GET", "/api/state").status, 200);
}

TEST_F(Server, KeepAliveCarriesManyRequestsAndHttp10IsServed) {
  HttpConnection c;
  ASSERT_TRUE(c.connect());
  // The fixture's fresh host has stamp 0, so stamps 1 to 20 each rise past the last one saved and
  // are accepted. Each body is already in stored form, so the echo equals it exactly, and
  // keep-alive answers carry no Connection header.
  for (int i = 1; i <= 20; ++i) {
    std::string body = "{\"updatedAt\":" + std::to_string(i) + "}";
    auto r = c.request("PUT", "/api/state", json_type, body);
    ASSERT_EQ(r.status, 200) << "request " << i << "\n" << describe(r);
    EXPECT_EQ(r.body, body);
    EXPECT_EQ(r.header("connection"), nullptr);
  }
  // Pipelined: two requests sent at once are answered in order.
  ASSERT_TRUE(
      c.send_raw("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\n\r\n"
                 "GET /api/nothing HTTP/1.1\r\nHost: 127.0.0.1:47831\r\n\r\n"));
  // The first pipelined answer holds the last stamp saved; the second only has to arrive at all,
  // as the fallback page.
  EXPECT_EQ(c.read_response().body, R"({"updatedAt":20})");
  EXPECT_NE(c.read_response().status, 0);

  std::string old = raw_exchange("GET /api/state HTTP/1.0\r\nHost: localhost:47831\r\n\r\n");
  EXPECT_EQ(old.substr(0, 15), "HTTP/1.0 200 OK") << old;
  // A 1.0 request with a good Host is served and sees the state saved earlier on the other
  // connection.
  EXPECT_NE(old.find("\r\n\r\n{\"updatedAt\":20}"), std::string::npos) << old;
}

TEST_F(Server, ExpectContinueGetsAnInterimAnswerBeforeTheBody) {
  HttpConnection c;
  ASSERT_TRUE(c.connect());
  // The body's keys are out of order, so the stored echo sorts "pad" before "updatedAt": it has
  // the same size but different text, which is why only the sizes are compared.
  std::string body = R"({"updatedAt":5,"pad":")" + std::string(1'200'000, 'x') + "\"}";
  ASSERT_TRUE(
      c.send_raw("PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\n"
                 "Content-Type: application/json\r\nExpect: 100-continue\r\n"
                 "Content-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n"));
  // Waiting for the interim answer, as curl does, must not take a time-out: a host that sends none
  // fails whatever the bound, which only allows for a starved core (a Wine host under load took
  // more than 500 ms).
  std::string error;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (c.buffer().find("\r\n\r\n") == std::string::npos) {
    ASSERT_TRUE(c.fill(deadline, &error)) << "no 100 Continue: " << error;
  }
  // The interim answer is 25 bytes long, and it is erased so that read_response parses the final
  // answer.
  ASSERT_EQ(c.buffer().substr(0, 25), "HTTP/1.1 100 Continue\r\n\r\n");
  c.buffer().erase(0, 25);
  ASSERT_TRUE(c.send_raw(body));
  auto r = c.read_response();
  EXPECT_EQ(r.status, 200) << describe(r);
  EXPECT_EQ(r.body.size(), body.size());
}

TEST_F(Server, MalformedRequestsEndTheirConnectionOnly) {
  // A request line that is not HTTP, a header with no colon, and a chunk size that is not hex each
  // get 400; a 100,000-byte header gets 431.
  const char* broken[] = {
      "NOT HTTP AT ALL\r\n\r\n",
      "GET /api/state HTTP/1.1\r\nHost 127.0.0.1:47831\r\n\r\n",
      "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n",
  };
  for (const char* bytes : broken) {
    std::string answer = raw_exchange(bytes);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << bytes << "\n" << answer;
  }
  std::string huge_header =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nX-Pad: " + std::string(100'000, 'a') + "\r\n\r\n";
  EXPECT_EQ(raw_exchange(huge_header).substr(0, 12), "HTTP/1.1 431");
  {
    // A client that leaves half-way through a request.
    HttpConnection c;
    ASSERT_TRUE(c.connect());
    // The request promises 100 bytes but sends only a few before the connection goes out of scope
    // at the end of the block.
    c.send_raw(
        "PUT /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Length: 100\r\n"
        "Content-Type: application/json\r\n\r\n{\"upda");
  }
  // The host keeps serving after each broken or abandoned connection.
  EXPECT_EQ(http_request("GET", "/api/state").status, 200);
}

TEST(ServerStart, TakenPortEndsStartUpWithAClearMessage) {
  // Any program that listens on the port, not only another copy.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  // Lets this socket bind past connections of earlier tests that linger in TIME_WAIT.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(47831);
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  // The port is held by this socket until the host has exited, so the host's bind must fail.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
      << "port 47831 is in use outside this test (run inside `unshare -n`)";
  ASSERT_EQ(::listen(fd, 8), 0);

  HostProcess host;
  // spawn launches the host without expecting it to serve, since here it must stop at once.
  ASSERT_TRUE(host.spawn());
  ASSERT_TRUE(host.wait_exit()) << "the host kept running with its port taken";
  ::close(fd);
  EXPECT_EQ(host.exit_code(), std::optional<int>(1));
  const std::string message =
      "Quenlark could not use http://127.0.0.1:47831. Close another running copy and try again: ";
  if (host_is_windows()) {
    // The system's own text for the code comes between (Wine has none for socket codes).
    const std::string text = host.stderr_text();
    EXPECT_EQ(text.rfind(message, 0), 0u) << text;
    // On Windows only the start and the end of the message are fixed; the system's text for the
    // code comes between them.
    const std::string end = " (os error 10048)\r\n";
    EXPECT_TRUE(text.size() > message.size() + end.size() &&
                text.compare(text.size() - end.size(), end.size(), end) == 0)
        << text;
  } else {
    EXPECT_EQ(host.stderr_text(), message + "Address already in use (os error 98)\n");
  }
  // The load ran before the bind.
  EXPECT_TRUE(read_file(host.state_path()).has_value());
}

TEST(ServerStart, SecondCopyStopsWhileTheFirstServes) {
  HostProcess first;
  ASSERT_TRUE(first.start());
  HostProcess second;
  ASSERT_TRUE(second.spawn());
  ASSERT_TRUE(second.wait_exit());
  EXPECT_EQ(second.exit_code(), std::optional<int>(1));
  // The second copy fails to bind, and its message carries the platform's error code.
  EXPECT_NE(second.stderr_text().find(host_is_windows() ? "(os error 10048)" : "(os error 98)"),
            std::string::npos);
  EXPECT_EQ(http_request("GET", "/api/state").status, 200) << "the first copy was disturbed";
}

TEST(ServerStart, RestartsAtOnceAfterBeingKilledWithConnectionsOpen) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  // Each round leaves connections on the port, from the plain requests and from an open event
  // stream, and the restart must bind at once despite them.
  for (int round = 0; round < 3; ++round) {
    // Connections that the host closed itself linger on its side of the port after it dies.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(http_request("GET", "/api/state").status, 200);
    }
    EventStream events;
    ASSERT_TRUE(events.open());
    // A host that cannot bind while the old connections linger ends at once, failing this.
    ASSERT_TRUE(host.restart()) << "round " << round;
  }
}

TEST(ServerStart, ServerThreadIsNamedAndSocketsDoNotLeakIntoChildren) {
  HostProcess host;
  ASSERT_TRUE(host.start());
  EventStream events;
  ASSERT_TRUE(events.open());
  // Waiting for the first event makes sure the stream connection exists before the host's sockets
  // are counted.
  ASSERT_TRUE(events.next_event());
  std::string task_dir = "/proc/" + std::to_string(host.pid()) + "/task";
  bool named = false;
  for (const auto& task : std::filesystem::directory_iterator(task_dir)) {
    auto comm = read_file(task.path() / "comm");
    // Linux keeps at most 15 characters of a thread name, and comm ends in a newline.
    if (comm && *comm == "quenlark-local-\n") named = true;
  }
  EXPECT_TRUE(named) << "no thread named after the server";
  std::string fd_dir = "/proc/" + std::to_string(host.pid()) + "/fd";
  int sockets = 0;
  for (const auto& fd : std::filesystem::directory_iterator(fd_dir)) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (target.rfind("socket:", 0) != 0) continue;
    ++sockets;
    auto info = read_file("/proc/" + std::to_string(host.pid()) + "/fdinfo/" +
                          fd.path().filename().string());
    ASSERT_TRUE(info);
    auto flags_at = info->find("flags:");
    ASSERT_NE(flags_at, std::string::npos);
    // The flags field of fdinfo is octal, so it is read in base 8 after the six characters of
    // "flags:".
    unsigned long flags = std::stoul(info->substr(flags_at + 6), nullptr, 8);
    EXPECT_NE(flags & 02000000, 0u) << "socket without close-on-exec: fd " << fd.path().filename();
  }
  // At least the listening socket and the event stream's connection must be open.
  EXPECT_GE(sockets, 2) << "expected the listener and the stream connection";
}

}  // namespace
}  // namespace quenlark::test
