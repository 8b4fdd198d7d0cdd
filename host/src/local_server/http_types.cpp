#include "local_server/http_types.hpp"

#include <algorithm>
#include <cctype>

namespace quenlark {
namespace {

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (same_name(h.name, name)) return &h.value;
  }
  return nullptr;
}

std::string_view HttpRequest::path() const {
  std::string_view t = target;
  return t.substr(0, t.find('?'));
}

void HttpResponse::set_header(std::string_view name, std::string value) {
  std::erase_if(headers, [&](const HttpHeader& h) { return same_name(h.name, name); });
  headers.push_back({std::string(name), std::move(value)});
}

}  // namespace quenlark
