#include "local_server/json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace quenlark {
namespace {

using nlohmann::json;

// The reader quotes the bytes it last read, which may be the ill-formed ones; each such byte
// becomes U+FFFD so that the fault can be sent as UTF-8 text.
std::string as_utf8_text(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = utf8_sequence_at(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s, i, len);
      i += len;
    }
  }
  return out;
}

// The two-character escape of a byte, or 0 when it is written as \u00XX or as it is.
constexpr char short_escape(unsigned char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The strings come from the reader (or from the host's own constants), which already refused
// anything that is not UTF-8, so they are copied in runs between the bytes that need escapes.
void write_string_content(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (!needs_escape(c)) continue;
    out.append(s, run, i - run);
    run = i + 1;
    if (char e = short_escape(c)) {
      const char pair[2] = {'\\', e};
      out.append(pair, 2);
    } else {
      const char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
      out.append(code, 6);
    }
  }
  out.append(s, run, s.size() - run);
}

void write_string(std::string& out, std::string_view s) {
  out += '"';
  write_string_content(out, s);
  out += '"';
}

template <typename Integer>
void write_integer(std::string& out, Integer n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, r.ptr);
}

// Shortest digits that read back as the same double, laid out the way browsers print numbers,
// but with ".0" after a whole value and no "+" in an exponent.
void write_float(std::string& out, double d) {
  if (!std::isfinite(d)) {  // never produced by the reader; JSON has no spelling for it
    out += "null";
    return;
  }
  if (std::signbit(d)) out += '-';
  d = std::fabs(d);
  char sci[32];
  auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  std::string_view text(sci, static_cast<std::size_t>(r.ptr - sci));  // "d.ddde+XX"
  auto e = text.find('e');
  char digits[24];
  std::size_t k = 0;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits[k++] = c;
  }
  while (k > 1 && digits[k - 1] == '0') --k;
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
  const int n = exponent + 1;  // position of the decimal point after the first digit
  const int len = static_cast<int>(k);
  if (len <= n && n <= 21) {
    out.append(digits, k);
    out.append(static_cast<std::size_t>(n - len), '0');
    out += ".0";
  } else if (0 < n && n <= 21) {
    out.append(digits, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits + n, k - static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, k);
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits + 1, k - 1);
    }
    out += 'e';
    write_integer(out, n - 1);
  }
}

void write_value(std::string& out, const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      out += "null";
      break;
    case json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case json::value_t::number_unsigned:
      write_integer(out, v.get<std::uint64_t>());
      break;
    case json::value_t::number_integer:
      write_integer(out, v.get<std::int64_t>());
      break;
    case json::value_t::number_float:
      write_float(out, v.get<double>());
      break;
    case json::value_t::string:
      write_string(out, v.get_ref<const std::string&>());
      break;
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        write_value(out, item);
      }
      out += ']';
      break;
    }
    case json::value_t::object: {
      // The object's map orders keys by std::string comparison, which is unsigned byte order.
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.get_ref<const json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        write_value(out, item);
      }
      out += '}';
      break;
    }
    case json::value_t::binary:
    case json::value_t::discarded:
      out += "null";
      break;
  }
}

// Where the first array or object opened deeper than the limit stands, outside strings. Only run
// once the reader has stopped there, to name the place.
std::string depth_fault(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t line = 1, column = 0;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_json_depth) {
        return "nesting deeper than " + std::to_string(max_json_depth) + " levels at line " +
               std::to_string(line) + ", column " + std::to_string(column);
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return "nesting deeper than " + std::to_string(max_json_depth) + " levels";
}

// The library's tree builder, stopping at the nesting limit and keeping the first fault and where
// it happened instead of throwing.
class PositionedDomParser : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
  using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

 public:
  explicit PositionedDomParser(nlohmann::json& root) : Base(root, false) {}

  bool start_object(std::size_t elements) { return deeper() && Base::start_object(elements); }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t elements) { return deeper() && Base::start_array(elements); }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }

  template <typename Exception>
  bool parse_error(std::size_t at, const std::string&, const Exception& e) {
    position = at;
    message = e.what();
    return false;
  }

  std::size_t position = 0;
  std::string message;
  bool too_deep = false;

 private:
  bool deeper() {
    too_deep = ++depth_ > max_json_depth;
    return !too_deep;
  }

  int depth_ = 0;
};

std::string line_and_column(std::string_view text, std::size_t position) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string without_exception_tag(std::string what) {
  // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
  if (!what.empty() && what[0] == '[') {
    auto end = what.find("] ");
    if (end != std::string::npos) what.erase(0, end + 2);
  }
  return what;
}

}  // namespace

std::size_t utf8_sequence_at(std::string_view s, std::size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t len;
  std::uint32_t cp;
  if (c < 0x80) {
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t j = 1; j < len; ++j) {
    auto t = static_cast<unsigned char>(s[i + j]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  static constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::optional<NumberSpelling> json_number_at(std::string_view s, std::size_t i) {
  const auto digit_at = [&](std::size_t j) { return j < s.size() && s[j] >= '0' && s[j] <= '9'; };
  const auto skip_digits = [&] {
    while (digit_at(i)) ++i;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (digit_at(i)) {
    skip_digits();
  } else {
    return std::nullopt;
  }
  bool integer = true;
  if (i < s.size() && s[i] == '.') {
    integer = false;
    if (!digit_at(++i)) return std::nullopt;
    skip_digits();
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    integer = false;
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digit_at(i)) return std::nullopt;
    skip_digits();
  }
  return NumberSpelling{i, integer};
}

std::optional<std::string> stored_float(std::string_view number) {
  double d = 0;
  const char* last = number.data() + number.size();
  const auto read = std::from_chars(number.data(), last, d);
  if (read.ec != std::errc{} || read.ptr != last || !std::isfinite(d)) return std::nullopt;
  std::string written;
  write_float(written, d);
  return written;
}

void append_compact_string_content(std::string& out, std::string_view utf8) {
  write_string_content(out, utf8);
}

std::string to_compact_json(const nlohmann::json& value) {
  std::string out;
  write_value(out, value);
  return out;
}

JsonParse parse_json_text(std::string_view text) {
  JsonParse result;
  // The library skips a byte-order mark silently; a stored document never starts with one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    result.error = "parse error at line 1, column 1: byte-order mark before the value";
    return result;
  }
  // The library's reader ends the text at a NUL byte and would take what stands before it; JSON
  // allows none, not even in a string.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    result.error = "parse error at " + line_and_column(text, nul + 1) + ": NUL byte in the text";
    return result;
  }
  nlohmann::json value;
  PositionedDomParser sax(value);
  if (nlohmann::json::sax_parse(text.begin(), text.end(), &sax)) {
    result.value = std::move(value);
    return result;
  }
  if (sax.too_deep) {
    result.error = depth_fault(text);
    return result;
  }
  result.error = as_utf8_text(without_exception_tag(sax.message));
  if (result.error.find(" line ") == std::string::npos) {
    // Range faults (a number beyond a float) come without a position of their own.
    result.error += " at " + line_and_column(text, sax.position);
  }
  return result;
}

}  // namespace quenlark
