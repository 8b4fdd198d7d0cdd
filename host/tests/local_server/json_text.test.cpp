#include "local_server/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "local_server/state_document.hpp"

namespace quenlark {
namespace {

using nlohmann::json;

// Text in, the stored form out: the reader and the writer together.
TEST(CompactJson, RewritesAcceptedTextInTheStoredForm) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"({"b":1,"a":2,"B":3,"_":4})", R"({"B":3,"_":4,"a":2,"b":1})"},
      {R"({"z":{"y":[3,{"d":1,"c":2}],"x":null}})", R"({"z":{"x":null,"y":[3,{"c":2,"d":1}]}})"},
      {R"({"é":1,"e":2,"f":3})", R"({"e":2,"f":3,"é":1})"},
      {" \t\r\n[1, 2 ,3]\n ", "[1,2,3]"},
      {"1", "1"},
      {"1.0", "1.0"},
      {"1.50", "1.5"},
      {"1e3", "1000.0"},
      {"-5", "-5"},
      {"-0", "0"},
      {"-0.0", "-0.0"},
      {"0.62", "0.62"},
      {"1e16", "10000000000000000.0"},
      {"1e21", "1e21"},
      {"1.5e300", "1.5e300"},
      {"1e-7", "1e-7"},
      {"0.000001", "0.000001"},
      {"5e-324", "5e-324"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "18446744073709552000.0"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9223372036854776000.0"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
      {R"("\u0001\u001F\u007f")", "\"\\u0001\\u001f\x7f\""},
      {R"("\u00e9\u96c6\ud83d\ude00")", "\"é集😀\""},
      {"\"集中しています。\"", "\"集中しています。\""},
      {"[true,false,null,{},[]]", "[true,false,null,{},[]]"},
  };
  for (const auto& c : cases) {
    JsonParse parsed = parse_json_text(c.in);
    ASSERT_TRUE(parsed.value) << c.in << ": " << parsed.error;
    EXPECT_EQ(to_compact_json(*parsed.value), c.out) << "for " << c.in;
  }
}

TEST(CompactJson, RefusesTextThatIsNotExactlyOneValue) {
  const std::string deepest_allowed = std::string(127, '[') + std::string(127, ']');
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  const std::string deep_in_string = "\"" + std::string(200, '[') + "\"";
  ASSERT_TRUE(parse_json_text(deepest_allowed).value);
  ASSERT_TRUE(parse_json_text(deep_in_string).value);

  const std::string refused[] = {
      "",
      "   \n",
      "\xEF\xBB\xBF{}",
      "{} {}",
      "{}x",
      "1 2",
      "[1,]",
      "{'a':1}",
      "1e400",
      "-1e400",
      "\"\xff\"",
      "\"\xc3\"",
      "\"\xed\xa0\x80\"",  // an encoded surrogate
      "\"\\ud800\"",
      "NaN",
      "\"a\nb\"",
      too_deep,
      std::string(64, '{') + "}",
  };
  for (const auto& text : refused) {
    JsonParse parsed = parse_json_text(text);
    EXPECT_FALSE(parsed.value) << "accepted: " << text.substr(0, 40);
    EXPECT_FALSE(parsed.error.empty());
  }
}

TEST(CompactJson, ParseFaultsNameTheirPosition) {
  EXPECT_NE(parse_json_text("{\n  \"a\": }").error.find("line 2"), std::string::npos);
  EXPECT_NE(parse_json_text(std::string(128, '[')).error.find("column 128"), std::string::npos);
}

// The fault goes out as text/plain; charset=utf-8, so it must be UTF-8 even when the input is not.
TEST(CompactJson, ParseFaultsAreUtf8TextWhateverTheInput) {
  for (const std::string text : {"[\"\xff\"]", "[\"\xc3(\"]", "[\"a\xe9\x62\"]", "\"\xed\xa0\x80\"",
                                 "[\"\xf0\x9f\x98\"]", "\xfe"}) {
    JsonParse parsed = parse_json_text(text);
    ASSERT_FALSE(parsed.value) << text;
    EXPECT_NO_THROW(to_compact_json(json(parsed.error))) << "not UTF-8: " << parsed.error;
  }
  // Valid text in the description is kept as it is.
  EXPECT_NE(parse_json_text("[\"集").error.find("集"), std::string::npos);
}

TEST(CompactJson, WriterRefusesStringsThatAreNotUtf8) {
  json bad = json::object({{"note", std::string("\xff")}});
  EXPECT_THROW(to_compact_json(bad), std::invalid_argument);
  json bad_key = json::object({{std::string("\xc3"), 1}});
  EXPECT_THROW(to_compact_json(bad_key), std::invalid_argument);
}

TEST(StateDocument, DefaultKeepsItsNumberKindsThroughAFile) {
  json original = default_state();
  std::string text = to_compact_json(original);
  JsonParse again = parse_json_text(text);
  ASSERT_TRUE(again.value);
  EXPECT_EQ(*again.value, original);
  EXPECT_EQ(to_compact_json(*again.value), text);
  EXPECT_EQ(original["settings"].size(), 29u);
  EXPECT_EQ(original["session"].size(), 14u);
  EXPECT_FALSE(original.contains("settingsUpdatedAt"));
  EXPECT_FALSE(original.contains("sessionUpdatedAt"));
}

TEST(StateDocument, StampAndOrderingRule) {
  struct Case {
    const char* stored;
    const char* incoming;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"updatedAt":0})", R"({"updatedAt":0})", true},
      {R"({"updatedAt":0})", R"({})", true},
      {R"({"updatedAt":0})", "[1]", true},
      {R"({"updatedAt":0})", "null", true},
      {R"({})", R"({"updatedAt":"x"})", true},
      {"[5]", R"({"updatedAt":1})", true},
      {R"({"updatedAt":1.5})", R"({"updatedAt":1})", true},
      {R"({"updatedAt":-3})", R"({})", true},
      {R"({"updatedAt":"1000"})", R"({"updatedAt":0})", true},
      {R"({"updatedAt":1000})", R"({"updatedAt":1001})", true},
      {R"({"updatedAt":1000})", R"({"updatedAt":1000})", false},
      {R"({"updatedAt":1000})", R"({"updatedAt":999})", false},
      {R"({"updatedAt":1000})", R"({"updatedAt":1001.0})", false},
      {R"({"updatedAt":1000})", R"({"updatedAt":1e4})", false},
      {R"({"updatedAt":1000})", R"({"updatedAt":-5})", false},
      {R"({"updatedAt":1000})", R"({"updatedAt":"1001"})", false},
      {R"({"updatedAt":1000})", R"({"updatedAt":null})", false},
      {R"({"updatedAt":1000})", R"({})", false},
      {R"({"updatedAt":1000})", "[1001]", false},
      {R"({"updatedAt":1})", R"({"updatedAt":-0})", false},
      {R"({"updatedAt":1000})", R"({"updatedAt":18446744073709551615})", true},
      {R"({"updatedAt":1000})", R"({"updatedAt":18446744073709551616})", false},
      {R"({"updatedAt":18446744073709551615})", R"({"updatedAt":18446744073709551615})", false},
  };
  for (const auto& c : cases) {
    json stored = json::parse(c.stored);
    json incoming = json::parse(c.incoming);
    EXPECT_EQ(accepts_update(stored, incoming), c.accepted)
        << "stored " << c.stored << ", incoming " << c.incoming;
  }
}

}  // namespace
}  // namespace quenlark
