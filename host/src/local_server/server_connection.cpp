// The only translation unit that includes the HTTP library: connections, requests and answers on
// the wire. Everything behind it works on the plain records of http_types.hpp.
#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "local_server/copy_routes.hpp"
#include "local_server/json_body.hpp"
#include "local_server/request_guard.hpp"
#include "local_server/routes.hpp"
#include "local_server/server_runtime.hpp"
#include "platform/listener.hpp"
#include "platform/memory.hpp"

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

// Every connection but an event stream gets bounded time, so that slow or silent peers cannot hold
// descriptors for good: a request's head and body must arrive within request_time_limit, an answer
// must be taken within answer_time_limit, and a kept-alive connection waits for its next request
// at most idle_time_limit. Event streams have no limit: OBS keeps them open for hours.
constexpr auto request_time_limit = 30s;
constexpr auto idle_time_limit = 30s;
constexpr auto answer_time_limit = 60s;
// How long and how much a refused request's remaining body is drained before the connection is
// closed, so that the client reads the refusal instead of a reset.
constexpr auto drain_time = 5s;
constexpr std::size_t drain_bytes = 64u << 20;
constexpr std::size_t request_head_limit = 16 * 1024;
// The most a connection keeps of what it has read and not yet taken: a request's head, and in a
// chunked body the line of one chunk's size with its extensions, or the trailer. A peer that never
// ends one of these gets 400 once this is full, instead of the host buffering without end.
constexpr std::size_t read_buffer_limit = 64 * 1024;
// An event stream whose pending event took no byte for this long has a dead peer (the page's
// EventSource reconnects by itself; a live OBS source reads at once).
constexpr auto stream_stall_limit = 60s;
// What the system may hold of an event stream's unsent bytes. Left to itself it grows a socket's
// buffer to megabytes, and a client that stopped reading then takes every document into its
// buffers for several saves more: with a thousand such streams the host copies gigabytes into the
// system, seconds of its own time. A client that reads takes a large document in a few writes.
constexpr int stream_send_buffer = 128 * 1024;
// Freeing a block this large leaves pages that the allocator may keep from the system.
constexpr std::size_t large_release = 1u << 20;

// The streams that an accepted document woke, sent to a few at a time. Nothing is sent from
// inside the save: its own answer goes out first, and the scheduler runs every other
// connection's I/O between two turns, so no request waits on the fan-out to every stream, however
// many there are and whatever their sockets still take.
class FanOut {
 public:
  // A send gives how many bytes it handed to its socket.
  using Send = std::function<std::size_t()>;

  explicit FanOut(net::any_io_executor executor) : executor_(std::move(executor)) {}

  void add(Send send) {
    queued_.push_back(std::move(send));
    if (!turn_posted_) post_turn();
  }

 private:
  // A turn ends after this many streams or once it has handed over about one large document,
  // so that what waits between two turns waits a fraction of a millisecond.
  static constexpr std::size_t streams_per_turn = 16;
  static constexpr std::size_t bytes_per_turn = 256 * 1024;

  void post_turn() {
    net::post(executor_, [this] { turn(); });
    turn_posted_ = true;
  }

  void turn() {
    turn_posted_ = false;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < streams_per_turn && bytes < bytes_per_turn && !queued_.empty();
         ++i) {
      Send send = std::move(queued_.front());
      queued_.pop_front();
      bytes += send();
    }
    if (!queued_.empty()) post_turn();
  }

  net::any_io_executor executor_;
  std::deque<Send> queued_;
  bool turn_posted_ = false;
};

// What every connection shares.
struct Server {
  Server(LocalServerState shared, const net::any_io_executor& executor)
      : state(std::move(shared)), fan_out(executor) {}
  LocalServerState state;
  FanOut fan_out;
  // The clipboard program runs here, one at a time and in the order asked, so that a slow or
  // stuck program never holds up the server thread.
  net::thread_pool clipboard_worker{1};

  // Hands freed memory back to the system shortly after large blocks went; a burst of them (many
  // streams closing together) costs one pass.
  void return_memory_soon(const net::any_io_executor& executor) {
    if (memory_return_pending) return;
    memory_return_pending = true;
    if (!memory_return) memory_return.emplace(executor);
    memory_return->expires_after(200ms);
    memory_return->async_wait([this](error_code) {
      memory_return_pending = false;
      platform::return_free_memory();
    });
  }
  std::optional<net::steady_timer> memory_return;
  bool memory_return_pending = false;
};

// An answer's body handed to the serializer from where it lies, never copied.
struct SharedBody {
  using value_type = Body;
  static std::uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = net::const_buffer;
    template <bool isRequest, class Fields>
    writer(const http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}
    void init(error_code& ec) { ec = {}; }
    boost::optional<std::pair<const_buffers_type, bool>> get(error_code& ec) {
      ec = {};
      if (body_.empty()) return boost::none;
      return {{net::const_buffer(body_.data(), body_.size()), false}};
    }

   private:
    const value_type& body_;
  };
};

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

enum class Framing { length, chunked, until_close };

http::response_header<> head_of(const HttpResponse& response, unsigned version, bool keep_alive,
                                Framing framing) {
  http::response_header<> head;
  head.version(version == 10 ? 10 : 11);
  head.result(response.status);
  for (const auto& h : response.headers) head.insert(h.name, h.value);
  if (framing == Framing::chunked) {
    head.insert("transfer-encoding", "chunked");
  } else if (framing == Framing::length && response.status >= 200 && response.status != 204 &&
             response.status != 304) {
    head.insert("content-length", std::to_string(response.body.size()));
  }
  if (!keep_alive) {
    head.insert("connection", "close");
  } else if (version == 10) {
    head.insert("connection", "keep-alive");
  }
  return head;
}

// Coroutines here take named values only: g++ 12 may destroy a temporary twice when it appears in
// a co_await expression.

// Head and body in one gathered write; HEAD gets the same head without the body.
net::awaitable<bool> write_answer(beast::tcp_stream& stream, const HttpResponse& response,
                                  unsigned version, bool keep_alive, bool head_only) {
  http::response<SharedBody> message{head_of(response, version, keep_alive, Framing::length),
                                     head_only ? Body() : response.body};
  stream.expires_after(answer_time_limit);
  auto [ec, n] = co_await http::async_write(stream, message, nothrow);
  co_return !ec;
}

// Half-closes, then reads what the client still sends (bounded in time and size), then closes.
net::awaitable<void> close_after_drain(beast::tcp_stream& stream) {
  error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  stream.expires_after(drain_time);
  std::size_t total = 0;
  char sink[16384];
  while (total < drain_bytes) {
    auto [ec, n] = co_await stream.async_read_some(net::buffer(sink), nothrow);
    if (ec) break;
    total += n;
  }
  stream.close();
}

// The HTTP layer's own answer to a request it cannot parse; the guard never saw it.
net::awaitable<void> refuse_unparsable(beast::tcp_stream& stream, const error_code& error) {
  auto status = error == http::error::header_limit ? http::status::request_header_fields_too_large
                                                   : http::status::bad_request;
  http::response<http::empty_body> answer{status, 11};
  answer.insert("content-length", "0");
  answer.insert("connection", "close");
  stream.expires_after(answer_time_limit);
  auto [ec, n] = co_await http::async_write(stream, answer, nothrow);
  if (!ec) co_await close_after_drain(stream);
}

bool is_parse_error(const error_code& ec) {
  // A peer that leaves (or never finishes) is no malformed request.
  return ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

bool wants_continue(const HttpRequest& request) {
  const std::string* expect = request.header("expect");
  return expect && beast::iequals(*expect, "100-continue") && request.version >= 11;
}

// Beast does not answer "Expect: 100-continue" by itself, and a client that asks waits for it
// before it sends the body.
net::awaitable<bool> send_continue(beast::tcp_stream& stream) {
  http::response<http::empty_body> go_on{http::status::continue_, 11};
  auto [ec, n] = co_await http::async_write(stream, go_on, nothrow);
  co_return !ec;
}

enum class BodyRead { done, too_large, failed };

struct BodyOutcome {
  BodyRead result = BodyRead::done;
  error_code error;
};

// The bytes that the parser left in the buffer when it asked for more of a chunked body are all
// framing: a chunk's size line (after the CR LF ending the data before it), or the last chunk with
// the trailer. The parser ends those lines only at a CR LF, so a line ending in a bare line feed
// would keep it waiting for the request's time limit. Looks at the bytes from `from` on.
bool framing_has_bare_line_feed(const beast::flat_buffer& buffer, std::size_t from) {
  const char* bytes = static_cast<const char*>(buffer.data().data());
  for (std::size_t i = from; i < buffer.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return true;
  }
  return false;
}

// Reads the rest of the body straight into `out` when given, else discards it. The parser holds
// `out` to `limit` bytes; a body past it is refused as it arrives, before the rest is read.
net::awaitable<BodyOutcome> read_body(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                      Parser& parser, std::string* out, std::size_t limit) {
  char sink[16384];
  std::size_t used = 0;
  if (out) {
    parser.body_limit(limit);
    auto announced = parser.content_length();
    out->resize(announced && *announced <= limit ? static_cast<std::size_t>(*announced) : 0);
    // Each read takes what the buffer has room for: a 1 MB body read 4 KB at a time would cost
    // a few hundred system calls and trips through the scheduler. Given back once the body is in.
    buffer.reserve(buffer.max_size());
  }
  parser.eager(true);
  std::size_t framing_checked = 0;  // buffered framing bytes already looked at
  while (!parser.is_done()) {
    if (buffer.size() > 0) {
      if (out && used == out->size()) {
        // A body without a length grows until it ends; one byte past the limit leaves the read
        // room while the parser decides on the next chunk.
        out->resize(std::min(limit + 1, std::max<std::size_t>(2 * used, 65536)));
      }
      char* into = out ? out->data() + used : sink;
      std::size_t room = out ? out->size() - used : sizeof sink;
      parser.get().body().data = into;
      parser.get().body().size = room;
      error_code ec;
      std::size_t taken = parser.put(buffer.data(), ec);
      buffer.consume(taken);
      if (out) used += room - parser.get().body().size;
      if (taken > 0) framing_checked = 0;
      if (ec == http::error::body_limit) co_return BodyOutcome{BodyRead::too_large, {}};
      if (!ec || ec == http::error::need_buffer) continue;
      if (ec != http::error::need_more) co_return BodyOutcome{BodyRead::failed, ec};
      if (parser.chunked() && framing_has_bare_line_feed(buffer, framing_checked)) {
        co_return BodyOutcome{BodyRead::failed, http::error::bad_line_ending};
      }
      framing_checked = buffer.size();
    }
    // The parser needs more than the buffer holds: a size line or trailer that never ends.
    if (buffer.size() >= buffer.max_size()) {
      co_return BodyOutcome{BodyRead::failed, http::error::buffer_overflow};
    }
    auto space = buffer.prepare(std::min<std::size_t>(65536, buffer.max_size() - buffer.size()));
    auto [ec, n] = co_await stream.async_read_some(space, nothrow);
    buffer.commit(n);
    if (ec == net::error::eof) {
      parser.put_eof(ec);  // a body cut short
      if (ec) co_return BodyOutcome{BodyRead::failed, ec};
    } else if (ec) {
      co_return BodyOutcome{BodyRead::failed, ec};
    }
  }
  if (out) {
    out->resize(used);
    buffer.shrink_to_fit();
  }
  co_return BodyOutcome{};
}

// Runs `work` on `pool` and resumes the calling coroutine on its own executor with the result.
template <typename Work>
net::awaitable<std::invoke_result_t<Work&>> off_thread(net::thread_pool& pool, Work work) {
  using Result = std::invoke_result_t<Work&>;
  auto initiation = [&pool](auto handler, Work job) {
    auto back = net::make_work_guard(net::get_associated_executor(handler));
    net::post(pool, [handler = std::move(handler), job = std::move(job),
                     back = std::move(back)]() mutable {
      auto home = back.get_executor();
      net::post(home, [handler = std::move(handler), result = job()]() mutable {
        std::move(handler)(std::move(result));
      });
    });
  };
  net::awaitable<Result> done = net::async_initiate<decltype(net::use_awaitable), void(Result)>(
      initiation, net::use_awaitable, std::move(work));
  co_return co_await std::move(done);
}

// The route's answer; the clipboard program of a copy route runs off the server thread meanwhile.
net::awaitable<HttpResponse> route_answer(const HttpRequest& request, const RouteMatch& match,
                                          Server& server) {
  RouteAnswer answer = run_route(request, match, server.state);
  if (auto* copy = std::get_if<ClipboardCopy>(&answer)) {
    auto work = [copy = std::move(*copy)] { return write_clipboard(copy); };
    HttpResponse copied = co_await off_thread(server.clipboard_worker, std::move(work));
    co_return copied;
  }
  co_return std::get<HttpResponse>(std::move(answer));
}

// One event stream's connection. A piece goes out in the stream's turn of the fan-out, with one
// non-blocking send, whenever the socket takes it whole: no wake of a coroutine and no timer per
// event. Only what the socket leaves over, and the end of the body, are left to the connection's
// coroutine, which can wait for the peer.
struct StreamLink : std::enable_shared_from_this<StreamLink> {
  StreamLink(beast::tcp_stream& s, StreamBody& b, bool c, FanOut& f)
      : stream(s), body(&b), chunked(c), fan_out(f), resume(s.get_executor()) {}
  beast::tcp_stream& stream;
  StreamBody* body;  // null once the connection is done with it
  bool chunked;
  FanOut& fan_out;
  net::steady_timer resume;      // cancelled to wake the coroutine
  bool connection_alive = true;  // false once the connection's coroutine is done
  bool peer_gone = false;
  bool failed = false;
  bool for_coroutine = false;  // a piece is partly sent, the body is finished, or a send failed
  bool piece_pending = false;
  std::vector<Body> piece;
  std::vector<net::const_buffer> framed;  // the piece with its chunk framing
  std::size_t framed_size = 0;
  std::size_t sent_of_piece = 0;
  std::size_t largest = 0;
  char chunk_size_line[24];
  char sink[4096];

  void frame() {
    std::size_t size = 0;
    for (const Body& part : piece) size += part.size();
    largest = std::max(largest, size);
    framed.clear();
    framed_size = size;
    if (chunked) {
      int n = std::snprintf(chunk_size_line, sizeof chunk_size_line, "%zx\r\n", size);
      framed.emplace_back(chunk_size_line, static_cast<std::size_t>(n));
      framed_size += static_cast<std::size_t>(n) + 2;
    }
    for (const Body& part : piece) framed.emplace_back(part.data(), part.size());
    if (chunked) framed.emplace_back("\r\n", 2);
  }

  void hand_to_coroutine() {
    for_coroutine = true;
    resume.cancel();
  }

  // Sends every piece that is ready now, then waits for the next one or hands over. Gives the
  // bytes that the socket took.
  std::size_t pump() {
    std::size_t sent = 0;
    try {
      while (body && !for_coroutine && !peer_gone) {
        if (!body->next(piece)) {
          if (body->finished()) {
            hand_to_coroutine();
          } else {
            // Called inside the save that accepted the next document: only queues.
            body->on_ready([this] {
              try {
                fan_out.add([link = shared_from_this()] { return link->pump(); });
              } catch (...) {
                pump();  // no memory to queue it: sent at once
              }
            });
          }
          return sent;
        }
        bool empty =
            std::all_of(piece.begin(), piece.end(), [](const Body& p) { return p.empty(); });
        if (empty) continue;  // an empty chunk would end the body
        frame();
        error_code ec;
        std::size_t n = stream.socket().write_some(framed, ec);
        if (ec == net::error::would_block || ec == net::error::try_again) ec = {}, n = 0;
        if (ec) {
          failed = true;
          hand_to_coroutine();
          return sent;
        }
        sent += n;
        if (n < framed_size) {
          piece_pending = true;
          sent_of_piece = n;
          hand_to_coroutine();
          return sent;
        }
      }
    } catch (...) {
      // Out of memory while framing a piece: this stream ends, the others go on.
      failed = true;
      hand_to_coroutine();
    }
    return sent;
  }
};

// However the stream ends (its end, a failed write, an exception), the channel stops calling into
// the connection and the read kept pending leaves the closed stream alone.
struct StreamEnd {
  StreamLink& link;
  void now() {
    link.connection_alive = false;
    if (link.body) link.body->on_ready(nullptr);
    link.body = nullptr;
  }
  ~StreamEnd() { now(); }
};

// Keeps a read pending on a streaming connection, so that a client that goes away is noticed (and
// its stream dropped) at once instead of at the next event.
void watch_peer(const std::shared_ptr<StreamLink>& link) {
  link->stream.async_read_some(net::buffer(link->sink), [link](error_code ec, std::size_t) {
    if (!link->connection_alive) return;
    if (!ec) {
      watch_peer(link);  // whatever the client sends on a stream is ignored
      return;
    }
    link->peer_gone = true;
    link->stream.cancel();  // ends a write that waits on a stalled peer
    link->resume.cancel();
  });
}

// Writes all of `buffers` but the first `already_sent` bytes, each call handing the socket as much
// as it takes (not 64 KB at a time: a large document sent to many streams would cost a system call
// and a trip through the scheduler for every 64 KB of every stream). A peer that takes nothing for
// stream_stall_limit is dead: the stream's timer closes the socket.
template <typename Buffers>
net::awaitable<bool> write_with_progress(beast::tcp_stream& stream, const Buffers& buffers,
                                         std::size_t already_sent = 0) {
  beast::buffers_suffix<Buffers> rest(buffers);
  rest.consume(already_sent);
  bool written = true;
  while (beast::buffer_bytes(rest) > 0) {
    stream.expires_after(stream_stall_limit);
    auto [ec, n] = co_await stream.async_write_some(rest, nothrow);
    if (ec) {
      written = false;
      break;
    }
    rest.consume(n);
  }
  // An idle stream waits without limit: OBS keeps it open for hours.
  stream.expires_never();
  co_return written;
}

net::awaitable<bool> write_stream_head(beast::tcp_stream& stream, const HttpResponse& response,
                                       unsigned version, bool keep_alive) {
  // An HTTP/1.0 body without a length ends with the connection.
  Framing framing = version == 10 ? Framing::until_close : Framing::chunked;
  http::response<http::empty_body> message{head_of(response, version, keep_alive, framing)};
  http::response_serializer<http::empty_body> serializer{message};
  stream.expires_after(answer_time_limit);
  auto [ec, n] = co_await http::async_write_header(stream, serializer, nothrow);
  co_return !ec;
}

// Gives the size of the largest piece sent, so that its memory can be handed back afterwards.
net::awaitable<std::size_t> serve_stream(beast::tcp_stream& stream, StreamBody& body, bool chunked,
                                         FanOut& fan_out) {
  stream.expires_never();
  auto link = std::make_shared<StreamLink>(stream, body, chunked, fan_out);
  StreamEnd end{*link};
  error_code ignored;
  // Sends made outside the coroutine must give back what the socket does not take.
  stream.socket().non_blocking(true, ignored);
  stream.socket().set_option(net::socket_base::send_buffer_size(stream_send_buffer), ignored);
  watch_peer(link);
  link->pump();
  while (!link->peer_gone && !link->failed) {
    if (!link->for_coroutine) {
      link->resume.expires_at(net::steady_timer::time_point::max());
      co_await link->resume.async_wait(nothrow);
      continue;
    }
    link->for_coroutine = false;
    if (link->piece_pending) {
      link->piece_pending = false;
      if (!co_await write_with_progress(stream, link->framed, link->sent_of_piece)) break;
      link->pump();
      continue;
    }
    // The body is finished.
    if (chunked) {
      auto last = http::make_chunk_last();
      co_await write_with_progress(stream, last);
    }
    break;
  }
  end.now();
  link->resume.cancel();
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream.close();
  co_return link->largest;
}

// Transfer-Encoding given but not ending in chunked: the body's end cannot be known, so whatever
// follows the head could be read as a request of its own.
bool body_length_unknown(const Parser& parser) {
  if (parser.chunked()) return false;
  for (const auto& field : parser.get()) {
    if (field.name() == http::field::transfer_encoding) return true;
  }
  return false;
}

// Idle between requests: waits for the first byte of the next one, unless it is here already.
net::awaitable<bool> wait_for_request(beast::tcp_stream& stream, beast::flat_buffer& buffer) {
  if (buffer.size() > 0) co_return true;
  stream.expires_after(idle_time_limit);
  auto space = buffer.prepare(4096);
  auto [ec, n] = co_await stream.async_read_some(space, nothrow);
  if (ec) co_return false;
  buffer.commit(n);
  co_return true;
}

// Reads a request's head. One that cannot be read as a request is answered here and ends the
// connection, as does a peer that leaves.
net::awaitable<bool> read_head(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                               Parser& parser) {
  stream.expires_after(request_time_limit);
  parser.header_limit(request_head_limit);
  // Bodies are bounded by their route: only a body the route reads is held, see read_body.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  auto [read_error, n] = co_await http::async_read_header(stream, buffer, parser, nothrow);
  if (read_error) {
    if (is_parse_error(read_error)) co_await refuse_unparsable(stream, read_error);
    co_return false;
  }
  if (body_length_unknown(parser)) {
    co_await refuse_unparsable(stream, http::error::bad_transfer_encoding);
    co_return false;
  }
  co_return true;
}

// Takes in what is left of the body as the route wants it: held in request.body for a route that
// reads JSON, else discarded. Gives the refusal of a body the route cannot take, if any; nothing
// when the client stopped taking the interim answer.
struct BodyStep {
  bool connection_lost = false;
  std::optional<HttpResponse> refusal;
};

net::awaitable<BodyStep> receive_body(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                      Parser& parser, HttpRequest& request,
                                      const RouteMatch& match) {
  auto announced = parser.content_length();
  std::optional<std::uint64_t> length;
  if (announced) length = *announced;
  BodyStep step;
  step.refusal = refuse_before_body(request, match, length);
  if (step.refusal || parser.is_done()) co_return step;
  if (wants_continue(request) && !co_await send_continue(stream)) {
    step.connection_lost = true;
    co_return step;
  }
  std::string* into = match.reads_json_body() ? &request.body : nullptr;
  BodyOutcome body = co_await read_body(stream, buffer, parser, into, json_body_limit);
  if (body.result == BodyRead::too_large) step.refusal = body_too_large();
  if (body.result == BodyRead::failed) step.refusal = unreadable_body(body.error.message());
  co_return step;
}

// The answer to a request: the guard's refusal before anything else (the body left unread), else
// the route's, or the refusal of its body. Nothing when the connection was lost on the way.
net::awaitable<std::optional<HttpResponse>> answer_request(beast::tcp_stream& stream,
                                                           beast::flat_buffer& buffer,
                                                           Parser& parser, HttpRequest& request,
                                                           Server& server) {
  if (!guard_allows(request)) co_return guard_refusal();
  RouteMatch match = match_route(request.method, request.path());
  BodyStep body = co_await receive_body(stream, buffer, parser, request, match);
  if (body.connection_lost) co_return std::nullopt;
  HttpResponse response;
  if (body.refusal) {
    response = std::move(*body.refusal);
  } else {
    response = co_await route_answer(request, match, server);
  }
  add_guard_headers(response);
  co_return response;
}

// Sends an event stream's head, then its events until either side ends it. Gives whether the
// connection takes another request: only after a HEAD that may be kept alive.
net::awaitable<bool> send_stream(beast::tcp_stream& stream, HttpResponse& response,
                                 const HttpRequest& request, bool keep, Server& server) {
  bool head_only = request.method == "HEAD";
  bool chunked = request.version != 10;
  // An HTTP/1.0 stream ends with the connection, so it cannot be announced as kept alive.
  keep = keep && (chunked || head_only);
  if (!co_await write_stream_head(stream, response, request.version, keep)) co_return false;
  if (head_only) {
    response.stream.reset();  // the subscription ends with the answer
    co_return keep;
  }
  std::size_t largest = co_await serve_stream(stream, *response.stream, chunked, server.fan_out);
  response.stream.reset();
  if (largest >= large_release) server.return_memory_soon(stream.get_executor());
  co_return false;
}

// Sends the answer. Gives whether the connection takes another request; one that does not is
// drained and closed after a plain answer, so the client reads it instead of a reset.
net::awaitable<bool> send_response(beast::tcp_stream& stream, HttpResponse& response,
                                   const HttpRequest& request, bool keep, Server& server) {
  if (response.stream) {
    bool more = co_await send_stream(stream, response, request, keep, server);
    co_return more;
  }
  bool head_only = request.method == "HEAD";
  bool written = co_await write_answer(stream, response, request.version, keep, head_only);
  response = HttpResponse();
  if (!written) co_return false;
  if (!keep) {
    co_await close_after_drain(stream);
    co_return false;
  }
  co_return true;
}

net::awaitable<void> serve_connection(tcp::socket socket, std::shared_ptr<Server> server) {
  error_code ignored;
  platform::make_non_inheritable({static_cast<std::intptr_t>(socket.native_handle())});
  socket.set_option(tcp::no_delay(true), ignored);
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer(read_buffer_limit);
  for (;;) {
    if (!co_await wait_for_request(stream, buffer)) co_return;
    Parser parser;
    if (!co_await read_head(stream, buffer, parser)) co_return;
    HttpRequest request = to_request(parser.get());
    bool keep_alive = parser.get().keep_alive();

    std::optional<HttpResponse> response =
        co_await answer_request(stream, buffer, parser, request, *server);
    if (!response) co_return;
    if (request.body.size() >= large_release) server->return_memory_soon(stream.get_executor());
    request.body = std::string();
    // A refusal sent before the body was read: the connection cannot carry another request.
    bool keep = keep_alive && parser.is_done();

    bool more = co_await send_response(stream, *response, request, keep, *server);
    if (!more) co_return;
  }
}

bool skipped_at_once(const error_code& ec) {
  return ec == net::error::connection_aborted || ec == net::error::connection_reset ||
         ec == net::error::connection_refused;
}

void log_dropped_connection(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::cerr << server_thread_name << ": connection dropped: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << server_thread_name << ": connection dropped" << std::endl;
  }
}

net::awaitable<void> serve_local_api(tcp::acceptor acceptor, LocalServerState state) {
  auto executor = co_await net::this_coro::executor;
  auto server = std::make_shared<Server>(std::move(state), executor);
  net::steady_timer pause(executor);
  for (;;) {
    bool wait_a_moment = false;
    try {
      auto [ec, socket] = co_await acceptor.async_accept(nothrow);
      if (ec) {
        if (skipped_at_once(ec)) continue;
        wait_a_moment = true;
      } else {
        // A failure inside one connection ends that connection only.
        net::co_spawn(executor, serve_connection(std::move(socket), server),
                      log_dropped_connection);
      }
    } catch (...) {
      // Out of memory for the accept or the connection: that connection is lost, serving goes on.
      log_dropped_connection(std::current_exception());
      wait_a_moment = true;
    }
    if (wait_a_moment) {
      // Out of descriptors or memory: give the system a moment instead of spinning.
      pause.expires_after(1s);
      co_await pause.async_wait(nothrow);
    }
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
                [&](std::exception_ptr e) {
                  failure = e;
                  io->stop();
                });
  for (;;) {
    try {
      io->run();
      break;
    } catch (...) {
      // Thrown inside the library's own steps of one connection's read or write (an allocation
      // that failed): that operation is dropped with its connection, and the others go on.
      log_dropped_connection(std::current_exception());
    }
  }
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    thread_failure("run local server", e.what());
  }
}

}  // namespace quenlark
