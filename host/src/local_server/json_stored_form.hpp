#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlark {

struct StoredFormCheck {
  // The text is exactly what the stored form of its value would be, so it can be kept as it is.
  bool stored = false;
  // The top-level object's "updatedAt" when it is an unsigned integer.
  std::optional<std::uint64_t> updated_at;
};

// Reads the text without writing anything. Every echo and every file is in the stored form, and
// checking it costs a fraction of writing it again. A text it does not take may still be valid
// JSON in another spelling (blanks, members out of order, escapes, numbers written otherwise).
StoredFormCheck check_stored_form(std::string_view text);

}  // namespace quenlark
