#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlark {

// Plain request and answer records, so that handlers stay free of the HTTP library.
struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;  // as sent, for example "GET"
  std::string target;  // path and query, as sent
  unsigned version = 11;
  std::vector<HttpHeader> headers;  // in arrival order
  std::string body;

  // First occurrence of a header, matched without regard to case; nullptr when absent.
  const std::string* header(std::string_view name) const;
  // The path of the target, without its query (also for an absolute-form target).
  std::string_view path() const;
  // The authority named in an absolute-form target ("http://authority/path"); nullopt for the
  // usual origin-form ("/path").
  std::optional<std::string_view> target_authority() const;
};

// Bytes of an answer's body that never change once made, shared instead of copied: a serialized
// document that every answer and stream sending it holds, or an embedded file in static storage.
// It reads as a string_view; copying it copies a handle, never the bytes.
class Body : public std::string_view {
 public:
  Body() = default;
  // Takes the text over.
  explicit Body(std::string text);
  explicit Body(std::shared_ptr<const std::string> text);
  // Bytes that live as long as the process: the embedded files and fixed texts.
  static Body unowned(std::string_view bytes) { return Body(bytes, nullptr); }

 private:
  Body(std::string_view bytes, std::shared_ptr<const void> owner)
      : std::string_view(bytes), owner_(std::move(owner)) {}
  std::shared_ptr<const void> owner_;
};

// A body sent piece by piece after the head, for as long as it lasts (the event stream).
class StreamBody {
 public:
  virtual ~StreamBody() = default;
  // Puts the next piece's parts into `piece` (emptied first) and gives true when one is ready;
  // else false (then see finished()). A piece's parts go out back to back in one write (one
  // chunk), never joined in memory. The caller keeps `piece` from one call to the next, so that
  // an event costs no allocation of its own.
  virtual bool next(std::vector<Body>& piece) = 0;
  // No piece will ever come again.
  virtual bool finished() const = 0;
  // Calls `wake` once, when next() may have something new; an empty `wake` stops waiting. A wake
  // may come from inside another request's handler, so it must not wait.
  virtual void on_ready(std::function<void()> wake) = 0;
};

struct HttpResponse {
  unsigned status = 200;
  std::vector<HttpHeader> headers;  // sent in this order
  Body body;
  // When set, the body is this stream instead of `body`, sent without a length.
  std::shared_ptr<StreamBody> stream;
  // Another page may show this answer in a frame (only the overlay view: people compose overlays
  // from several pages); every other answer refuses framing.
  bool frameable = false;

  // Replaces every header of that name (case-insensitive) by one with this value.
  void set_header(std::string_view name, std::string value);
};

// An answer of this status alone: no header of its own and no body.
HttpResponse bare_response(unsigned status);

}  // namespace quenlark
