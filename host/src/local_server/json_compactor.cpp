/*
 * Rewrites a JSON text into the stored form in one pass without building a tree: compact_json_text
 * keeps a text the checker already accepts as it is, and otherwise runs a Compactor. The Compactor
 * reads from in_ at pos_ and writes to out_, descending through value, object, array, string and
 * number; each object records its members on the members_ stack and, once closed, is reordered in
 * place at the tail of out_. The top-level object's "updatedAt" is caught on the way through
 * last_unsigned_.
 */
#include "local_server/json_compactor.hpp"

#include <algorithm>
#include <charconv>
#include <deque>
#include <system_error>
#include <vector>

#include "local_server/json_stored_form.hpp"
#include "local_server/json_text.hpp"

namespace quenlark {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes one code point; for example 0xE9 gives the bytes 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class Compactor {
 public:
  // Room for the input's size is reserved up front; run() gives back spare room at the end.
  explicit Compactor(std::string_view in) : in_(in) { out_.reserve(in_.size()); }

  std::optional<CompactText> run() {
    skip_blank();
    if (!value(0, true)) return std::nullopt;
    skip_blank();
    if (pos_ != in_.size()) return std::nullopt;
    // A padded text would otherwise keep its padding's room for as long as the document is held.
    if (out_.capacity() - out_.size() > out_.size() / 8) out_.shrink_to_fit();
    return CompactText{std::move(out_), updated_at_};
  }

 private:
  // One member of an object being written: its decoded key and where `"key":value` stands in out_.
  struct Member {
    std::string_view key;  // a view of the input, or of decoded_keys_ for a key with escapes
    std::size_t begin;
    std::size_t end;
  };

  char peek() const { return pos_ < in_.size() ? in_[pos_] : '\0'; }

  void emit(char c) { out_ += c; }
  void emit(std::string_view s) { out_.append(s); }
  // The input's bytes [begin, end) as they are.
  void emit_input(std::size_t begin, std::size_t end) { out_.append(in_, begin, end - begin); }

  void skip_blank() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  bool value(int depth, bool top) {
    // Cleared on every value, so the stamp check after a member never sees a number read for an
    // earlier member.
    last_unsigned_.reset();
    switch (peek()) {
      case '{':
        // Only objects and arrays add a level, and object() and array() refuse one beyond
        // max_json_depth.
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
        return number();
    }
  }

  bool literal(std::string_view word) {
    // Also false near the end of input, since substr then gives fewer bytes than the word.
    if (in_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    emit_input(pos_ - word.size(), pos_);
    return true;
  }

  bool object(int depth, bool top) {
    if (depth > max_json_depth) return false;
    ++pos_;
    const std::size_t start = out_.size();
    emit('{');
    skip_blank();
    if (peek() == '}') {
      ++pos_;
      emit('}');
      return true;
    }
    // members_ is a stack shared by nested objects: this object's members start at base and are
    // dropped again at the end.
    const std::size_t base = members_.size();
    for (;;) {
      if (peek() != '"') return false;
      if (members_.size() > base) emit(',');
      // A member's range starts at its key's quote, after any comma, so reordering can write its
      // own commas.
      const std::size_t begin = out_.size();
      std::string_view key;
      if (!string(&key)) return false;
      skip_blank();
      if (peek() != ':') return false;
      ++pos_;
      emit(':');
      skip_blank();
      const std::size_t value_begin = out_.size();
      if (!value(depth, false)) return false;
      // Only a number written as a member's value itself, not one inside it.
      if (top && key == "updatedAt") {
        // A written value starting with a digit rules out objects, arrays, strings, negatives and
        // literals, and last_unsigned_ stays empty for floats and integers beyond 64 bits; so
        // "updatedAt":12 gives 12 and "updatedAt":1.5 gives nothing.
        updated_at_ = is_digit(out_[value_begin]) ? last_unsigned_ : std::nullopt;
      }
      members_.push_back({key, begin, out_.size()});
      skip_blank();
      const char c = peek();
      // pos_ moves past the delimiter even at the end of input, where peek() gave '\0' and the
      // next check fails.
      ++pos_;
      if (c == '}') break;
      if (c != ',') return false;
      skip_blank();
    }
    emit('}');
    order_members(start, base);
    members_.resize(base);
    return true;
  }

  // Members in byte order of their keys, a later one replacing an earlier one with the same key.
  // The object is the tail of out_; one already in order, as most are, is left where it stands.
  void order_members(std::size_t start, std::size_t base) {
    const auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
    const auto last = members_.end();
    const auto not_before = [](const Member& a, const Member& b) { return !(a.key < b.key); };
    // Finding no neighbours with a later-or-equal key proves strict order and no duplicate key.
    if (std::adjacent_find(first, last, not_before) == last) return;
    std::stable_sort(first, last, [](const Member& a, const Member& b) { return a.key < b.key; });
    std::string ordered = "{";
    for (auto it = first; it != last; ++it) {
      // The sort is stable, so among equal keys the last written comes last and is the one kept:
      // {"b":1,"a":2,"b":3} becomes {"a":2,"b":3}.
      if (it + 1 != last && (it + 1)->key == it->key) continue;
      if (ordered.size() > 1) ordered += ',';
      ordered.append(out_, it->begin, it->end - it->begin);
    }
    ordered += '}';
    // The object was the last thing written, so its bytes from start to the end of out_ are
    // replaced.
    out_.replace(start, std::string::npos, ordered);
  }

  bool array(int depth) {
    if (depth > max_json_depth) return false;
    ++pos_;
    emit('[');
    skip_blank();
    if (peek() == ']') {
      ++pos_;
      emit(']');
      return true;
    }
    for (bool first = true;; first = false) {
      if (!first) emit(',');
      if (!value(depth, false)) return false;
      skip_blank();
      const char c = peek();
      ++pos_;
      if (c == ']') break;
      if (c != ',') return false;
      skip_blank();
    }
    emit(']');
    return true;
  }

  // Runs without escapes are copied as they are: the stored form writes those bytes raw too. A
  // key without escapes is a view of the input; one with escapes is decoded into decoded_keys_.
  bool string(std::string_view* key) {
    ++pos_;
    emit('"');
    const std::size_t first = pos_;
    std::size_t run = pos_;
    std::string* decoded = nullptr;
    const auto copy_run = [&] {
      emit_input(run, pos_);
      if (decoded) decoded->append(in_, run, pos_ - run);
    };
    for (;;) {
      pos_ = plain_run_end(in_, pos_);
      if (pos_ >= in_.size()) return false;
      const auto c = static_cast<unsigned char>(in_[pos_]);
      if (c == '"') {
        copy_run();
        if (key) *key = decoded ? std::string_view(*decoded) : in_.substr(first, pos_ - first);
        ++pos_;
        emit('"');
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        // A key's decoded copy is started at its first escape, and the deque keeps earlier views
        // valid while it grows.
        if (key && !decoded) decoded = &decoded_keys_.emplace_back();
        copy_run();
        if (!escape(decoded)) return false;
        run = pos_;
      } else if (c < 0x80) {
        ++pos_;
      } else {
        // Multi-byte characters must be well-formed UTF-8, or the text is declined.
        const std::size_t len = utf8_sequence_at(in_, pos_);
        if (len == 0) return false;
        pos_ += len;
      }
    }
  }

  bool hex4(std::uint32_t& cp) {
    if (pos_ + 4 > in_.size()) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(in_[pos_++]);
      if (digit < 0) return false;
      cp = (cp << 4) | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  bool escape(std::string* key) {
    ++pos_;
    if (pos_ >= in_.size()) return false;
    std::uint32_t cp = 0;
    switch (in_[pos_++]) {
      case '"':
        cp = '"';
        break;
      case '\\':
        cp = '\\';
        break;
      case '/':
        cp = '/';
        break;
      case 'b':
        cp = '\b';
        break;
      case 'f':
        cp = '\f';
        break;
      case 'n':
        cp = '\n';
        break;
      case 'r':
        cp = '\r';
        break;
      case 't':
        cp = '\t';
        break;
      case 'u': {
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (in_.substr(pos_, 2) != "\\u") return false;
          pos_ += 2;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        break;
      }
      default:
        return false;
    }
    std::string decoded;
    append_utf8(decoded, cp);
    std::string written;
    append_compact_string_content(written, decoded);
    emit(written);
    if (key) *key += decoded;
    return true;
  }

  // Integers keep their digits ("-0" reads as the integer 0); other numbers become floats.
  bool number() {
    const std::size_t begin = pos_;
    const std::optional<NumberSpelling> spelling = json_number_at(in_, pos_);
    if (!spelling) return false;
    pos_ = spelling->end;
    const bool negative = in_[begin] == '-';
    const char* first = in_.data() + begin;
    const char* last = in_.data() + pos_;
    // json_number_at allows no leading zeros, so a non-negative integer within 64 bits is kept as
    // written.
    if (spelling->integer && !negative) {
      std::uint64_t n = 0;
      if (std::from_chars(first, last, n).ec == std::errc{}) {
        emit_input(begin, pos_);
        last_unsigned_ = n;
        return true;
      }
    } else if (spelling->integer) {
      std::int64_t n = 0;
      if (std::from_chars(first, last, n).ec == std::errc{}) {
        // "-0" is written as "0" and leaves last_unsigned_ empty.
        if (n == 0) {
          emit('0');
        } else {
          emit_input(begin, pos_);
        }
        return true;
      }
    }
    // Integers beyond 64 bits fall through here too and are written as floats; a float out of
    // range declines the whole text.
    const std::optional<std::string> written = stored_float(in_.substr(begin, pos_ - begin));
    if (!written) return false;
    emit(*written);
    return true;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::string out_;
  std::vector<Member> members_;
  std::deque<std::string> decoded_keys_;  // never moves its strings, so views of them stay good
  std::optional<std::uint64_t> last_unsigned_;
  std::optional<std::uint64_t> updated_at_;
};

}  // namespace

std::optional<CompactText> compact_json_text(std::string_view text) {
  // A text the checker accepts is already stored, so it is copied with the checker's stamp instead
  // of written again.
  if (StoredFormCheck check = check_stored_form(text); check.stored)
    return CompactText{std::string(text), check.updated_at};
  return Compactor(text).run();
}

}  // namespace quenlark
