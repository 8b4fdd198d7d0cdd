/*
 * Test support for running a host server binary and talking HTTP to it over loopback. HostProcess
 * builds a private temporary home with XDG folders, spawns the binary with its environment pointed
 * there and stderr sent to a file, and waits until the port accepts; reap keeps pid_ and
 * wait_status_ in step so running, exit_code and term_signal agree. HttpConnection owns a
 * non-blocking socket and a byte buffer: fill appends whatever arrives, and read_response takes
 * one response off the front, leaving later bytes buffered for the next call. http_request and
 * raw_exchange are one-shot wrappers, and EventStream keeps one connection open on /api/events,
 * decodes its chunks and splits the text into events at blank lines.
 */
#include "host_test_support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/beast/core/string.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

// The parent environment, copied by spawn into the child's environment.
extern char** environ;

namespace quenlark::test {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Case-insensitive, so a caller's "Content-Length" or "HOST" suppresses the header
// serialize_request would add.
bool has_header(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return boost::beast::iequals(h.first, name); });
}

// Clamped at 0 because poll treats a negative timeout as waiting forever; a past deadline then
// polls once and returns.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// A non-blocking connect: on EINPROGRESS it polls for writability within timeout and reads
// SO_ERROR to learn the outcome. The socket stays non-blocking afterwards, which is why send_raw
// and fill handle EAGAIN. The receive buffer is set before connecting, when the TCP window is
// negotiated.
int connect_loopback(std::chrono::milliseconds timeout, int receive_buffer, std::string* error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  if (receive_buffer > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(host_port);
  ::inet_pton(AF_INET, host_address, &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) {
      *error = std::string("connect: ") + std::strerror(errno);
      ::close(fd);
      return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int n = ::poll(&p, 1, static_cast<int>(timeout.count()));
    int so_error = 0;
    socklen_t len = sizeof so_error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len);
    // n is 0 on timeout and negative when poll fails; both count as failure.
    if (n <= 0 || so_error != 0) {
      *error = n <= 0 ? "connect: timed out" : std::string("connect: ") + std::strerror(so_error);
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

// Content-Length is added when there is a body, and also for PUT and POST with an empty one: POST
// with "" gets "Content-Length: 0", GET with "" gets none. Caller headers always win over the
// added Host, Content-Length and Connection.
std::string serialize_request(std::string_view method, std::string_view target,
                              const Headers& headers, std::string_view body,
                              const RequestOptions& options, bool close) {
  std::string out;
  out.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
  if (options.add_host && !has_header(headers, "host")) {
    out.append("Host: ").append(default_host_header).append("\r\n");
  }
  for (const auto& [name, value] : headers)
    out.append(name).append(": ").append(value).append("\r\n");
  if (options.add_content_length && !has_header(headers, "content-length") &&
      !has_header(headers, "transfer-encoding") &&
      (!body.empty() || method == "PUT" || method == "POST")) {
    out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  }
  if (close && !has_header(headers, "connection")) out.append("Connection: close\r\n");
  out.append("\r\n");
  out.append(body);
  return out;
}

}  // namespace

// Creates missing parent folders and truncates; errors are not reported.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// nullopt only when the file cannot be opened; an empty file gives an empty string.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- HostProcess ----

std::string host_binary_or(std::string compiled_in) {
  // An empty variable counts as unset and the compiled-in path is kept.
  const char* chosen = std::getenv("QUENLARK_SERVER_BIN");
  return chosen != nullptr && *chosen != '\0' ? std::string(chosen) : std::move(compiled_in);
}

bool host_is_windows() {
  const char* system = std::getenv("QUENLARK_HOST_SYSTEM");
  return system != nullptr && std::string_view(system) == "windows";
}

// mkdtemp replaces the XXXXXX suffix in place with a unique one; a failure is recorded as a
// non-fatal test failure. The runtime folder is made owner-only, as the XDG base directory rules
// require of XDG_RUNTIME_DIR.
HostProcess::HostProcess(std::string binary) : binary_(std::move(binary)) {
  std::string pattern = (fs::temp_directory_path() / "quenlark-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
  }
  home_ = pattern;
  for (const char* sub : {"data", "config", "cache", "runtime"})
    fs::create_directories(home_ / sub);
  fs::permissions(home_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
}

// The host is killed before its folder is removed; owner permissions are added back so remove_all
// can enter folders a test may have locked, and errors are ignored.
HostProcess::~HostProcess() {
  kill();
  std::error_code ignored;
  fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(home_, ignored);
}

fs::path HostProcess::data_folder() const { return home_ / "data" / "app.quenlark.desktop"; }

// Takes effect at the next spawn, where these pairs follow the XDG overrides.
void HostProcess::set_env(std::string name, std::string value) {
  env_.emplace_back(std::move(name), std::move(value));
}

::testing::AssertionResult HostProcess::spawn() {
  if (running()) return ::testing::AssertionFailure() << "host is already running";
  if (binary_.empty()) {
    return ::testing::AssertionFailure() << "no host binary: define QUENLARK_SERVER_BIN";
  }
  // Headers is reused here as a list of name and value pairs.
  Headers overrides = {{"HOME", home_.string()},
                       {"XDG_DATA_HOME", (home_ / "data").string()},
                       {"XDG_CONFIG_HOME", (home_ / "config").string()},
                       {"XDG_CACHE_HOME", (home_ / "cache").string()},
                       {"XDG_RUNTIME_DIR", (home_ / "runtime").string()}};
  overrides.insert(overrides.end(), env_.begin(), env_.end());
  std::vector<std::string> env;
  // Inherited entries whose name is overridden are dropped so each overridden name appears only
  // once.
  for (char** e = environ; *e; ++e) {
    std::string_view entry = *e;
    auto name = entry.substr(0, entry.find('='));
    bool replaced = std::any_of(overrides.begin(), overrides.end(),
                                [&](const auto& o) { return o.first == name; });
    if (!replaced) env.emplace_back(entry);
  }
  for (const auto& [name, value] : overrides) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  // envp points into the strings of env, which must outlive the posix_spawn call.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string stderr_path = (home_ / "host-stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The host reads stdin from /dev/null and appends to the stderr file, so text from earlier runs
  // stays and start measures only what comes after it; stdout is inherited.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0600);
  std::string argv0 = binary_;
  char* argv[] = {argv0.data(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns the error number instead of setting errno, which is why rc goes to
  // strerror.
  int rc = ::posix_spawn(&pid, binary_.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return ::testing::AssertionFailure()
           << "could not start " << binary_ << ": " << std::strerror(rc);
  }
  pid_ = pid;
  // Clears the status of any earlier run so exit_code and term_signal describe only this one.
  wait_status_.reset();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult HostProcess::start(std::chrono::milliseconds timeout) {
  // Under Wine a killed host's port is released a moment after the process has been reaped.
  const auto released_by = Clock::now() + (host_is_windows() ? 2s : 0s);
  while (port_accepts() && Clock::now() < released_by) std::this_thread::sleep_for(5ms);
  // Still accepting after the grace period means something other than this host holds the port.
  if (port_accepts()) {
    return ::testing::AssertionFailure()
           << "port 47831 already accepts before the host started (another host running? run "
              "tests inside `unshare -n`)";
  }
  // The length before spawning, so only this start's stderr is examined for a retry.
  const std::size_t earlier_stderr = stderr_text().size();
  if (auto spawned = spawn(); !spawned) return spawned;
  auto deadline = Clock::now() + timeout;
  // Up to three respawns for the Wine start failures below.
  int wine_retries = 3;
  while (Clock::now() < deadline) {
    if (!running()) {
      // Now and then a Windows host started under Wine just after another was killed ends at once,
      // having printed nothing or found the port still held. Our host always says why it stops,
      // so only those two are tried again; the note keeps them visible in the log.
      const std::string err = stderr_text().substr(earlier_stderr);
      if (host_is_windows() && wine_retries-- > 0 && exit_code() == 1 &&
          (err.empty() || err.find("(os error 10048)") != std::string::npos)) {
        std::cerr << "note: the Windows host ended at start (exit code 1, "
                  << (err.empty() ? "nothing printed" : "port still held") << "); starting again\n";
        std::error_code ignored;
        // Cuts the file back to its length before this start, so the retry's output is judged on
        // its own.
        std::filesystem::resize_file(home_ / "host-stderr.txt", earlier_stderr, ignored);
        std::this_thread::sleep_for(200ms);
        if (auto spawned = spawn(); !spawned) return spawned;
        continue;
      }
      return ::testing::AssertionFailure()
             << "host exited before listening (exit code "
             << (exit_code() ? std::to_string(*exit_code()) : "-") << ", signal "
             << (term_signal() ? std::to_string(*term_signal()) : "-") << "); stderr:\n"
             << stderr_text();
    }
    // Success is judged only by the port accepting a connection.
    if (port_accepts()) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(5ms);
  }
  // stderr is read before kill so the message holds everything the host wrote.
  std::string err = stderr_text();
  kill();
  return ::testing::AssertionFailure()
         << "host did not accept on 127.0.0.1:47831 within " << timeout.count() << " ms; stderr:\n"
         << err;
}

// Returns true once there is no child left to wait for: none was started, it has just been
// collected, or waitpid failed, which stores status 0 and so reads as exit code 0. A non-blocking
// call on a live child gets 0 back and returns false. EINTR is retried.
bool HostProcess::reap(bool block) {
  if (pid_ < 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_ || r < 0) {
    wait_status_ = r == pid_ ? status : 0;
    pid_ = -1;
    return true;
  }
  return false;
}

// Calling running also collects the exit status of a host that has ended.
bool HostProcess::running() { return pid_ >= 0 && !reap(false); }

// Polls every 5 ms; false means the host was still running at the deadline.
bool HostProcess::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  while (running()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The blocking reap right after SIGKILL leaves no zombie and records signal 9 for term_signal.
void HostProcess::kill() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  reap(true);
}

::testing::AssertionResult HostProcess::restart(std::chrono::milliseconds timeout) {
  // start refuses to run while the port still accepts, so the old host's port gets up to five
  // seconds to close.
  kill();
  auto deadline = Clock::now() + 5s;
  while (port_accepts() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return start(timeout);
}

std::optional<int> HostProcess::exit_code() const {
  if (wait_status_ && WIFEXITED(*wait_status_)) return WEXITSTATUS(*wait_status_);
  return std::nullopt;
}

std::optional<int> HostProcess::term_signal() const {
  if (wait_status_ && WIFSIGNALED(*wait_status_)) return WTERMSIG(*wait_status_);
  return std::nullopt;
}

std::string HostProcess::stderr_text() const {
  return read_file(home_ / "host-stderr.txt").value_or("");
}

// Reads the VmRSS line of /proc/<pid>/status, which the kernel gives in kB; strtol skips the
// padding, so "VmRSS:\t  12345 kB" gives 12345. It returns 0 when no host is running or the line
// is missing.
long HostProcess::resident_kib() const {
  if (pid_ < 0) return 0;
  auto status = read_file("/proc/" + std::to_string(pid_) + "/status");
  if (!status) return 0;
  auto at = status->find("VmRSS:");
  if (at == std::string::npos) return 0;
  return std::strtol(status->c_str() + at + 6, nullptr, 10);
}

// A single connect attempt of up to 200 ms; the connection is closed at once.
bool port_accepts() {
  std::string error;
  int fd = connect_loopback(200ms, 0, &error);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// ---- HttpResponse ----

const std::string* HttpResponse::header(std::string_view name) const {
  // Returns the first match ignoring case; the pointer stays valid only while headers is
  // unchanged.
  for (const auto& h : headers) {
    if (boost::beast::iequals(h.first, name)) return &h.second;
  }
  return nullptr;
}

std::size_t HttpResponse::header_count(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(), [&](const auto& h) {
    return boost::beast::iequals(h.first, name);
  }));
}

// Status 0 means no status line was parsed, so only the error is shown; the body is cut to its
// first 300 bytes.
std::string describe(const HttpResponse& r) {
  std::ostringstream s;
  if (r.status == 0) {
    s << "no answer (" << r.error << ")";
    return s.str();
  }
  s << r.version << " " << r.status << " " << r.reason << "\n";
  for (const auto& [n, v] : r.headers) s << n << ": " << v << "\n";
  s << "body (" << r.body.size() << " bytes): " << r.body.substr(0, 300);
  if (!r.error.empty()) s << "\nerror: " << r.error;
  return s.str();
}

// ---- HttpConnection ----

HttpConnection::~HttpConnection() { close(); }

// The moved-from object is left with fd -1, so its destructor closes nothing.
HttpConnection::HttpConnection(HttpConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {}

HttpConnection& HttpConnection::operator=(HttpConnection&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
  }
  return *this;
}

::testing::AssertionResult HttpConnection::connect(std::chrono::milliseconds timeout,
                                                   int receive_buffer) {
  // Any earlier socket and its buffered bytes are dropped; TCP_NODELAY sends small writes without
  // waiting to batch them.
  close();
  std::string error;
  fd_ = connect_loopback(timeout, receive_buffer, &error);
  if (fd_ < 0) return ::testing::AssertionFailure() << "cannot reach 127.0.0.1:47831: " << error;
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return ::testing::AssertionSuccess();
}

void HttpConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

// A half-close: the host sees the end of what was sent while replies can still be read.
void HttpConnection::shutdown_send() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// Loops over partial sends within one deadline for the whole buffer; MSG_NOSIGNAL turns a closed
// peer into an EPIPE error instead of a SIGPIPE that would end the test process.
bool HttpConnection::send_raw(std::string_view bytes, std::chrono::milliseconds timeout) {
  if (fd_ < 0) return false;
  auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
  return true;
}

// Returns after one successful recv of up to 64 KiB, so callers loop until their delimiter is
// buffered. It fails with a message on end of stream, on a recv error, or when nothing arrives
// before the deadline.
bool HttpConnection::fill(Clock::time_point deadline, std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "connection closed";
    return false;
  }
  for (;;) {
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) {
      if (error) *error = "connection closed by host";
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      if (error) *error = std::string("recv: ") + std::strerror(errno);
      return false;
    }
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, remaining_ms(deadline));
    if (r <= 0) {
      if (error) *error = "timed out waiting for data";
      return false;
    }
  }
}

// No Connection: close is added, so the connection can carry further requests.
bool HttpConnection::send_request(std::string_view method, std::string_view target,
                                  const Headers& headers, std::string_view body,
                                  const RequestOptions& options) {
  return send_raw(serialize_request(method, target, headers, body, options, false),
                  options.timeout);
}

// Connects with default arguments on first use.
HttpResponse HttpConnection::request(std::string_view method, std::string_view target,
                                     const Headers& headers, std::string_view body,
                                     const RequestOptions& options) {
  if (fd_ < 0) {
    if (auto c = connect(); !c) {
      HttpResponse r;
      r.error = c.message();
      return r;
    }
  }
  if (!send_request(method, target, headers, body, options)) {
    // The host may already have answered (for example a refusal before the whole body was sent).
    HttpResponse r = read_response(options.head || method == "HEAD", options.timeout);
    if (r.status == 0) r.error = "send failed; " + r.error;
    return r;
  }
  return read_response(options.head || method == "HEAD", options.timeout);
}

HttpResponse HttpConnection::read_response(bool head, std::chrono::milliseconds timeout) {
  HttpResponse r;
  auto deadline = Clock::now() + timeout;
  std::size_t end;
  // Informational answers (100 Continue) are skipped.
  for (;;) {
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(deadline, &r.error)) return r;
    }
    std::string_view head_text(buffer_.data(), end);
    // In "HTTP/1.1 100 Continue" index 9 holds the first status digit, and 12 characters ensure
    // three digits are present; every 1xx head is dropped and the next one awaited.
    if (head_text.size() >= 12 && head_text.substr(9, 1) == "1") {
      buffer_.erase(0, end + 4);
      continue;
    }
    break;
  }
  std::string head_text = buffer_.substr(0, end);
  buffer_.erase(0, end + 4);
  std::istringstream lines(head_text);
  std::string line;
  std::getline(lines, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  {
    // "HTTP/1.1 404 Not Found" splits at its first two spaces into version "HTTP/1.1", status 404
    // and reason "Not Found".
    auto sp1 = line.find(' ');
    auto sp2 = line.find(' ', sp1 + 1);
    r.version = line.substr(0, sp1);
    r.status = std::atoi(line.substr(sp1 + 1, sp2 - sp1 - 1).c_str());
    r.reason = sp2 == std::string::npos ? "" : line.substr(sp2 + 1);
  }
  // Lines without a colon are skipped, values are trimmed of spaces and tabs at both ends, and
  // repeated headers are all kept in order, which header_count relies on.
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    auto first = value.find_first_not_of(" \t");
    auto last = value.find_last_not_of(" \t");
    value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    r.headers.emplace_back(line.substr(0, colon), value);
  }
  // HEAD answers, 204, 304 and 1xx carry no body, so nothing further is read.
  bool no_body = head || r.status == 204 || r.status == 304 || (r.status >= 100 && r.status < 200);
  if (no_body) return r;
  const std::string* te = r.header("transfer-encoding");
  const std::string* cl = r.header("content-length");
  // Each chunk is a hex size line, the data and a CRLF: "1a\r\n" announces 26 bytes, and the loop
  // waits until 4 + 26 + 2 bytes are buffered. The zero-size chunk ends the body.
  if (te && te->find("chunked") != std::string::npos) {
    for (;;) {
      std::size_t line_end;
      while ((line_end = buffer_.find("\r\n")) == std::string::npos) {
        if (!fill(deadline, &r.error)) return r;
      }
      std::size_t size = std::strtoul(buffer_.substr(0, line_end).c_str(), nullptr, 16);
      while (buffer_.size() < line_end + 2 + size + 2) {
        if (!fill(deadline, &r.error)) return r;
      }
      r.body.append(buffer_, line_end + 2, size);
      buffer_.erase(0, line_end + 2 + size + 2);
      if (size == 0) break;  // no trailers expected
    }
  } else if (cl) {
    // On a short read the partial body is returned with an error marked "body cut short".
    std::size_t size = std::strtoull(cl->c_str(), nullptr, 10);
    while (buffer_.size() < size) {
      if (!fill(deadline, &r.error)) {
        r.error = "body cut short: " + r.error;
        r.body = buffer_;
        buffer_.clear();
        return r;
      }
    }
    r.body = buffer_.substr(0, size);
    buffer_.erase(0, size);
  } else {
    std::string ignored;
    while (fill(deadline, &ignored)) {
    }
    r.body = std::move(buffer_);
    buffer_.clear();
  }
  return r;
}

// Includes bytes already buffered before the call.
std::string HttpConnection::read_until_close(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::string ignored;
  while (fill(deadline, &ignored)) {
  }
  std::string all = std::move(buffer_);
  buffer_.clear();
  return all;
}

// Discards data while reading; true when reading ends for any reason but a timeout, such as end of
// stream or a reset.
bool HttpConnection::closed_by_peer(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::string error;
  for (;;) {
    buffer_.clear();
    if (!fill(deadline, &error)) return error.find("timed out") == std::string::npos;
  }
}

// A fresh connection for each call, sent with Connection: close; if sending fails the response is
// still read, as in request.
HttpResponse http_request(std::string_view method, std::string_view target, const Headers& headers,
                          std::string_view body, const RequestOptions& options) {
  HttpConnection c;
  if (auto ok = c.connect(); !ok) {
    HttpResponse r;
    r.error = ok.message();
    return r;
  }
  if (!c.send_raw(serialize_request(method, target, headers, body, options, true),
                  options.timeout)) {
    HttpResponse r = c.read_response(options.head || method == "HEAD", options.timeout);
    if (r.status == 0) r.error = "send failed; " + r.error;
    return r;
  }
  return c.read_response(options.head || method == "HEAD", options.timeout);
}

// Returns an empty string if it cannot connect; the send result is ignored so whatever the host
// answered is still collected.
std::string raw_exchange(std::string_view bytes, std::chrono::milliseconds timeout) {
  HttpConnection c;
  if (!c.connect()) return {};
  c.send_raw(bytes, timeout);
  return c.read_until_close(timeout);
}

// ---- EventStream ----

::testing::AssertionResult EventStream::open(const Headers& headers, int receive_buffer,
                                             std::chrono::milliseconds timeout) {
  if (auto c = connection_.connect(timeout, receive_buffer); !c) return c;
  Headers all = headers;
  if (!has_header(all, "accept")) all.emplace_back("Accept", "text/event-stream");
  // Uses default RequestOptions, so the connection stays open for the stream.
  if (!connection_.send_request("GET", "/api/events", all)) {
    return ::testing::AssertionFailure() << "could not send GET /api/events";
  }
  // Read the head only: the body never ends.
  auto deadline = Clock::now() + timeout;
  std::string& buf = connection_.buffer();
  std::size_t end;
  while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
    std::string err;
    if (!connection_.fill(deadline, &err)) {
      return ::testing::AssertionFailure() << "no event-stream head: " << err;
    }
  }
  // Parse the head through a copy so body bytes stay buffered.
  std::string rest = buf.substr(end + 4);
  HttpConnection parser;
  parser.buffer() = buf.substr(0, end + 4);
  buf = std::move(rest);
  // The parser holds the whole head and is told not to read a body, so its closed socket and the 1
  // ms timeout are never used.
  head_ = parser.read_response(true, 1ms);
  const std::string* te = head_.header("transfer-encoding");
  chunked_ = te && te->find("chunked") != std::string::npos;
  if (head_.status != 200) {
    return ::testing::AssertionFailure() << "GET /api/events answered " << describe(head_);
  }
  return ::testing::AssertionSuccess();
}

// Without chunking, buffered bytes are moved to decoded_ as they are, reading only when the buffer
// is empty. With chunking each call moves exactly one complete chunk, and a zero-size chunk means
// the stream has ended.
bool EventStream::decode_more(Clock::time_point deadline) {
  std::string& buf = connection_.buffer();
  if (!chunked_) {
    if (buf.empty() && !connection_.fill(deadline, &error_)) return false;
    decoded_ += buf;
    buf.clear();
    return true;
  }
  for (;;) {
    std::size_t line_end = buf.find("\r\n");
    if (line_end != std::string::npos) {
      std::size_t size = std::strtoul(buf.substr(0, line_end).c_str(), nullptr, 16);
      if (size == 0) {
        error_ = "event stream ended (last chunk)";
        return false;
      }
      if (buf.size() >= line_end + 2 + size + 2) {
        decoded_.append(buf, line_end + 2, size);
        buf.erase(0, line_end + 2 + size + 2);
        return true;
      }
    }
    if (!connection_.fill(deadline, &error_)) return false;
  }
}

// Events end at a blank line written as "\n\n"; the returned text includes that terminator.
std::optional<std::string> EventStream::next_raw_event(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  std::size_t end;
  while ((end = decoded_.find("\n\n")) == std::string::npos) {
    if (!decode_more(deadline)) return std::nullopt;
  }
  std::string event = decoded_.substr(0, end + 2);
  decoded_.erase(0, end + 2);
  return event;
}

// data: lines are joined with '\n' after dropping one leading space, so "data: a\ndata: b\n\n"
// gives "a\nb". The remaining time is recomputed on each pass, so skipped events do not extend the
// total wait.
std::optional<std::string> EventStream::next_event(std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    auto raw = next_raw_event(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(Clock::duration::zero(), deadline - Clock::now())));
    if (!raw) return std::nullopt;
    std::string data;
    bool any = false;
    std::istringstream lines(*raw);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("data:", 0) == 0) {
        std::string value = line.substr(5);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (any) data += '\n';
        data += value;
        any = true;
      }
    }
    if (any) return data;  // comment-only events (keep-alives) are skipped
  }
}

}  // namespace quenlark::test
