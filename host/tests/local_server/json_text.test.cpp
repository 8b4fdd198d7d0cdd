/*
 * Tests the JSON reader (parse_json_text) and writer (to_compact_json) as a pair, and the
 * state-document helpers built on them. Most cases are tables of input and expected output: each
 * text is read, written back, and compared byte for byte, and some cases read the written text
 * again to check that the value survives. Refusals must give no value and a non-empty error that
 * names a line or column and is valid UTF-8 whatever the input was. The state tests cover the
 * default document, the stamp rule for saves, a case table shared with the page, and the stored
 * text with its stamp.
 */
#include "local_server/json_text.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "local_server/json_compactor.hpp"
#include "local_server/state_document.hpp"

namespace quenlark {
namespace {

using nlohmann::json;

// Text in, the stored form out: the reader and the writer together.
TEST(CompactJson, RewritesAcceptedTextInTheStoredForm) {
  // in is what the reader gets; out is the exact text the writer must produce from it.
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
  // An ASSERT inside the loop ends the whole test at the first input that fails to read, and
  // prints the reader's error with it.
  for (const auto& c : cases) {
    JsonParse parsed = parse_json_text(c.in);
    ASSERT_TRUE(parsed.value) << c.in << ": " << parsed.error;
    EXPECT_EQ(to_compact_json(*parsed.value), c.out) << "for " << c.in;
  }
}

// A depth of 127 nested containers is accepted and 128 is refused; brackets inside a string do not
// count, so 200 of them in deep_in_string are fine.
TEST(CompactJson, RefusesTextThatIsNotExactlyOneValue) {
  const std::string deepest_allowed = std::string(127, '[') + std::string(127, ']');
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  const std::string deep_in_string = "\"" + std::string(200, '[') + "\"";
  ASSERT_TRUE(parse_json_text(deepest_allowed).value);
  ASSERT_TRUE(parse_json_text(deep_in_string).value);

  // Refused here: a byte-order mark, text after the value, a trailing comma, single quotes,
  // numbers too large for a double, bytes that are not UTF-8, a lone surrogate escape, a raw
  // newline in a string, and too much nesting. The last two strings are built with an explicit
  // length so that the NUL byte and what follows stay part of the text.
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
      std::string("[1]\0", 4),  // the library's reader takes a NUL byte for the text's end
      std::string("{}\0{\"x\"", 6),
  };
  // substr(0, 40) keeps the failure message short for the long too_deep text.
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
  // Each text carries bytes that are not UTF-8 in a different place, including a truncated
  // multi-byte sequence and a lone lead byte outside any string; the loop variable is a
  // std::string copied from each literal.
  for (const std::string text : {"[\"\xff\"]", "[\"\xc3(\"]", "[\"a\xe9\x62\"]", "\"\xed\xa0\x80\"",
                                 "[\"\xf0\x9f\x98\"]", "\xfe"}) {
    JsonParse parsed = parse_json_text(text);
    ASSERT_FALSE(parsed.value) << text;
    // The reader refuses text that is not UTF-8, so the fault read back as a JSON string proves it.
    EXPECT_TRUE(parse_json_text(to_compact_json(json(parsed.error))).value)
        << "not UTF-8: " << parsed.error;
  }
  // Valid text in the description is kept as it is.
  EXPECT_NE(parse_json_text("[\"集").error.find("集"), std::string::npos);
}

// UTF-8 is checked once, when a document is read: no string that is not UTF-8, as a value or as a
// key, gets as far as the writer.
TEST(CompactJson, StringsThatAreNotUtf8AreRefusedWhenRead) {
  // The three texts put a bad byte in a value, in a key, and in a string inside an array. The
  // literal is split after "\xe9" because a hex escape would otherwise take the following "b" as
  // another digit.
  for (const std::string text : {"{\"note\":\"\xff\"}", "{\"\xc3\":1}",
                                 "{\"a\":[\"\xe9"
                                 "b\"]}"}) {
    JsonParse parsed = parse_json_text(text);
    EXPECT_FALSE(parsed.value) << "accepted: " << text;
    EXPECT_NE(parsed.error.find("column"), std::string::npos) << parsed.error;
  }
}

// Strings are copied in runs between the bytes that need escapes: escapes at either end, side by
// side, alone, and multi-byte text on both sides of them.
TEST(CompactJson, EscapesAtTheEdgesOfCopiedRuns) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each case is also read back from what was written, so the escapes chosen by the writer must
  // decode to the same value.
  const Case cases[] = {
      {R"("")", R"("")"},
      {R"("\n")", R"("\n")"},
      {R"("\"abc")", R"("\"abc")"},
      {R"("abc\\")", R"("abc\\")"},
      {R"("\t\t\u0000\u001e")", R"("\t\t\u0000\u001e")"},
      {R"("集\n中\"😀")", "\"集\\n中\\\"😀\""},
      {R"("\u007f\u0080\u07ff\u0800\uffff\udbff\udfff")",
       "\"\x7f\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf\""},
      {R"({"a\nb":"c\rd","集":"\f"})", R"({"a\nb":"c\rd","集":"\f"})"},
  };
  for (const auto& c : cases) {
    JsonParse parsed = parse_json_text(c.in);
    ASSERT_TRUE(parsed.value) << c.in << ": " << parsed.error;
    std::string written = to_compact_json(*parsed.value);
    EXPECT_EQ(written, c.out) << "for " << c.in;
    JsonParse again = parse_json_text(written);
    ASSERT_TRUE(again.value) << written << ": " << again.error;
    EXPECT_EQ(*again.value, *parsed.value) << "for " << c.in;
  }
}

// Writing the default and reading it back must give an equal value and then the same text, so no
// integer turns into a float or the other way round. The member counts pin the shape of the
// default, and neither stamp key is present in it.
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

// From the table: a stored document with no usable stamp (missing, fractional, negative, a string,
// or not an object) has stamp 0, and then any save is accepted. Otherwise only an incoming
// unsigned integer that is strictly greater passes. For a stored stamp of 1000, the incoming 1001
// passes, but 1000, 999, 1001.0, -5, "1001", null and a missing stamp do not. "-0" reads as the
// integer 0, so it fails against 1.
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
    // The stored stamp as the load keeps it, the incoming one as a save reads it.
    const std::uint64_t stored = store_document(json::parse(c.stored))->stamp;
    const auto incoming = compact_json_text(c.incoming);
    ASSERT_TRUE(incoming) << c.incoming;
    EXPECT_EQ(accepts_update(stored, incoming->updated_at), c.accepted)
        << "stored " << c.stored << ", incoming " << c.incoming;
  }
}

// "settings.messages.idle" as a pointer into the document.
json::json_pointer dotted_path(const std::string& dotted) {
  // The dotted form "settings.messages.idle" becomes "/settings/messages/idle".
  std::string pointer = "/" + dotted;
  for (char& c : pointer) {
    if (c == '.') c = '/';
  }
  return json::json_pointer(pointer);
}

// One case of the shared table, applied to the host's default document.
json page_document_case(const json& c) {
  // A member the helper does not know fails the case, so a misspelled key in the shared table
  // cannot be silently ignored.
  for (const auto& [key, value] : c.items()) {
    const bool known =
        key == "name" || key == "usable" || key == "replace" || key == "drop" || key == "set";
    EXPECT_TRUE(known) << "unknown member " << key << " in " << c.dump();
  }
  // A case starts from its "replace" document when it has one, otherwise from the host's default.
  // Drops are applied before sets, so a path that appears in both ends up holding the set value.
  json document = c.contains("replace") ? c["replace"] : default_state();
  const json drops = c.value("drop", json::array());
  const json sets = c.value("set", json::object());
  for (const auto& path : drops) {
    const json::json_pointer pointer = dotted_path(path.get<std::string>());
    EXPECT_TRUE(document.contains(pointer)) << "nothing to drop at " << path;
    // The member is erased from its parent object, found through parent_pointer() and the last
    // reference token back().
    document[pointer.parent_pointer()].erase(pointer.back());
  }
  for (const auto& [path, value] : sets.items()) {
    document[dotted_path(path)] = value;
  }
  return document;
}

// The page's normaliser tests read the same table, so the two sides cannot drift apart.
TEST(StateDocument, PageCanUseExactlyTheSharedTablesUsableDocuments) {
  // QUENLARK_PAGE_DOCUMENTS is a path macro given to the build. A missing file fails the test, and
  // an empty case list is refused so that the test cannot pass having checked nothing.
  std::ifstream file(QUENLARK_PAGE_DOCUMENTS);
  ASSERT_TRUE(file) << QUENLARK_PAGE_DOCUMENTS;
  const json table = json::parse(file);
  const json& cases = table.at("cases");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const json document = page_document_case(c);
    EXPECT_EQ(page_can_use(document), c.at("usable").get<bool>())
        << c.at("name") << ": " << to_compact_json(document);
  }
}

TEST(StateDocument, StoredDocumentIsTheFileFormWithItsStamp) {
  // The stored text is the writer's form: keys are sorted and 1.50 is written as 1.5. A stamp of
  // 12 is kept, while a fractional stamp or a document that is not an object gives stamp 0.
  JsonParse parsed = parse_json_text(R"({"z":1.50,"updatedAt":12,"a":"集"})");
  ASSERT_TRUE(parsed.value);
  SharedDocument stored = store_document(*parsed.value);
  EXPECT_EQ(stored->text, R"({"a":"集","updatedAt":12,"z":1.5})");
  EXPECT_EQ(stored->stamp, 12u);
  EXPECT_EQ(store_document(json::parse(R"({"updatedAt":1.5})"))->stamp, 0u);
  EXPECT_EQ(store_document(json::parse("[7]"))->stamp, 0u);
}

}  // namespace
}  // namespace quenlark
