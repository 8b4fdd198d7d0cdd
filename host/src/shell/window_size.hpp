#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quenlark {

// Inner area of the window in logical pixels.
struct WindowSize {
  double width = 0;
  double height = 0;
  bool operator==(const WindowSize&) const = default;
};

inline constexpr WindowSize default_window_size{1120, 720};
inline constexpr WindowSize minimum_window_size{520, 480};
inline constexpr double max_saved_width = 6000;
inline constexpr double max_saved_height = 4000;

// Nothing when the file is missing, unreadable, not JSON, lacks a numeric width or height, or
// either value is out of bounds.
std::optional<WindowSize> load_window_size(const std::filesystem::path& path);

// Writes {"height":H,"width":W} in place; failures are ignored.
void save_window_size(const std::filesystem::path& path, double width, double height);

// The size brought within the bounds that load_window_size accepts, so that a size saved at the
// close always comes back at the next start, as near as those bounds allow.
WindowSize within_saved_bounds(WindowSize size);

// Physical pixels divided by the scale factor, without rounding.
WindowSize logical_window_size(std::uint32_t physical_width, std::uint32_t physical_height,
                               double scale_factor);

}  // namespace quenlark
