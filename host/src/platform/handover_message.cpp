/*
 * Turns a Handover into one byte string and back: the magic with its NUL, then the working folder
 * and each argument, each ending in a NUL. Decoding takes the first field as the folder and every
 * later one as an argument.
 */
#include <string>

#include "platform/single_instance.hpp"

namespace quenlark::platform {
namespace {

constexpr char magic[] = "quenlark-handover-1";

}  // namespace

std::string encode_handover(const Handover& handover) {
  std::string bytes(magic, sizeof magic);  // with its NUL
  bytes += handover.working_folder;
  bytes.push_back('\0');
  for (const auto& argument : handover.arguments) {
    bytes += argument;
    bytes.push_back('\0');
  }
  return bytes;
}

bool decode_handover(const std::string& bytes, Handover& out) {
  if (bytes.size() < sizeof magic || bytes.compare(0, sizeof magic, magic, sizeof magic) != 0)
    return false;
  // At least the folder's field must follow the magic, and the final NUL means find never returns
  // npos in the loop.
  if (bytes.back() != '\0' || bytes.size() == sizeof magic) return false;
  out = {};
  std::size_t start = sizeof magic;
  bool first = true;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    std::string field = bytes.substr(start, end - start);
    if (first)
      out.working_folder = std::move(field);
    else
      out.arguments.push_back(std::move(field));
    first = false;
    start = end + 1;
  }
  return true;
}

}  // namespace quenlark::platform
