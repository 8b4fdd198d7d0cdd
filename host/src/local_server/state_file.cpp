#include "local_server/state_file.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "local_server/json_text.hpp"
#include "local_server/state_document.hpp"
#include "platform/durable_file.hpp"

namespace quenlark {
namespace fs = std::filesystem;
using nlohmann::json;
using platform::FileRead;

namespace {

std::optional<json> usable_document(const std::string& text) { return parse_json_text(text).value; }

fs::path tmp_path_of(const fs::path& state_path) {
  fs::path tmp = state_path;
  tmp.replace_extension("tmp");
  return tmp;
}

// Moves an unusable state.json out of the way so that writing the default does not destroy it.
HostResult keep_aside(const fs::path& data_folder, const fs::path& state_path) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  for (;; ++ms) {
    fs::path aside = data_folder / ("state-unreadable-" + std::to_string(ms) + ".json");
    auto error = platform::rename_without_replacing(state_path, aside);
    if (!error || error->kind != std::errc::file_exists) return error;
  }
}

}  // namespace

HostResult save_state(const fs::path& state_path, const json& document) {
  std::string bytes;
  try {
    bytes = to_compact_json(document);
  } catch (const std::exception& e) {
    return HostError{std::make_error_code(std::errc::invalid_argument), e.what()};
  }
  fs::path tmp = tmp_path_of(state_path);
  if (auto error = platform::write_fresh_file(tmp, bytes)) return error;
  return platform::replace_file(tmp, state_path);
}

std::variant<json, HostError> load_state(const fs::path& data_folder) {
  fs::path state_path = data_folder / "state.json";
  std::string text;
  FileRead read = platform::read_regular_file(state_path, text);
  if (read == FileRead::ok) {
    if (auto document = usable_document(text)) return std::move(*document);
  }

  if (read == FileRead::missing) {
    // A save cut off after writing state.tmp but before its rename leaves the newest document
    // there; take it back rather than starting over from the default.
    fs::path tmp = tmp_path_of(state_path);
    std::string tmp_text;
    if (platform::read_regular_file(tmp, tmp_text) == FileRead::ok) {
      if (auto document = usable_document(tmp_text)) {
        if (!platform::replace_file(tmp, state_path)) return std::move(*document);
        if (auto error = save_state(state_path, *document)) return std::move(*error);
        return std::move(*document);
      }
    }
  } else if (read == FileRead::not_regular) {
    // A folder, FIFO or device in its place: moved out of the way where it can be; a failure
    // shows up in the save below when the entry cannot be replaced either.
    (void)keep_aside(data_folder, state_path);
  } else {
    std::error_code ec;
    if (fs::is_regular_file(state_path, ec) && fs::file_size(state_path, ec) > 0 && !ec) {
      if (auto error = keep_aside(data_folder, state_path)) return std::move(*error);
    }
  }

  json document = default_state();
  if (auto error = save_state(state_path, document)) return std::move(*error);
  return document;
}

}  // namespace quenlark
