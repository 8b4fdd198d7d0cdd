#include "local_server/copy_routes.hpp"

#include <cstdint>
#include <string>

#include "local_server/server_address.hpp"
#include "platform/clipboard.hpp"

namespace quenlark {
namespace {

const std::string overlay_address = server_origin + "/overlay";
constexpr std::uint64_t smallest_size = 1;
constexpr std::uint64_t largest_size = 100000;

}  // namespace

ClipboardCopy copy_obs_url() { return {std::string(overlay_address)}; }

std::variant<ClipboardCopy, HttpResponse> copy_obs_size(const nlohmann::json& body) {
  if (!body.is_object()) return bare_response(400);
  const auto value = body.find("value");
  // The parser keeps an integer written without sign, fraction or exponent as unsigned; 600.0,
  // 6e2 and -0 come out as other kinds and are refused.
  if (value == body.end() || !value->is_number_unsigned()) return bare_response(400);
  const auto size = value->get<std::uint64_t>();
  if (size < smallest_size || size > largest_size) return bare_response(400);
  return ClipboardCopy{std::to_string(size)};
}

HttpResponse write_clipboard(const ClipboardCopy& copy) {
  // The reason is of no use to the page: any failure makes it use the browser's clipboard.
  return bare_response(platform::copy_to_clipboard(copy.text) ? 500 : 204);
}

}  // namespace quenlark
