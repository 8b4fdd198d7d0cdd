#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark {

// A JSON text in the stored form, made from the text without building the value.
struct CompactText {
  std::string text;
  // The top-level object's "updatedAt" when it is an unsigned integer as written.
  std::optional<std::uint64_t> updated_at;
};

// The same bytes as to_compact_json of what parse_json_text reads, without the value's tree
// (which costs most of a large save): a text already in that form is only checked, any other is
// written again in one pass. Empty for every text the reader refuses, and for the few that this
// leaves to it: numbers whose float form is out of range.
std::optional<CompactText> compact_json_text(std::string_view text);

}  // namespace quenlark
