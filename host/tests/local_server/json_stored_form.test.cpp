// The check that lets a text already in the stored form be kept as it is. Taking a text that is
// not in that form would store other bytes than the writer; missing one only costs time, but
// then every echo and every file would be written again.
#include "local_server/json_stored_form.hpp"

#include <gtest/gtest.h>

#include <string>

#include "local_server/json_text.hpp"

namespace quenlark {
namespace {

TEST(JsonStoredForm, TakesWhatTheWriterWritesWithItsStamp) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> stamp;
  };
  const Case cases[] = {
      {R"({"a":1,"b":{"c":[1,2.5,-3,"x"],"d":null},"e":true})", std::nullopt},
      {R"({"A":1,"_":2,"a":3,"é":4})", std::nullopt},
      {R"({"a":"\"\\\b\f\n\r\t\u0000\u001f/)"
       "\x7f"
       R"("})",
       std::nullopt},
      {"\"集中しています。😀\"", std::nullopt},
      {"[0,-1,18446744073709551615,-9223372036854775808]", std::nullopt},
      {"[0.62,-0.0,1.0,1e21,1.5e-7,100.0]", std::nullopt},
      {R"({"":1,"updatedAt":1765432100000,"v":2})", 1765432100000},
      {R"({"updatedAt":5.5})", std::nullopt},
      {R"({"updatedAt":-5})", std::nullopt},
      {R"({"x":{"updatedAt":5}})", std::nullopt},
      {std::string(127, '[') + std::string(127, ']'), std::nullopt},
  };
  for (const Case& c : cases) {
    JsonParse parsed = parse_json_text(c.text);
    ASSERT_TRUE(parsed.value) << c.text;
    ASSERT_EQ(to_compact_json(*parsed.value), c.text) << "not a stored text";
    const StoredFormCheck check = check_stored_form(c.text);
    EXPECT_TRUE(check.stored) << c.text;
    EXPECT_EQ(check.updated_at, c.stamp) << c.text;
  }
}

TEST(JsonStoredForm, LeavesEveryOtherSpellingToTheWriter) {
  const char* texts[] = {
      // blanks
      " {}", "{} ", "[1, 2]", R"({"a" :1})",
      // members out of order, repeated, or with an escape in a key
      R"({"b":1,"a":2})", R"({"a":1,"a":2})", R"({"a":{"d":1,"c":2}})", R"({"\"":1})",
      // escapes the writer does not write
      R"("\/")", R"("\u001F")", R"("\u0041")", R"("\u000a")", R"("\u00e9")",
      // numbers written otherwise, or beyond their kind
      "-0", "1.50", "1E3", "1e+21", "0.1e1", "18446744073709551616", "-9223372036854775809",
      "1e400",
      // no JSON at all
      "", "[1", "{\"a\":}", "\"\xC3\"", "\"a\nb\"", "tru"};
  for (const char* text : texts) EXPECT_FALSE(check_stored_form(text).stored) << text;
  EXPECT_FALSE(check_stored_form(std::string(128, '[') + std::string(128, ']')).stored);
}

}  // namespace
}  // namespace quenlark
