#include "local_server/static_files.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "local_server/ascii_text.hpp"
#include "local_server/frontend_assets.hpp"

namespace quenlark {
namespace {

constexpr std::string_view page_name = "index.html";

// Extensions in lower case, first match wins.
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> mime_types{{
    {"html", "text/html"},        {"htm", "text/html"},
    {"js", "text/javascript"},    {"mjs", "text/javascript"},
    {"css", "text/css"},          {"woff2", "font/woff2"},
    {"woff", "font/woff"},        {"ttf", "font/ttf"},
    {"otf", "font/otf"},          {"json", "application/json"},
    {"map", "application/json"},  {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"}, {"txt", "text/plain"},
    {"xml", "text/xml"},          {"svg", "image/svg+xml"},
    {"png", "image/png"},         {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
    {"webp", "image/webp"},       {"ico", "image/x-icon"},
    {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},
}};

// A query parameter's name or value as the page reads it: "+" is a blank, %XX a byte.
std::string form_decoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
               hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The page's own test of its address: the path is exactly "/overlay", or the first `view`
// parameter of the query is exactly "overlay".
bool names_overlay_view(const HttpRequest& request) {
  if (request.path() == "/overlay") return true;
  std::string_view target = request.target;
  const auto question = target.find('?');
  if (question == std::string_view::npos) return false;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    if (form_decoded(pair.substr(0, equals)) != "view") continue;
    if (equals == std::string_view::npos) return false;
    return form_decoded(pair.substr(equals + 1)) == "overlay";
  }
  return false;
}

}  // namespace

std::string_view content_type_for(std::string_view name) {
  const auto slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = last.rfind('.');
  // "README" and ".hidden" have no extension.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string extension = lowercase_ascii(last.substr(dot + 1));
  for (const auto& [known, type] : mime_types) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

HttpResponse serve_static(const HttpRequest& request) {
  std::string_view name = request.path();
  name.remove_prefix(std::min(name.find_first_not_of('/'), name.size()));
  if (name.empty() || name == "overlay") name = page_name;

  const FrontendFile* file = FrontendAssets::get(name);
  // Unknown paths get the page: it decides what to show for them.
  if (file == nullptr) file = FrontendAssets::get(page_name);

  HttpResponse response;
  if (file == nullptr) {
    response.status = 404;
    return response;
  }
  response.status = 200;
  response.headers.push_back({"content-type", std::string(content_type_for(file->path))});
  // The page is revalidated on every load; everything else has a content hash in its name.
  response.headers.push_back({"cache-control", file->path == page_name
                                                   ? "no-cache"
                                                   : "public, max-age=31536000, immutable"});
  // The overlay view stays embeddable: people compose overlays from several pages. Everything
  // else refuses framing (the guard's headers).
  response.frameable = file->path == page_name && names_overlay_view(request);
  // Straight from the table: the bytes are never copied.
  response.body =
      Body::unowned({reinterpret_cast<const char*>(file->data.data()), file->data.size()});
  return response;
}

}  // namespace quenlark
