#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quenlark {

// Deepest nesting of arrays and objects that a JSON text may have.
inline constexpr int max_json_depth = 127;

// Compact JSON as stored and sent: no whitespace, object members in byte order of their keys,
// non-ASCII text raw, integers as digits, other numbers in their shortest form with ".0" after a
// whole value. Strings must be UTF-8, as the reader makes them; they are not checked again.
std::string to_compact_json(const nlohmann::json& value);

// A piece of that form for writers that work from text rather than from a value: a string's
// content between its quotes.
void append_compact_string_content(std::string& out, std::string_view utf8);

// A number as JSON spells it from s[i]: where it ends, and whether it has neither a fraction nor
// an exponent. Empty when no number starts there.
struct NumberSpelling {
  std::size_t end;
  bool integer;
};
std::optional<NumberSpelling> json_number_at(std::string_view s, std::size_t i);

// How the stored form writes the float a number's text reads as; empty when that float is out of
// range.
std::optional<std::string> stored_float(std::string_view number);

// Length of the well-formed UTF-8 sequence that starts at s[i], or 0 when there is none.
std::size_t utf8_sequence_at(std::string_view s, std::size_t i);

// Where the run of printable ASCII from s[i] ends: the first quote, backslash, control byte or
// byte of a multibyte sequence, else s.size(). Strings hold such runs as they are.
inline std::size_t plain_run_end(std::string_view s, std::size_t i) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  // Eight bytes at a time: a byte's high bit in `hit` is set for each such byte (and may be set
  // wrongly only above the first, by a borrow), so its lowest bit is the first of them.
  while (i + 8 <= s.size()) {
    std::uint64_t x;
    std::memcpy(&x, s.data() + i, 8);
    const std::uint64_t quote = x ^ (ones * '"');
    const std::uint64_t backslash = x ^ (ones * '\\');
    const std::uint64_t hit = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) |
                              ((x - ones * 0x20) & ~x) | x;
    if (hit & highs) return i + static_cast<std::size_t>(std::countr_zero(hit & highs) / 8);
    i += 8;
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
  }
  return i;
}

struct JsonParse {
  std::optional<nlohmann::json> value;
  std::string error;  // the fault with its position when value is empty
};

// Exactly one JSON value with optional whitespace around it. Refuses a byte-order mark, trailing
// text, numbers beyond a 64-bit float, nesting deeper than max_json_depth and invalid UTF-8.
JsonParse parse_json_text(std::string_view text);

}  // namespace quenlark
