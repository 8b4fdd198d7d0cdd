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
};

// A body sent piece by piece after the head, for as long as it lasts (the event stream).
class StreamBody {
 public:
  virtual ~StreamBody() = default;
  // The next piece when one is ready, else nullopt (then see finished()).
  virtual std::optional<std::string> next() = 0;
  // No piece will ever come again.
  virtual bool finished() const = 0;
  // Calls `wake` once, when next() may have something new.
  virtual void on_ready(std::function<void()> wake) = 0;
};

struct HttpResponse {
  unsigned status = 200;
  std::vector<HttpHeader> headers;  // sent in this order
  std::string body;
  // When set, the body is this stream instead of `body`, sent without a length.
  std::shared_ptr<StreamBody> stream;

  // Replaces every header of that name (case-insensitive) by one with this value.
  void set_header(std::string_view name, std::string value);
};

}  // namespace quenlark
