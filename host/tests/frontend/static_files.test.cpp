// The embedded page over HTTP, against the real host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_test_support.hpp"
#include "local_server/ascii_text.hpp"
#include "local_server/frontend_assets.hpp"

using quenlark::FrontendAssets;
using quenlark::FrontendFile;
namespace qt = quenlark::test;

namespace {

// Picks the first asset in table order whose path starts with "assets/" and ends with the suffix.
// It throws when there is none, which fails the calling test.
const FrontendFile& first_asset(std::string_view suffix) {
  const auto table = FrontendAssets::files();
  const auto it = std::find_if(table.begin(), table.end(), [&](const FrontendFile& f) {
    return f.path.starts_with("assets/") && f.path.ends_with(suffix);
  });
  if (it == table.end()) throw std::runtime_error("the page has no *" + std::string(suffix));
  return *it;
}

std::string bytes_of(const FrontendFile& file) {
  return {reinterpret_cast<const char*>(file.data.data()), file.data.size()};
}

// Index of the first header of that name, or -1.
long header_index(const qt::HttpResponse& r, std::string_view name) {
  for (std::size_t i = 0; i < r.headers.size(); ++i) {
    if (quenlark::equals_ignoring_case(r.headers[i].first, name)) return static_cast<long>(i);
  }
  return -1;
}

::testing::AssertionResult has_guard_headers(const qt::HttpResponse& r) {
  // Each of these headers must appear exactly once with exactly this value; the first one that
  // does not is reported with the whole response.
  const std::pair<const char*, const char*> wanted[] = {
      {"x-content-type-options", "nosniff"},
      {"referrer-policy", "no-referrer"},
      {"cross-origin-resource-policy", "same-origin"}};
  for (const auto& [name, value] : wanted) {
    if (r.header_count(name) != 1 || *r.header(name) != value)
      return ::testing::AssertionFailure()
             << "header " << name << " is not once \"" << value << "\" in " << qt::describe(r);
  }
  return ::testing::AssertionSuccess();
}

// One host process serves the whole suite. It is started once in SetUpTestSuite, and every test's
// SetUp fails with the start's message if starting failed.
class StaticFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new qt::HostProcess();
    started_ = host_->start();
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started_); }

  static qt::HostProcess* host_;
  static ::testing::AssertionResult started_;
};

qt::HostProcess* StaticFiles::host_ = nullptr;
::testing::AssertionResult StaticFiles::started_ = ::testing::AssertionFailure();

}  // namespace

TEST_F(StaticFiles, AnswersEveryPathWithAFileOrThePage) {
  const FrontendFile& page = *FrontendAssets::get("index.html");
  const FrontendFile& script = first_asset(".js");
  const FrontendFile& sheet = first_asset(".css");
  const FrontendFile& font = first_asset(".woff2");
  // For example "assets/index-abcdefgh.css" gives "index-abcdefgh.css", which is used to build the
  // backslash and %2F variants.
  const std::string sheet_name(sheet.path.substr(std::string_view("assets/").size()));
  // Hashed assets are cached for 31536000 s (365 days) as immutable, while the page gets no-cache,
  // so a new build's names are seen on the next load.
  const std::string immutable = "public, max-age=31536000, immutable";

  struct Case {
    std::string method;
    std::string target;
    const FrontendFile* served;
    std::string content_type;
    std::string cache_control;
  };
  // Query strings and extra leading slashes are ignored, a backslash after "assets" counts as a
  // slash, and %2F is not decoded. Any path that names no file gets the page with 200.
  const Case cases[] = {
      {"GET", "/", &page, "text/html", "no-cache"},
      {"GET", "/?view=overlay", &page, "text/html", "no-cache"},
      {"GET", "/overlay", &page, "text/html", "no-cache"},
      {"GET", "//overlay", &page, "text/html", "no-cache"},
      {"GET", "/overlay?view=x", &page, "text/html", "no-cache"},
      {"GET", "/index.html", &page, "text/html", "no-cache"},
      // Names of no file: the page, never an error.
      {"GET", "/main", &page, "text/html", "no-cache"},
      {"GET", "/overlay/", &page, "text/html", "no-cache"},
      {"GET", "/Overlay", &page, "text/html", "no-cache"},
      {"GET", "/assets/missing.js", &page, "text/html", "no-cache"},
      {"GET", "/assets%2F" + sheet_name, &page, "text/html", "no-cache"},
      {"GET", "/api/state/", &page, "text/html", "no-cache"},
      {"GET", "/" + std::string(sheet.path), &sheet, "text/css", immutable},
      {"GET", "/assets\\" + sheet_name, &sheet, "text/css", immutable},
      {"GET", "///" + std::string(sheet.path) + "?v=2", &sheet, "text/css", immutable},
      {"GET", "/" + std::string(script.path), &script, "text/javascript", immutable},
      {"GET", "/" + std::string(font.path), &font, "font/woff2", immutable},
      // Other methods that pass the guard are served alike.
      {"POST", "/index.html", &page, "text/html", "no-cache"},
      {"DELETE", "/" + std::string(script.path), &script, "text/javascript", immutable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    // The Origin is the one the guard accepts here; a foreign one is refused in
    // ForeignPagesCannotPostToThePage.
    const auto r = qt::http_request(c.method, c.target, {{"Origin", "http://127.0.0.1:47831"}});
    ASSERT_EQ(r.status, 200) << qt::describe(r);
    EXPECT_TRUE(r.body == bytes_of(*c.served))
        << "body of " << r.body.size() << " bytes is not " << c.served->path;
    ASSERT_NE(r.header("content-type"), nullptr);
    ASSERT_NE(r.header("cache-control"), nullptr);
    EXPECT_EQ(*r.header("content-type"), c.content_type);
    EXPECT_EQ(*r.header("cache-control"), c.cache_control);
    // content-type must be sent before cache-control.
    EXPECT_LT(header_index(r, "content-type"), header_index(r, "cache-control"));
    EXPECT_TRUE(has_guard_headers(r));
  }
}

TEST_F(StaticFiles, HeadGivesTheHeadersAndLengthWithoutBody) {
  const FrontendFile& script = first_asset(".js");
  qt::RequestOptions head;
  head.head = true;
  qt::HttpConnection connection;
  ASSERT_TRUE(connection.connect());
  // The same connection is used again below, so any body bytes after a HEAD response would corrupt
  // the next response.
  const auto r = connection.request("HEAD", "/" + std::string(script.path), {}, {}, head);
  ASSERT_EQ(r.status, 200) << qt::describe(r);
  EXPECT_TRUE(r.body.empty());
  ASSERT_NE(r.header("content-length"), nullptr);
  // The length is the size a GET would send, even though no body follows.
  EXPECT_EQ(*r.header("content-length"), std::to_string(script.data.size()));
  EXPECT_EQ(*r.header("content-type"), "text/javascript");
  EXPECT_TRUE(has_guard_headers(r));
  // No stray body bytes: the next answer on the same connection is read cleanly.
  const auto next = connection.request("GET", "/index.html");
  EXPECT_EQ(next.status, 200) << qt::describe(next);
  EXPECT_EQ(*next.header("content-type"), "text/html");
}

TEST_F(StaticFiles, ForeignPagesCannotPostToThePage) {
  const auto r = qt::http_request("POST", "/index.html", {{"Origin", "http://evil.example"}});
  // The refusal has an empty body and carries none of the guard headers that the served answers
  // carry.
  EXPECT_EQ(r.status, 403) << qt::describe(r);
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(r.header("x-content-type-options"), nullptr);
}

TEST_F(StaticFiles, TheControlViewRefusesForeignFramesAndTheOverlayStaysEmbeddable) {
  const std::string sheet = "/" + std::string(first_asset(".css").path);
  struct Case {
    std::string target;
    bool framing_refused;
  };
  // The overlay view is chosen when the path is exactly "/overlay", or when the first "view"
  // parameter, after percent-decoding, is exactly "overlay". Case matters, a name with no value
  // does not count, and an absolute-form target is judged by its path.
  const Case cases[] = {
      {"/", true},
      {"/index.html", true},
      {"/main", true},
      {"/overlay/", true},
      {"/Overlay", true},
      {"//overlay", true},  // the page sees the path "//overlay": the control view
      {"/?view=Overlay", true},
      {"/?view=x&view=overlay", true},
      {"/?view", true},
      {"/?viewx=overlay", true},
      {"http://127.0.0.1:47831/", true},
      {"/overlay", false},
      {"/overlay?view=x", false},
      {"/?view=overlay", false},
      {"/?a=1&view=overlay&view=x", false},
      {"/?view=%6Fverlay", false},
      {"/main?v%69ew=overlay", false},
      {"http://127.0.0.1:47831/overlay", false},
      {sheet, true},  // every answer but the overlay view's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto r = qt::http_request("GET", c.target);
    ASSERT_EQ(r.status, 200) << qt::describe(r);
    if (c.framing_refused) {
      // Each framing header must be present exactly once.
      ASSERT_EQ(r.header_count("content-security-policy"), 1u) << qt::describe(r);
      ASSERT_EQ(r.header_count("x-frame-options"), 1u) << qt::describe(r);
      EXPECT_EQ(*r.header("content-security-policy"), "frame-ancestors 'none'");
      EXPECT_EQ(*r.header("x-frame-options"), "DENY");
    } else {
      // The overlay view may be framed, so neither framing header is sent.
      EXPECT_EQ(r.header("content-security-policy"), nullptr) << qt::describe(r);
      EXPECT_EQ(r.header("x-frame-options"), nullptr) << qt::describe(r);
    }
  }
}
