// The built page as the host embeds it: markup, hashed names and the font faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "local_server/frontend_assets.hpp"

using quenlark::FrontendAssets;

namespace {

// Returns an empty string both for a path missing from the table and for an empty file, so callers
// that care assert non-empty.
std::string text_of(std::string_view path) {
  const auto* file = FrontendAssets::get(path);
  if (file == nullptr) return {};
  return {reinterpret_cast<const char*>(file->data.data()), file->data.size()};
}

// Counts non-overlapping matches by walking a regex iterator from the start of the text to its
// end.
int count(const std::string& text, const std::regex& pattern) {
  return static_cast<int>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), {}));
}

// The unicode-range of one @font-face rule as inclusive code point ranges ("U+30-39,U+3042").
std::vector<std::pair<char32_t, char32_t>> unicode_ranges(const std::string& rule) {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  std::smatch list;
  // Only the first unicode-range declaration in the rule is read; a rule without one yields no
  // ranges.
  if (!std::regex_search(rule, list, std::regex(R"(unicode-range:([^;]*))"))) return ranges;
  const std::string text = list[1];
  const std::regex one(R"(U\+([0-9A-Fa-f]+)(?:-([0-9A-Fa-f]+))?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), one); it != std::sregex_iterator();
       ++it) {
    // Entries are hex. "U+30-39" gives (0x30, 0x39), and a lone "U+3042" gives (0x3042, 0x3042),
    // with both ends inclusive.
    const auto first = static_cast<char32_t>(std::stoul((*it)[1], nullptr, 16));
    const auto last =
        (*it)[2].matched ? static_cast<char32_t>(std::stoul((*it)[2], nullptr, 16)) : first;
    ranges.emplace_back(first, last);
  }
  return ranges;
}

std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  // Decodes by the lead byte alone, without checking continuation bytes, so it expects well-formed
  // UTF-8 such as the literal below.
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload bits. For 集 (E9 9B 86) the length is 3, so the mask
    // is 0x3F >> 2 = 0x0F, giving 9, then 9 << 6 | 0x1B = 0x25B, then 0x25B << 6 | 0x06 = 0x96C6.
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

// Kana, kanji and punctuation from the page's default Japanese texts.
constexpr std::string_view japanese_sample =
    "集中しています。コメントは休憩中に読みます。少し会話しています。学習タイマーは一時停止中です。"
    "まもなく学習を始めます。筋トレ回";

}  // namespace

TEST(PageBuild, PageHasItsMarkupInOrder) {
  const std::string page = text_of("index.html");
  ASSERT_FALSE(page.empty()) << "index.html is not embedded";
  const std::string policy =
      "default-src 'self'; base-uri 'none'; form-action 'self'; object-src 'none'; script-src "
      "'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
      "font-src 'self'; connect-src 'self'; media-src 'self'; worker-src 'self' blob:";
  // Puts a backslash before every regex metacharacter ("$&" reinserts the matched character), so
  // the policy is matched literally.
  const std::string escaped_policy =
      std::regex_replace(policy, std::regex(R"([.*+?^${}()|\[\]\\])"), R"(\$&)");
  // The first pattern is anchored with ^ and the last with $, so nothing may come before the
  // doctype or after the closing html tag. Script and sheet names must carry an 8-character tag.
  const std::vector<std::string> in_order = {
      R"(^<!doctype html>\s*<html lang="ja">\s*<head>)",
      R"(<meta charset="UTF-8"\s*/?>)",
      R"(<meta name="viewport" content="width=device-width, initial-scale=1.0"\s*/?>)",
      R"(<meta name="theme-color" content="#111715"\s*/?>)",
      R"(<meta\s+http-equiv="Content-Security-Policy"\s+content=")" + escaped_policy + R"("\s*/?>)",
      R"(<title>Quenlark</title>)",
      R"(<script type="module" crossorigin src="/assets/index-[A-Za-z0-9_-]{8}\.js"></script>)",
      R"(<link rel="stylesheet" crossorigin href="/assets/index-[A-Za-z0-9_-]{8}\.css"\s*/?>)",
      R"(</head>\s*<body>\s*<div id="root"></div>\s*</body>\s*</html>\s*$)",
  };
  // Nothing but blanks between the elements.
  std::string whole;
  // Joining the patterns with \s* lets only whitespace separate the elements, and one search must
  // match them all in this order.
  for (const auto& part : in_order) whole += (whole.empty() ? "" : R"(\s*)") + part;
  EXPECT_TRUE(std::regex_search(page, std::regex(whole))) << page;
}

TEST(PageBuild, NamesEveryFileByContentHashAndLoadsEachFontFromItsOwnFile) {
  const std::string page = text_of("index.html");
  std::smatch script, sheet;
  // The capture drops the leading slash, since table paths are stored without it.
  ASSERT_TRUE(std::regex_search(page, script, std::regex(R"(src="/(assets/[^"]+\.js)\")")));
  ASSERT_TRUE(std::regex_search(page, sheet, std::regex(R"(href="/(assets/[^"]+\.css)\")")));
  ASSERT_NE(FrontendAssets::get(script[1].str()), nullptr) << script[1];
  const std::string css = text_of(sheet[1].str());
  ASSERT_FALSE(css.empty()) << sheet[1] << " is not embedded";

  // Every embedded file is the page, the script, the style sheet, a font, or a part of the page
  // that the script loads later (a script chunk, with its own sheet), named by the script.
  const std::regex font_name(
      R"(assets/(noto-sans-jp-(\d+|cyrillic|vietnamese|latin-ext|latin)|inter-latin|jetbrains-mono-latin)-wght-normal-[A-Za-z0-9_-]{8}\.woff2)");
  // Font names end in .woff2, so they never match this pattern, which accepts only .js and .css.
  const std::regex later_part(R"(assets/[A-Za-z][A-Za-z0-9]*-[A-Za-z0-9_-]{8}\.(js|css))");
  const std::string entry = text_of(script[1].str());
  std::set<std::string> fonts;
  std::size_t later_parts = 0;
  for (const auto& file : FrontendAssets::files()) {
    const std::string path(file.path);
    if (path == "index.html" || path == script[1] || path == sheet[1]) continue;
    if (std::regex_match(path, later_part)) {
      // A later part must appear inside double quotes in the entry script, which is how the script
      // names the exact path it loads.
      EXPECT_NE(entry.find('"' + path + '"'), std::string::npos)
          << path << " is embedded but the script never loads it";
      EXPECT_EQ(text_of(path).find("@font-face"), std::string::npos)
          << path << " declares fonts: they belong to the page's own sheet";
      ++later_parts;
      continue;
    }
    EXPECT_TRUE(std::regex_match(path, font_name)) << "unexpected file " << path;
    fonts.insert(path);
  }
  // Unexpected files are still added to fonts, so this sum holds only when index.html, the script
  // and the sheet are each in the table.
  EXPECT_EQ(FrontendAssets::files().size(), 3 + fonts.size() + later_parts);

  // The sheet opens with the font faces, each loading one embedded file by its address.
  const std::regex face(R"(@font-face\{([^}]*)\})");
  // rfind with position 0 is a prefix test: the sheet's first bytes must be "@font-face{".
  EXPECT_EQ(css.rfind("@font-face{", 0), 0u) << "the style sheet does not open with its fonts";
  std::set<std::string> families;
  std::vector<std::pair<char32_t, char32_t>> japanese_ranges;
  std::set<std::string> loaded;
  for (auto it = std::sregex_iterator(css.begin(), css.end(), face); it != std::sregex_iterator();
       ++it) {
    const std::string rule = (*it)[1];
    SCOPED_TRACE(rule.substr(0, 160));
    std::smatch family, url;
    ASSERT_TRUE(std::regex_search(rule, family, std::regex(R"re(font-family:\s*"?([^;"]+)"?)re")));
    families.insert(family[1]);
    EXPECT_NE(rule.find("font-display:swap"), std::string::npos);
    EXPECT_NE(rule.find("font-style:normal"), std::string::npos);
    ASSERT_TRUE(std::regex_search(
        rule, url,
        std::regex(R"(src:url\(/(assets/[^)]+\.woff2)\)\s*format\("woff2-variations"\))")))
        << "not loaded from one embedded woff2 file";
    EXPECT_TRUE(fonts.count(url[1])) << url[1] << " is not embedded";
    loaded.insert(url[1]);
    // JetBrains Mono is checked for weights 100 to 800 and the other families for 100 to 900.
    const std::string weight = family[1] == "JetBrains Mono Variable" ? "100 800" : "100 900";
    EXPECT_NE(rule.find("font-weight:" + weight), std::string::npos);
    // Only the Japanese family may declare unicode-range; the Latin families carry none.
    EXPECT_EQ(rule.find("unicode-range") != std::string::npos,
              family[1] == "Noto Sans JP Variable");
    if (family[1] == "Noto Sans JP Variable") {
      // Ranges are pooled across all Japanese faces, since a character may be covered by any one
      // of the files.
      for (const auto& range : unicode_ranges(rule)) japanese_ranges.push_back(range);
    }
  }
  // The page's three typefaces, however their packages split them into files.
  EXPECT_EQ(families, (std::set<std::string>{"Inter Variable", "JetBrains Mono Variable",
                                             "Noto Sans JP Variable"}));
  // Between them the Japanese faces cover what the page shows in Japanese.
  for (char32_t c : code_points(japanese_sample)) {
    // Each sample code point must lie inside at least one pooled range, with both ends inclusive.
    EXPECT_TRUE(std::any_of(japanese_ranges.begin(), japanese_ranges.end(),
                            [c](const auto& r) { return r.first <= c && c <= r.second; }))
        << "no Japanese face covers U+" << std::hex << static_cast<unsigned>(c);
  }
  // Together with the check above, every embedded font file is loaded by some face, and no face
  // loads a file outside the table.
  EXPECT_EQ(loaded, fonts) << "every font file belongs to exactly one face";
  // No data: URL may appear anywhere in the sheet, which keeps font bytes out of the stylesheet.
  EXPECT_EQ(count(css, std::regex(R"(url\(data:)")), 0) << "a font is inlined into the sheet";
}
