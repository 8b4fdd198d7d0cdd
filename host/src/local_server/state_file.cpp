#include "local_server/state_file.hpp"

#include <chrono>
#include <optional>
#include <string>

#include "local_server/json_text.hpp"
#include "platform/durable_file.hpp"

namespace quenlark {
namespace fs = std::filesystem;
using nlohmann::json;
using platform::FileRead;

namespace {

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

HostResult save_state(const fs::path& state_path, std::string_view bytes) {
  fs::path tmp = tmp_path_of(state_path);
  if (auto error = platform::write_fresh_file(tmp, bytes)) return error;
  return platform::replace_file(tmp, state_path);
}

std::variant<SharedDocument, HostError> load_state(const fs::path& data_folder) {
  fs::path state_path = data_folder / "state.json";
  std::string text;
  FileRead read = platform::read_regular_file(state_path, text);
  std::optional<json> document;
  if (read == FileRead::ok) {
    document = parse_json_text(text).value;
  } else if (read == FileRead::missing) {
    // A save cut off after writing state.tmp but before its rename leaves the newest document
    // there; take it back rather than starting over from the default.
    fs::path tmp = tmp_path_of(state_path);
    if (platform::read_regular_file(tmp, text) == FileRead::ok) {
      document = parse_json_text(text).value;
      if (document) {
        if (platform::replace_file(tmp, state_path)) {
          if (auto error = save_state(state_path, to_compact_json(*document))) {
            return std::move(*error);
          }
        }
        read = FileRead::ok;
      }
    }
  }
  // JSON that the page cannot show would leave both views waiting for ever, and a stamp past
  // what the page can send would refuse its every save: either is treated like a file that is
  // not JSON.
  if (document && page_can_use(*document) && document_stamp(*document).value_or(0) <= latest_stamp)
    return store_document(*document);

  if (read == FileRead::not_regular) {
    // A folder, FIFO or device in its place: moved out of the way where it can be; a failure
    // shows up in the save below when the entry cannot be replaced either.
    (void)keep_aside(data_folder, state_path);
  } else if (read != FileRead::missing) {
    std::error_code ec;
    if (fs::is_regular_file(state_path, ec) && fs::file_size(state_path, ec) > 0 && !ec) {
      if (auto error = keep_aside(data_folder, state_path)) return std::move(*error);
    }
  }
  SharedDocument fallback = store_document(default_state());
  if (auto error = save_state(state_path, fallback->text)) return std::move(*error);
  return fallback;
}

}  // namespace quenlark
