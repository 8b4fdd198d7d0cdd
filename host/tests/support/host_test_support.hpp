#pragma once
// Helpers for tests that talk to a real host over loopback HTTP.
//
// Link `quenlark_test_support` and define QUENLARK_SERVER_BIN on the test target, e.g.
//   target_compile_definitions(t PRIVATE QUENLARK_SERVER_BIN="$<TARGET_FILE:quenlark-server>")
// and link `quenlark_own_network` so the program's hosts bind the port in a network of its own.
//
//   quenlark::test::HostProcess host;                 // temporary HOME and XDG folders
//   write_file(host.data_folder() / "state.json", "[]");  // optional seeding before start()
//   ASSERT_TRUE(host.start());                        // waits until 127.0.0.1:47831 accepts
//   auto r = quenlark::test::http_request("GET", "/api/state");
//   EXPECT_EQ(r.status, 200);
//   EXPECT_EQ(*r.header("content-type"), "application/json");
//
//   quenlark::test::HttpConnection c;                 // one keep-alive connection
//   ASSERT_TRUE(c.connect());
//   auto a = c.request("PUT", "/api/state", {{"Content-Type", "application/json"}}, "{}");
//   c.send_raw("GET / HTTP/1.0\r\n\r\n");             // malformed or HTTP/1.0 requests
//   auto b = c.read_response();
//
//   quenlark::test::EventStream events;               // GET /api/events
//   ASSERT_TRUE(events.open());
//   auto first = events.next_event();                 // data of one "data: ..." event, or nullopt
//
// Every call has a timeout; failures come back as values (status 0, nullopt, AssertionResult)
// with a message in `error`, never as hangs.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef QUENLARK_SERVER_BIN
#define QUENLARK_SERVER_BIN ""
#endif

namespace quenlark::test {

inline constexpr const char* host_address = "127.0.0.1";
inline constexpr unsigned short host_port = 47831;
inline constexpr const char* default_host_header = "127.0.0.1:47831";

using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Whole-file helpers for seeding and checking the data folder.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::optional<std::string> read_file(const std::filesystem::path& path);

// The host binary under test: $QUENLARK_SERVER_BIN when set (the Windows host under Wine runs
// through a wrapper named there), else `compiled_in`.
std::string host_binary_or(std::string compiled_in);
// True when the host under test is the Windows build (QUENLARK_HOST_SYSTEM=windows): its error
// texts are the Windows ones and its standard error lines end in "\r\n".
bool host_is_windows();

// Runs a host binary with its own temporary HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME
// and XDG_RUNTIME_DIR. The folder is removed (and a running host killed) on destruction.
class HostProcess {
 public:
  explicit HostProcess(std::string binary = host_binary_or(QUENLARK_SERVER_BIN));
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  const std::filesystem::path& home() const { return home_; }
  // XDG_DATA_HOME/app.quenlark.desktop: where the host keeps state.json.
  std::filesystem::path data_folder() const;
  std::filesystem::path state_path() const { return data_folder() / "state.json"; }
  // Extra or changed environment variables for the next spawn.
  void set_env(std::string name, std::string value);

  // Spawns the host and waits until the port accepts connections. Fails (with the host's stderr)
  // when the host exits first or the timeout passes.
  // The bound is generous: a host starved of its core (the Windows one under Wine most of all)
  // takes seconds, and one that never listens is caught all the same.
  ::testing::AssertionResult start(std::chrono::milliseconds timeout = 30s);
  // Spawns without waiting for the port (for hosts that are expected to fail).
  ::testing::AssertionResult spawn();
  // Waits for the host to exit on its own; the wait status is then in exit_code()/term_signal().
  bool wait_exit(std::chrono::milliseconds timeout = 10s);
  // SIGKILL and reap. Does nothing when not running.
  void kill();
  ::testing::AssertionResult restart(std::chrono::milliseconds timeout = 30s);

  bool running();
  pid_t pid() const { return pid_; }
  // Set once the host has exited: its exit code, or the signal that ended it.
  std::optional<int> exit_code() const;
  std::optional<int> term_signal() const;
  // Everything the host (all of its runs so far) wrote to standard error.
  std::string stderr_text() const;
  // Resident memory of the running host in KiB (VmRSS), or 0.
  long resident_kib() const;

 private:
  bool reap(bool block);

  std::string binary_;
  std::filesystem::path home_;
  Headers env_;
  pid_t pid_ = -1;
  std::optional<int> wait_status_;
};

// True when something accepts connections on 127.0.0.1:47831.
bool port_accepts();

struct HttpResponse {
  int status = 0;  // 0: no answer (see error)
  std::string reason;
  std::string version;  // "HTTP/1.1"
  Headers headers;      // in arrival order
  std::string body;     // de-chunked
  std::string error;    // why no (complete) answer was read

  // First occurrence, name matched without regard to case; nullptr when absent.
  const std::string* header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

// Gtest-printable summary for failure messages.
std::string describe(const HttpResponse& response);

struct RequestOptions {
  // Adds "Host: 127.0.0.1:47831" unless the given headers carry a Host of their own.
  bool add_host = true;
  // Adds Content-Length for a non-empty body, or for PUT/POST, unless given.
  bool add_content_length = true;
  // Reads the answer as an answer to HEAD (no body) whatever the method.
  bool head = false;
  std::chrono::milliseconds timeout = 10s;
};

// One client connection to 127.0.0.1:47831 (blocking sockets with poll time-outs).
class HttpConnection {
 public:
  HttpConnection() = default;
  ~HttpConnection();
  HttpConnection(HttpConnection&& other) noexcept;
  HttpConnection& operator=(HttpConnection&& other) noexcept;

  // `receive_buffer` > 0 shrinks SO_RCVBUF before connecting (to make a slow reader stall sooner).
  ::testing::AssertionResult connect(std::chrono::milliseconds timeout = 5s,
                                     int receive_buffer = 0);
  bool is_open() const { return fd_ >= 0; }
  void close();
  // Half-closes the sending side.
  void shutdown_send();

  // Sends one request with "Connection: keep-alive" semantics of HTTP/1.1 and reads its answer.
  HttpResponse request(std::string_view method, std::string_view target,
                       const Headers& headers = {}, std::string_view body = {},
                       const RequestOptions& options = {});
  // Writes the request without reading anything.
  bool send_request(std::string_view method, std::string_view target, const Headers& headers = {},
                    std::string_view body = {}, const RequestOptions& options = {});
  bool send_raw(std::string_view bytes, std::chrono::milliseconds timeout = 10s);
  // Reads one answer: status line, headers, then a body by Content-Length, chunks, or close.
  HttpResponse read_response(bool head = false, std::chrono::milliseconds timeout = 10s);
  // Reads until the peer closes (or the timeout); returns everything, including buffered bytes.
  std::string read_until_close(std::chrono::milliseconds timeout = 10s);
  // True when the peer closed the connection (EOF or reset) within the timeout. Discards data.
  bool closed_by_peer(std::chrono::milliseconds timeout = 2s);

  // Low level: fills the buffer with at least one more byte; false on EOF/error/timeout.
  bool fill(std::chrono::steady_clock::time_point deadline, std::string* error = nullptr);
  std::string& buffer() { return buffer_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string buffer_;  // received but not consumed
};

// A single request on a fresh connection ("Connection: close").
HttpResponse http_request(std::string_view method, std::string_view target,
                          const Headers& headers = {}, std::string_view body = {},
                          const RequestOptions& options = {});
// Sends raw bytes on a fresh connection and returns everything until the host closes.
std::string raw_exchange(std::string_view bytes, std::chrono::milliseconds timeout = 5s);

// Reader of GET /api/events.
class EventStream {
 public:
  // Connects, sends the request and reads the answer's head. Stop calling next_event() to play a
  // stalled client; `receive_buffer` > 0 shrinks the socket buffer so the host's writes stall.
  ::testing::AssertionResult open(const Headers& headers = {}, int receive_buffer = 0,
                                  std::chrono::milliseconds timeout = 5s);
  const HttpResponse& head() const { return head_; }
  // The data of the next event (lines "data: x" joined with line feeds), nullopt on timeout,
  // close or a malformed stream (reason in error()).
  std::optional<std::string> next_event(std::chrono::milliseconds timeout = 5s);
  // The next event's raw text as sent, including its final blank line.
  std::optional<std::string> next_raw_event(std::chrono::milliseconds timeout = 5s);
  const std::string& error() const { return error_; }
  HttpConnection& connection() { return connection_; }
  void close() { connection_.close(); }

 private:
  bool decode_more(std::chrono::steady_clock::time_point deadline);

  HttpConnection connection_;
  HttpResponse head_;
  bool chunked_ = false;
  std::string decoded_;  // body bytes not yet split into events
  std::string error_;
};

}  // namespace quenlark::test
