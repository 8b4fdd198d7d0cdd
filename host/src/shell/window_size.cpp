#include "shell/window_size.hpp"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

namespace quenlark {
namespace {

// The same reading rules as the state file: no byte-order mark, at most 127 levels of nesting.
bool readable_json_text(const std::string& text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) return false;
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > 127) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<WindowSize> load_window_size(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;

  if (!readable_json_text(text)) return std::nullopt;
  auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto width = value.find("width");
  auto height = value.find("height");
  if (width == value.end() || height == value.end()) return std::nullopt;
  if (!width->is_number() || !height->is_number()) return std::nullopt;

  WindowSize size{width->get<double>(), height->get<double>()};
  if (!(size.width >= minimum_window_size.width && size.width <= max_saved_width))
    return std::nullopt;
  if (!(size.height >= minimum_window_size.height && size.height <= max_saved_height))
    return std::nullopt;
  return size;
}

void save_window_size(const std::filesystem::path& path, double width, double height) {
  // Keys come out sorted, so height is written first; whole values keep their ".0".
  nlohmann::json value = {{"width", width}, {"height", height}};
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << value.dump();
}

WindowSize logical_window_size(std::uint32_t physical_width, std::uint32_t physical_height,
                               double scale_factor) {
  return {static_cast<double>(physical_width) / scale_factor,
          static_cast<double>(physical_height) / scale_factor};
}

}  // namespace quenlark
