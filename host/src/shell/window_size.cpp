#include "shell/window_size.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "local_server/json_text.hpp"
#include "platform/durable_file.hpp"

namespace quenlark {

std::optional<WindowSize> load_window_size(const std::filesystem::path& path) {
  // The state file's reader: anything but a readable regular file counts as absent, and what
  // would block (a FIFO, a device) is never opened.
  std::string text;
  if (platform::read_regular_file(path, text) != platform::FileRead::ok) return std::nullopt;

  // The same reading rules as the state file.
  std::optional<nlohmann::json> value = parse_json_text(text).value;
  if (!value || !value->is_object()) return std::nullopt;
  auto width = value->find("width");
  auto height = value->find("height");
  if (width == value->end() || height == value->end()) return std::nullopt;
  if (!width->is_number() || !height->is_number()) return std::nullopt;

  WindowSize size{width->get<double>(), height->get<double>()};
  if (!(size.width >= minimum_window_size.width && size.width <= max_saved_width))
    return std::nullopt;
  if (!(size.height >= minimum_window_size.height && size.height <= max_saved_height))
    return std::nullopt;
  return size;
}

void save_window_size(const std::filesystem::path& path, double width, double height) {
  // The state file's writer: keys sorted (height first), whole values with their ".0".
  std::string text = to_compact_json(nlohmann::json{{"width", width}, {"height", height}});
  // Opening a FIFO for writing would hold up the close until a reader came.
  std::error_code ec;
  auto entry = std::filesystem::status(path, ec);
  if (std::filesystem::exists(entry) && !std::filesystem::is_regular_file(entry)) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << text;
}

WindowSize within_saved_bounds(WindowSize size) {
  return {std::clamp(size.width, minimum_window_size.width, max_saved_width),
          std::clamp(size.height, minimum_window_size.height, max_saved_height)};
}

WindowSize logical_window_size(std::uint32_t physical_width, std::uint32_t physical_height,
                               double scale_factor) {
  return {static_cast<double>(physical_width) / scale_factor,
          static_cast<double>(physical_height) / scale_factor};
}

}  // namespace quenlark
