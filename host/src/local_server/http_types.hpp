#pragma once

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
  // The target without its query.
  std::string_view path() const;
};

struct HttpResponse {
  unsigned status = 200;
  std::vector<HttpHeader> headers;  // sent in this order
  std::string body;

  // Replaces every header of that name (case-insensitive) by one with this value.
  void set_header(std::string_view name, std::string value);
};

}  // namespace quenlark
