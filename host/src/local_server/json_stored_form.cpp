#include "local_server/json_stored_form.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "local_server/json_text.hpp"

namespace quenlark {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int lower_hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decimal digits no larger than `most`, which has as many digits as the type's largest value.
bool fits(std::string_view digits, std::string_view most) {
  return digits.size() < most.size() || (digits.size() == most.size() && digits <= most);
}

// a < b in byte order, inline: keys are short and mostly differ in their first byte.
bool before(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

class Checker {
 public:
  explicit Checker(std::string_view in) : in_(in) {}

  StoredFormCheck run() {
    if (!value(0, true) || pos_ != in_.size()) return {};
    return {true, updated_at_};
  }

 private:
  char peek() const { return pos_ < in_.size() ? in_[pos_] : '\0'; }

  bool value(int depth, bool top) {
    switch (peek()) {
      case '{':
        return object(depth + 1, top);
      case '[':
        return array(depth + 1);
      case '"':
        return string(nullptr);
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number(nullptr);
    }
  }

  bool literal(std::string_view word) {
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool object(int depth, bool top) {
    if (depth > max_json_depth) return false;
    ++pos_;
    if (peek() == '}') {
      ++pos_;
      return true;
    }
    std::string_view previous;
    for (bool first = true;; first = false) {
      std::string_view key;
      if (peek() != '"' || !string(&key)) return false;
      // Each key once, in byte order.
      if (!first && !before(previous, key)) return false;
      previous = key;
      if (peek() != ':') return false;
      ++pos_;
      if (top && is_digit(peek()) && key == "updatedAt") {
        std::optional<std::uint64_t> stamp;
        if (!number(&stamp)) return false;
        updated_at_ = stamp;
      } else if (!value(depth, false)) {
        return false;
      }
      const char c = peek();
      ++pos_;
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  bool array(int depth) {
    if (depth > max_json_depth) return false;
    ++pos_;
    if (peek() == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      if (!value(depth, false)) return false;
      const char c = peek();
      ++pos_;
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  // A key with an escape is ordered by what it decodes to: such objects are left to the writer.
  bool string(std::string_view* key) {
    const std::size_t first = ++pos_;
    for (;;) {
      pos_ = plain_run_end(in_, pos_);
      if (pos_ >= in_.size()) return false;
      const auto c = static_cast<unsigned char>(in_[pos_]);
      if (c == '"') {
        if (key) *key = in_.substr(first, pos_ - first);
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (key || !stored_escape()) return false;
      } else if (c >= 0x80) {
        const std::size_t len = utf8_sequence_at(in_, pos_);
        if (len == 0) return false;
        pos_ += len;
      } else {
        return false;  // a control character
      }
    }
  }

  // The escapes the stored form writes: the two-character ones, and \u00xx in lower case for the
  // other control characters. Everything else it writes as it is.
  bool stored_escape() {
    if (pos_ + 1 >= in_.size()) return false;
    switch (in_[pos_ + 1]) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        pos_ += 2;
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    if (pos_ + 6 > in_.size() || in_.substr(pos_ + 2, 2) != "00") return false;
    const int high = lower_hex_value(in_[pos_ + 4]);
    const int low = lower_hex_value(in_[pos_ + 5]);
    if (high < 0 || high > 1 || low < 0) return false;
    const int c = high * 16 + low;
    if (c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') return false;
    pos_ += 6;
    return true;
  }

  // Integers as the stored form writes them (no leading zero, no "-0", within 64 bits); any other
  // number only when it is written as its float's shortest form. Sets `unsigned_value` for an
  // integer without a sign.
  bool number(std::optional<std::uint64_t>* unsigned_value) {
    const std::size_t begin = pos_;
    const std::optional<NumberSpelling> spelling = json_number_at(in_, pos_);
    if (!spelling) return false;
    pos_ = spelling->end;
    const std::string_view written = in_.substr(begin, pos_ - begin);
    if (!spelling->integer) return stored_float(written) == written;
    if (written.front() == '-') {
      const std::string_view digits = written.substr(1);
      return digits != "0" && fits(digits, "9223372036854775808");
    }
    if (!fits(written, "18446744073709551615")) return false;
    if (unsigned_value) {
      std::uint64_t n = 0;
      std::from_chars(written.data(), written.data() + written.size(), n);
      *unsigned_value = n;
    }
    return true;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::optional<std::uint64_t> updated_at_;
};

}  // namespace

StoredFormCheck check_stored_form(std::string_view text) { return Checker(text).run(); }

}  // namespace quenlark
