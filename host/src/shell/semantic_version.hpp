#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark {

// A version in the major.minor.patch[-pre-release][+build] form.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty when there is none
  std::string build;        // empty when there is none

  bool operator==(const SemanticVersion&) const = default;
};

// Nothing when the text is not a well-formed version (leading zeros, empty identifiers, stray
// characters, numbers too large).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace quenlark
