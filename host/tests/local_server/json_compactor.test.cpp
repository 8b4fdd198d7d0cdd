// The one-pass compactor against the reader and writer it stands in for: whatever it takes, it
// must store byte for byte what they would.
#include "local_server/json_compactor.hpp"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "local_server/json_text.hpp"
#include "local_server/state_document.hpp"

namespace quenlark {
namespace {

struct Reference {
  std::optional<std::string> text;
  std::optional<std::uint64_t> stamp;
};

Reference through_the_tree(std::string_view text) {
  JsonParse parsed = parse_json_text(text);
  if (!parsed.value) return {};
  return {to_compact_json(*parsed.value), document_stamp(*parsed.value)};
}

// Taken texts match the tree's bytes and stamp; a text the tree refuses is refused.
::testing::AssertionResult agrees_with_the_tree(std::string_view text, bool must_take) {
  const Reference expected = through_the_tree(text);
  const std::optional<CompactText> got = compact_json_text(text);
  if (!got) {
    if (expected.text && must_take) {
      return ::testing::AssertionFailure() << "refused what the tree reads: " << text;
    }
    return ::testing::AssertionSuccess();
  }
  if (!expected.text)
    return ::testing::AssertionFailure() << "took what the tree refuses: " << text;
  if (got->text != *expected.text) {
    return ::testing::AssertionFailure()
           << "for " << text << "\n  tree: " << *expected.text << "\n  pass: " << got->text;
  }
  if (got->updated_at != expected.stamp) {
    return ::testing::AssertionFailure() << "stamp differs for " << text;
  }
  return ::testing::AssertionSuccess();
}

TEST(JsonCompactor, AgreesWithTheTreeOnTheCasesThatMatter) {
  const char* cases[] = {
      // order, duplicates, nesting
      R"({"b":1,"a":2,"B":3,"_":4})",
      R"({"z":{"y":[3,{"d":1,"c":2}],"x":null}})",
      R"({"a":1,"a":2})",
      R"({"a":{"x":1},"b":0,"a":[2]})",
      R"({"é":1,"e":2,"f":3})",
      R"({"\u0062":1,"a":2,"\"":3,"\\":4})",
      R"({"a\u0000b":1,"a":2})",
      " \t\r\n[1, 2 ,3]\n ",
      "[true,false,null,{},[],{ },[ ]]",
      // numbers and their kinds
      "1",
      "1.0",
      "1.50",
      "1e3",
      "1E3",
      "1e+3",
      "-1e-3",
      "-5",
      "-0",
      "-0.0",
      "0.62",
      "1e16",
      "1e21",
      "1.5e300",
      "1e-7",
      "0.000001",
      "5e-324",
      "2.2250738585072014e-308",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "123456789012345678901234567890",
      "0.1e1",
      "-0e0",
      // stamps
      R"({"updatedAt":5})",
      R"({"updatedAt":-0})",
      R"({"updatedAt":5.0})",
      R"({"updatedAt":1e3})",
      R"({"updatedAt":[5]})",
      R"({"updatedAt":"5"})",
      R"({"updatedAt":5,"updatedAt":6})",
      R"({"updatedAt":5,"updatedAt":null})",
      R"({"x":{"updatedAt":5}})",
      R"([{"updatedAt":5}])",
      R"({"updatedAt":18446744073709551616})",
      // strings
      R"("\"\\\/\b\f\n\r\t")",
      R"("\u0001\u001F\u007f")",
      R"("\u00e9\u96c6\ud83d\ude00")",
      "\"集中しています。\"",
      "\"\x7f\"",
      R"("\uD83D\uDE00")",
      // refused
      "",
      " ",
      "\xEF\xBB\xBF{}",
      "{}x",
      "{} {}",
      "[1,]",
      "[,1]",
      "{\"a\":1,}",
      "{\"a\"}",
      "{1:2}",
      "01",
      "1.",
      ".5",
      "-",
      "+1",
      "1e",
      "1e+",
      "tru",
      "nul",
      "NaN",
      "Infinity",
      "1e400",
      "-1e400",
      "\"\\x\"",
      "\"\\u12\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "\"a\nb\"",
      "\"\xC3\"",
      "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"unterminated",
      "[1",
      "{\"a\":",
      "\x80",
  };
  for (const char* c : cases) EXPECT_TRUE(agrees_with_the_tree(c, true));
  EXPECT_TRUE(agrees_with_the_tree(std::string("[1]\0", 4), true));
  EXPECT_TRUE(agrees_with_the_tree(std::string("[1]\0[2]", 7), true));
  EXPECT_TRUE(agrees_with_the_tree(std::string("\"a\0b\"", 5), true));
  EXPECT_TRUE(agrees_with_the_tree(std::string(127, '[') + std::string(127, ']'), true));
  EXPECT_TRUE(agrees_with_the_tree(std::string(128, '[') + std::string(128, ']'), true));
  EXPECT_TRUE(agrees_with_the_tree(std::string(127, '[') + "{}" + std::string(127, ']'), true));
}

TEST(JsonCompactor, LeavesFloatsBeyondRangeToTheTree) {
  // The tree reads these as 0 or refuses them; the pass leaves both to it.
  for (const char* text : {"1e-400", "[-1e-400]", "1e400"}) {
    EXPECT_FALSE(compact_json_text(text)) << text;
    EXPECT_TRUE(agrees_with_the_tree(text, false));
  }
}

// Random documents with every spelling the reader allows: blanks, escapes, number forms,
// repeated and unordered keys.
class TextMaker {
 public:
  explicit TextMaker(unsigned seed) : random_(seed) {}

  std::string document() {
    std::string out;
    blank(out);
    value(out, 0);
    blank(out);
    return out;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void blank(std::string& out) {
    static const char blanks[] = {' ', '\t', '\n', '\r'};
    while (pick(4) == 0) out += blanks[pick(4)];
  }

  void value(std::string& out, int depth) {
    switch (depth > 4 ? 3 + pick(4) : pick(7)) {
      case 0:
      case 1: {
        out += '{';
        const int n = pick(6);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          blank(out);
          if (depth == 0 && pick(3) == 0) {
            out += "\"updatedAt\"";
          } else {
            string(out, true);
          }
          blank(out);
          out += ':';
          blank(out);
          value(out, depth + 1);
          blank(out);
        }
        out += '}';
        break;
      }
      case 2: {
        out += '[';
        const int n = pick(5);
        for (int i = 0; i < n; ++i) {
          if (i) out += ',';
          blank(out);
          value(out, depth + 1);
          blank(out);
        }
        out += ']';
        break;
      }
      case 3:
        string(out, false);
        break;
      case 4:
        out += std::array<const char*, 3>{"true", "false", "null"}[pick(3)];
        break;
      default:
        number(out);
    }
  }

  void string(std::string& out, bool key) {
    static const char* pieces[] = {
        "a",
        "b",
        "B",
        "_",
        "z",
        "é",
        "集",
        "😀",
        "\\\"",
        "\\\\",
        "\\/",
        "\\b",
        "\\f",
        "\\n",
        "\\r",
        "\\t",
        "\x7f",
        "\\u0000",
        "\\u001F",
        "\\u0041",
        "\\u00e9",
        "\\u96C6",
        "\\ud83d\\ude00",
        "\\u2028",
        " ",
        "~",
    };
    out += '"';
    // Keys come from few pieces so that they repeat and collide after unescaping.
    const int n = key ? 1 + pick(2) : pick(6);
    const int choices = key ? 6 : static_cast<int>(std::size(pieces));
    for (int i = 0; i < n; ++i) out += pieces[key && pick(4) == 0 ? 18 + pick(3) : pick(choices)];
    out += '"';
  }

  void number(std::string& out) {
    if (pick(2)) out += '-';
    if (pick(5) == 0) {
      out += '0';
    } else {
      out += static_cast<char>('1' + pick(9));
      const int digits = pick(4) == 0 ? 15 + pick(10) : pick(4);
      for (int i = 0; i < digits; ++i) out += static_cast<char>('0' + pick(10));
    }
    if (pick(3) == 0) {
      out += '.';
      for (int i = 0, n = 1 + pick(6); i < n; ++i) out += static_cast<char>('0' + pick(10));
    }
    if (pick(4) == 0) {
      out += "eE"[pick(2)];
      if (pick(2)) out += "+-"[pick(2)];
      out += std::to_string(pick(300));
    }
  }

  std::mt19937 random_;
};

TEST(JsonCompactor, AgreesWithTheTreeOnRandomDocumentsAndTheirDamagedCopies) {
  TextMaker maker(20261216);
  std::mt19937 damage(7);
  int taken = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string text = maker.document();
    ASSERT_TRUE(agrees_with_the_tree(text, true)) << "document " << i;
    if (compact_json_text(text)) ++taken;
    // One byte changed, dropped or added: whatever the pass still takes must match.
    std::string damaged = text;
    const std::size_t at = damage() % (damaged.size() + 1);
    const char byte = "{}[]\",:\\0-.eu\x80 a1"[damage() % 18];
    switch (damage() % 3) {
      case 0:
        if (at < damaged.size()) damaged[at] = byte;
        break;
      case 1:
        if (at < damaged.size()) damaged.erase(at, 1);
        break;
      default:
        damaged.insert(at, 1, byte);
    }
    ASSERT_TRUE(agrees_with_the_tree(damaged, false)) << "damaged copy of document " << i;
  }
  // Only numbers beyond a float's range make the maker's documents unreadable.
  EXPECT_GT(taken, 2900);
}

// Texts already in the stored form, as echoes and files are, and copies of them that differ in
// one place: the pass takes a stored text unchanged and must notice any difference, wherever it
// stands, and write what the tree writes from there on.
TEST(JsonCompactor, KeepsStoredTextsAsTheyAreAndCatchesEveryDifferenceInThem) {
  TextMaker maker(20261217);
  std::mt19937 damage(11);
  for (int i = 0; i < 3000; ++i) {
    const std::optional<std::string> stored = through_the_tree(maker.document()).text;
    if (!stored) continue;
    const std::optional<CompactText> again = compact_json_text(*stored);
    ASSERT_TRUE(again) << *stored;
    ASSERT_EQ(again->text, *stored);
    std::string changed = *stored;
    const std::size_t at = damage() % (changed.size() + 1);
    const char byte = "{}[]\",:\\0-.eu\x80 a1\t"[damage() % 19];
    switch (damage() % 3) {
      case 0:
        if (at < changed.size()) changed[at] = byte;
        break;
      case 1:
        if (at < changed.size()) changed.erase(at, 1);
        break;
      default:
        changed.insert(at, 1, byte);
    }
    ASSERT_TRUE(agrees_with_the_tree(changed, false)) << "changed copy of " << *stored;
  }
  for (const char* text : {
           R"({"a":1,"b":{"c":[1,2.5,-3,"x\"y"],"d":null},"e":true})",  // already stored
           R"({"a":1,"b":{"d":null,"c":[1]}})",                         // a late disorder
           R"({"a":1,"b":[1.50]})",                                     // a number re-written
           R"({"a":-0})",
           R"({"a":"\u00e9"})",
           R"({"a":"x"} )",
           R"({"a":1,"a":2})",
       }) {
    EXPECT_TRUE(agrees_with_the_tree(text, true)) << text;
  }
}

}  // namespace
}  // namespace quenlark
