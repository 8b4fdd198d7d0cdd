// The only translation unit that includes the HTTP library: connections, requests and answers on
// the wire. Everything behind it works on the plain records of http_types.hpp.
#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <iostream>
#include <limits>

#include "local_server/json_body.hpp"
#include "local_server/request_guard.hpp"
#include "local_server/routes.hpp"
#include "local_server/server_runtime.hpp"
#include "platform/listener.hpp"

namespace quenlark {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using boost::system::error_code;
using namespace std::chrono_literals;

constexpr auto nothrow = net::as_tuple(net::use_awaitable);
using Parser = http::request_parser<http::buffer_body>;

// How long and how much a refused request's remaining body is drained before the connection is
// closed, so that the client reads the refusal instead of a reset.
constexpr auto drain_time = 5s;
constexpr std::size_t drain_bytes = 64u << 20;

bool iequals(std::string_view a, std::string_view b) { return beast::iequals(a, b); }

HttpRequest to_request(const Parser::value_type& message) {
  HttpRequest request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  request.version = message.version();
  for (const auto& field : message) {
    request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
  }
  return request;
}

std::string reason_of(unsigned status) {
  auto reason = http::obsolete_reason(http::int_to_status(status));
  return reason.empty() ? "Unknown" : std::string(reason);
}

// The head of an answer. `length` is false for a streamed body.
std::string serialize_head(const HttpResponse& response, unsigned version, bool keep_alive,
                           bool stream) {
  std::string head = version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
  head += std::to_string(response.status) + " " + reason_of(response.status) + "\r\n";
  for (const auto& h : response.headers) head += h.name + ": " + h.value + "\r\n";
  if (stream) {
    if (version != 10) head += "transfer-encoding: chunked\r\n";
  } else if (response.status >= 200 && response.status != 204 && response.status != 304) {
    head += "content-length: " + std::to_string(response.body.size()) + "\r\n";
  }
  if (!keep_alive) {
    head += "connection: close\r\n";
  } else if (version == 10) {
    head += "connection: keep-alive\r\n";
  }
  head += "\r\n";
  return head;
}

// Coroutines here take named values only: g++ 12 may destroy a temporary twice when it appears in
// a co_await expression.
net::awaitable<bool> write_all(tcp::socket& socket, const std::string& bytes) {
  auto [ec, n] = co_await net::async_write(socket, net::buffer(bytes), nothrow);
  co_return !ec;
}

// Head and body in one gathered write, the body sent from where it lies.
net::awaitable<bool> write_answer(tcp::socket& socket, const std::string& head,
                                  std::string_view body) {
  std::array<net::const_buffer, 2> buffers{net::buffer(head), net::buffer(body)};
  auto [ec, n] = co_await net::async_write(socket, buffers, nothrow);
  co_return !ec;
}

// Half-closes, then reads what the client still sends (bounded in time and size), then closes.
net::awaitable<void> close_after_drain(tcp::socket& socket) {
  error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  net::steady_timer timer(socket.get_executor());
  timer.expires_after(drain_time);
  auto alive = std::make_shared<bool>(true);
  timer.async_wait([&socket, alive](error_code ec) {
    error_code ignored_too;
    if (!ec && *alive) socket.cancel(ignored_too);
  });
  std::size_t total = 0;
  char sink[16384];
  while (total < drain_bytes) {
    auto [ec, n] = co_await socket.async_read_some(net::buffer(sink), nothrow);
    if (ec) break;
    total += n;
  }
  *alive = false;
  timer.cancel();
  socket.close(ignored);
}

net::awaitable<void> answer_before_body(tcp::socket& socket, const Parser& parser,
                                        const HttpResponse& response, unsigned version,
                                        bool keep_alive, bool head_only) {
  // An answer sent before the body was read: the connection cannot carry another request.
  bool keep = keep_alive && parser.is_done();
  std::string head = serialize_head(response, version, keep, false);
  std::string_view body = head_only ? std::string_view() : std::string_view(response.body);
  if (!co_await write_answer(socket, head, body)) co_return;
  if (!keep) co_await close_after_drain(socket);
}

enum class BodyRead { done, too_large, failed };

struct BodyOutcome {
  BodyRead result = BodyRead::done;
  error_code error;
};

// Reads the rest of the body; into `out` when given (at most `limit` bytes), else discarded.
net::awaitable<BodyOutcome> read_body(tcp::socket& socket, beast::flat_buffer& buffer,
                                      Parser& parser, std::string* out, std::size_t limit) {
  char chunk[65536];
  while (!parser.is_done()) {
    parser.get().body().data = chunk;
    parser.get().body().size = sizeof chunk;
    auto [ec, n] = co_await http::async_read(socket, buffer, parser, nothrow);
    if (ec == http::error::need_buffer) ec = {};
    if (ec) co_return BodyOutcome{BodyRead::failed, ec};
    std::size_t got = sizeof chunk - parser.get().body().size;
    if (out) {
      if (out->size() + got > limit) co_return BodyOutcome{BodyRead::too_large, {}};
      out->append(chunk, got);
    }
  }
  co_return BodyOutcome{};
}

// Shared between a streaming connection and the read kept pending on it.
struct StreamLink {
  explicit StreamLink(tcp::socket& s) : socket(s), wake(s.get_executor()) {}
  tcp::socket& socket;
  net::steady_timer wake;
  bool connection_alive = true;  // false once the connection's coroutine is done
  bool peer_gone = false;
  char sink[4096];
};

// Keeps a read pending on a streaming connection, so that a client that goes away is noticed (and
// its stream dropped) at once instead of at the next event.
void watch_peer(const std::shared_ptr<StreamLink>& link) {
  link->socket.async_read_some(net::buffer(link->sink), [link](error_code ec, std::size_t) {
    if (!link->connection_alive) return;
    if (!ec) {
      watch_peer(link);  // whatever the client sends on a stream is ignored
      return;
    }
    link->peer_gone = true;
    error_code ignored;
    link->socket.cancel(ignored);  // ends a write that waits on a stalled peer
    link->wake.cancel();
  });
}

net::awaitable<void> write_stream(const std::shared_ptr<StreamLink>& link, StreamBody& stream,
                                  bool chunked) {
  std::weak_ptr<StreamLink> weak = link;
  while (!link->peer_gone) {
    if (auto piece = stream.next()) {
      // The parts stay where they are (a document shared by every stream); the chunk's framing
      // is gathered around them.
      std::vector<net::const_buffer> buffers;
      std::size_t size = 0;
      for (const Body& part : *piece) size += part.size();
      char size_line[20];
      int len = std::snprintf(size_line, sizeof size_line, "%zx\r\n", size);
      if (chunked) buffers.push_back(net::buffer(size_line, static_cast<std::size_t>(len)));
      for (const Body& part : *piece) buffers.push_back(net::buffer(part.data(), part.size()));
      if (chunked) buffers.push_back(net::buffer("\r\n", 2));
      auto [ec, n] = co_await net::async_write(link->socket, buffers, nothrow);
      if (ec) co_return;
      continue;
    }
    if (stream.finished()) {
      if (chunked) {
        std::string last = "0\r\n\r\n";
        co_await write_all(link->socket, last);
      }
      co_return;
    }
    link->wake.expires_at(net::steady_timer::time_point::max());
    stream.on_ready([weak] {
      if (auto l = weak.lock()) l->wake.cancel();
    });
    co_await link->wake.async_wait(nothrow);
  }
}

net::awaitable<void> serve_stream(tcp::socket& socket, StreamBody& stream, bool chunked) {
  auto link = std::make_shared<StreamLink>(socket);
  watch_peer(link);
  co_await write_stream(link, stream, chunked);
  link->connection_alive = false;
  error_code ignored;
  link->wake.cancel();
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

net::awaitable<void> serve_connection(tcp::socket socket, LocalServerState shared) {
  error_code ignored;
  platform::make_non_inheritable({static_cast<std::intptr_t>(socket.native_handle())});
  socket.set_option(tcp::no_delay(true), ignored);
  beast::flat_buffer buffer;
  for (;;) {
    Parser parser;
    parser.header_limit(16 * 1024);
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    auto [read_error, n] = co_await http::async_read_header(socket, buffer, parser, nothrow);
    if (read_error) {
      if (read_error.category() == http::make_error_code(http::error::end_of_stream).category() &&
          read_error != http::error::end_of_stream && read_error != http::error::partial_message) {
        unsigned status = read_error == http::error::header_limit ? 431 : 400;
        std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason_of(status) +
                             "\r\ncontent-length: 0\r\nconnection: close\r\n\r\n";
        if (co_await write_all(socket, answer)) co_await close_after_drain(socket);
      }
      co_return;
    }
    HttpRequest request = to_request(parser.get());
    bool keep_alive = parser.get().keep_alive();
    bool head_only = request.method == "HEAD";
    const std::string* expect = request.header("expect");
    bool wants_continue = expect && iequals(*expect, "100-continue") && request.version >= 11;

    if (!guard_allows(request)) {
      HttpResponse refused;
      refused.status = 403;
      co_await answer_before_body(socket, parser, refused, request.version, keep_alive, head_only);
      if (!keep_alive || !parser.is_done()) co_return;
      continue;
    }

    RouteMatch match = match_route(request.method, request.path());
    if (match.reads_json_body()) {
      HttpResponse refusal;
      bool refused = false;
      auto length = parser.content_length();
      if (!has_json_content_type(request)) {
        refusal = handle_request(request, shared);  // the reader's 415, through the guard
        refused = true;
      } else if (length && *length > json_body_limit) {
        refusal = body_too_large();
        add_guard_headers(refusal);
        refused = true;
      }
      if (refused) {
        co_await answer_before_body(socket, parser, refusal, request.version, keep_alive,
                                    head_only);
        if (!keep_alive || !parser.is_done()) co_return;
        continue;
      }
    }
    if (!parser.is_done()) {
      if (wants_continue) {
        std::string go_on = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!co_await write_all(socket, go_on)) co_return;
      }
      std::string* into = match.reads_json_body() ? &request.body : nullptr;
      BodyOutcome body = co_await read_body(socket, buffer, parser, into, json_body_limit);
      if (body.result != BodyRead::done) {
        HttpResponse refusal = body.result == BodyRead::too_large
                                   ? body_too_large()
                                   : unreadable_body(body.error.message());
        add_guard_headers(refusal);
        co_await answer_before_body(socket, parser, refusal, request.version, keep_alive,
                                    head_only);
        co_return;
      }
    }

    HttpResponse response = handle_request(request, shared);
    request.body.clear();
    request.body.shrink_to_fit();
    if (response.stream) {
      bool chunked = request.version != 10;
      // An HTTP/1.0 stream ends with the connection, so it cannot be announced as kept alive.
      bool keep = keep_alive && (chunked || head_only);
      std::string head = serialize_head(response, request.version, keep, true);
      if (!co_await write_all(socket, head)) co_return;
      if (head_only) {
        response.stream.reset();  // the subscription ends with the answer
        if (!keep_alive) co_return;
        continue;
      }
      co_await serve_stream(socket, *response.stream, chunked);
      co_return;
    }

    std::string head = serialize_head(response, request.version, keep_alive, false);
    std::string_view body = head_only ? std::string_view() : std::string_view(response.body);
    bool written = co_await write_answer(socket, head, body);
    response.body = Body();
    if (!written) co_return;
    if (!keep_alive) {
      co_await close_after_drain(socket);
      co_return;
    }
  }
}

bool skipped_at_once(const error_code& ec) {
  return ec == net::error::connection_aborted || ec == net::error::connection_reset ||
         ec == net::error::connection_refused;
}

net::awaitable<void> serve_local_api(tcp::acceptor acceptor, LocalServerState state) {
  auto executor = co_await net::this_coro::executor;
  net::steady_timer pause(executor);
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(nothrow);
    if (ec) {
      if (skipped_at_once(ec)) continue;
      // Out of descriptors or memory: give the system a moment instead of spinning.
      pause.expires_after(1s);
      co_await pause.async_wait(nothrow);
      continue;
    }
    // A failure inside one connection ends that connection only.
    net::co_spawn(executor, serve_connection(std::move(socket), state), [](std::exception_ptr) {});
  }
}

void thread_failure(std::string_view what, std::string_view error) {
  std::cerr << server_thread_name << ": " << what << ": " << error << std::endl;
}

}  // namespace

void run_local_server(ServerPayload payload) {
  std::unique_ptr<net::io_context> io;
  try {
    io = std::make_unique<net::io_context>(1);
  } catch (const std::exception& e) {
    platform::close_socket(payload.listener);
    thread_failure("create local server runtime", e.what());
    return;
  }
  tcp::acceptor acceptor(*io);
  error_code ec;
  acceptor.assign(tcp::v4(),
                  static_cast<tcp::acceptor::native_handle_type>(payload.listener.native), ec);
  if (ec) {
    platform::close_socket(payload.listener);
    thread_failure("use local server socket", ec.message());
    return;
  }
  std::exception_ptr failure;
  net::co_spawn(*io, serve_local_api(std::move(acceptor), std::move(payload.state)),
                [&](std::exception_ptr e) { failure = e; });
  try {
    io->run();
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    thread_failure("run local server", e.what());
  }
}

}  // namespace quenlark
