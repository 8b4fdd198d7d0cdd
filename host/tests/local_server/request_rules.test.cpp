/*
 * Tests the request rules without a socket. guard_allows judges a request by its headers,
 * add_guard_headers and guard_refusal shape the answers, has_json_content_type and read_json_body
 * check PUT bodies, and match_route turns a method and a path into a RouteKind. make_request fixes
 * the target at /api/state, so only the method and the headers change from case to case. Each
 * table prints its case with any failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "local_server/json_body.hpp"
#include "local_server/request_guard.hpp"
#include "local_server/routes.hpp"

namespace quenlark {
namespace {

// The target is always /api/state, since these rules are judged by method and headers alone.
HttpRequest make_request(std::string method, std::vector<HttpHeader> headers) {
  HttpRequest request;
  request.method = std::move(method);
  request.target = "/api/state";
  request.headers = std::move(headers);
  return request;
}

TEST(RequestGuard, DecidesByHostFetchSiteAndOrigin) {
  struct Case {
    const char* method;
    std::vector<HttpHeader> headers;
    bool allowed;
  };
  const Case cases[] = {
      {"GET", {{"Host", "127.0.0.1:47831"}}, true},
      {"GET", {{"host", "localhost:47831"}}, true},
      {"GET", {}, false},
      {"GET", {{"Host", "LOCALHOST:47831"}}, false},
      {"GET", {{"Host", "localhost:47832"}}, false},
      {"GET", {{"Host", "localhost"}}, false},
      {"GET", {{"Host", "[::1]:47831"}}, false},
      {"GET", {{"Host", "127.0.0.1:47831 "}}, false},
      {"GET", {{"Host", "127.0.0.1:47831\x01"}}, false},
      {"GET", {{"Host", "evil.example"}, {"Host", "127.0.0.1:47831"}}, false},
      {"GET", {{"Host", "127.0.0.1:47831"}, {"Host", "evil.example"}}, true},
      // GET and HEAD are judged by their host alone.
      {"GET", {{"Host", "127.0.0.1:47831"}, {"Origin", "http://evil.example"}}, true},
      {"HEAD", {{"Host", "127.0.0.1:47831"}, {"Sec-Fetch-Site", "cross-site"}}, true},
      {"PUT", {{"Host", "127.0.0.1:47831"}}, true},
      {"PUT", {{"Host", "127.0.0.1:47831"}, {"Origin", "http://127.0.0.1:47831"}}, true},
      {"PUT", {{"Host", "127.0.0.1:47831"}, {"Origin", "http://localhost:47831"}}, true},
      {"PUT", {{"Host", "127.0.0.1:47831"}, {"Origin", "null"}}, false},
      {"PUT", {{"Host", "127.0.0.1:47831"}, {"Origin", ""}}, false},
      {"PUT", {{"Host", "127.0.0.1:47831"}, {"Origin", "http://127.0.0.1:47831/"}}, false},
      {"PUT", {{"Host", "127.0.0.1:47831"}, {"Origin", "https://127.0.0.1:47831"}}, false},
      {"PUT", {{"Host", "127.0.0.1:47831"}, {"Origin", "http://127.0.0.1:47832"}}, false},
      {"PUT", {{"Host", "127.0.0.1:47831"}, {"Origin", "HTTP://127.0.0.1:47831"}}, false},
      // A value that is not text counts as absent.
      {"PUT", {{"Host", "127.0.0.1:47831"}, {"Origin", "http://evil.example\x80"}}, true},
      {"POST", {{"Host", "127.0.0.1:47831"}, {"Sec-Fetch-Site", "cross-site"}}, false},
      {"POST",
       {{"Host", "127.0.0.1:47831"},
        {"Sec-Fetch-Site", "cross-site"},
        {"Origin", "http://127.0.0.1:47831"}},
       false},
      {"POST", {{"Host", "127.0.0.1:47831"}, {"Sec-Fetch-Site", "same-origin"}}, true},
      {"POST", {{"Host", "127.0.0.1:47831"}, {"Sec-Fetch-Site", "Cross-Site"}}, true},
      {"POST", {{"Host", "127.0.0.1:47831"}, {"Sec-Fetch-Site", "cross-site\xff"}}, true},
      {"POST",
       {{"Host", "127.0.0.1:47831"},
        {"Sec-Fetch-Site", "same-site"},
        {"Sec-Fetch-Site", "cross-site"}},
       true},
      {"OPTIONS", {{"Host", "127.0.0.1:47831"}, {"Origin", "http://evil.example"}}, false},
      {"DELETE", {{"Host", "127.0.0.1:47831"}, {"Origin", "http://evil.example"}}, false},
  };
  for (const auto& c : cases) {
    HttpRequest request = make_request(c.method, c.headers);
    std::string shown = c.method;
    // shown collects the method and every header into the failure message.
    for (const auto& h : c.headers) shown += " | " + h.name + ": " + h.value;
    EXPECT_EQ(guard_allows(request), c.allowed) << shown;
  }
}

TEST(RequestGuard, AnswersGetTheSecurityHeadersOnceAndRefusalsNone) {
  HttpResponse passed;
  passed.status = 404;
  passed.headers = {{"X-Content-Type-Options", "sniff"}, {"content-type", "text/plain"}};
  // add_guard_headers leaves the status alone. It removes the route's own X-Content-Type-Options,
  // whatever its case, and appends its headers in lowercase after the others, so content-type
  // moves to the front.
  add_guard_headers(passed);
  EXPECT_EQ(passed.status, 404u);
  // A header the route set under another case is replaced, not doubled; then the two that refuse
  // framing, since the answer is not marked frameable.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"content-type", "text/plain"},
      {"x-content-type-options", "nosniff"},
      {"referrer-policy", "no-referrer"},
      {"cross-origin-resource-policy", "same-origin"},
      {"content-security-policy", "frame-ancestors 'none'"},
      {"x-frame-options", "DENY"},
  };
  ASSERT_EQ(passed.headers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(passed.headers[i].name, expected[i].first);
    EXPECT_EQ(passed.headers[i].value, expected[i].second);
  }

  HttpResponse overlay;
  // A frameable answer gets only the three general headers, without the two that refuse framing.
  overlay.frameable = true;
  add_guard_headers(overlay);
  ASSERT_EQ(overlay.headers.size(), 3u);
  for (const auto& h : overlay.headers) {
    EXPECT_NE(h.name, "content-security-policy");
    EXPECT_NE(h.name, "x-frame-options");
  }

  // A refusal is a bare 403 with no headers and no body, not even the guard headers.
  HttpResponse refused = guard_refusal();
  EXPECT_EQ(refused.status, 403u);
  EXPECT_TRUE(refused.headers.empty());
  EXPECT_TRUE(refused.body.empty());
}

TEST(JsonBody, ContentTypeRule) {
  struct Case {
    std::vector<HttpHeader> headers;
    bool json;
  };
  // The media type matches in any case and parameters after ';' are ignored. The accepted forms
  // are application/json and application subtypes ending in "+json". Look-alikes such as
  // text/json, application/jsonx and application/json-patch are refused, as is a value with a byte
  // that is not text. When Content-Type is repeated, only the first counts.
  const Case cases[] = {
      {{{"Content-Type", "application/json"}}, true},
      {{{"content-type", "APPLICATION/JSON"}}, true},
      {{{"Content-Type", "application/json; charset=utf-8"}}, true},
      {{{"Content-Type", "application/json;charset=UTF-8"}}, true},
      {{{"Content-Type", "application/merge-patch+json"}}, true},
      {{{"Content-Type", "Application/LD+JSON; profile=x"}}, true},
      {{}, false},
      {{{"Content-Type", "text/plain"}}, false},
      {{{"Content-Type", "text/json"}}, false},
      {{{"Content-Type", "application/jsonx"}}, false},
      {{{"Content-Type", "application/json-patch"}}, false},
      {{{"Content-Type", "application"}}, false},
      {{{"Content-Type", "application/"}}, false},
      {{{"Content-Type", "application/json\x80"}}, false},
      {{{"Content-Type", "text/plain"}, {"Content-Type", "application/json"}}, false},
      {{{"Content-Type", "application/json"}, {"Content-Type", "text/plain"}}, true},
  };
  for (const auto& c : cases) {
    HttpRequest request = make_request("PUT", c.headers);
    std::string shown;
    for (const auto& h : c.headers) shown += h.value + " | ";
    EXPECT_EQ(has_json_content_type(request), c.json) << shown;
  }
}

TEST(JsonBody, RefusalTexts) {
  // Every refusal carries exactly one header, the plain-text content type, and a body that starts
  // with the expected prefix and has no trailing newline.
  auto check = [](const HttpResponse& r, unsigned status, const std::string& prefix) {
    EXPECT_EQ(r.status, status);
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].value, "text/plain; charset=utf-8");
    EXPECT_EQ(r.body.substr(0, prefix.size()), prefix);
    EXPECT_NE(r.body.back(), '\n');
  };
  // The wrong type gives 415 before the body is read, even though "{}" would parse.
  HttpRequest request = make_request("PUT", {{"Content-Type", "text/plain"}});
  request.body = "{}";
  auto refused = read_json_body(request);
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(refused));
  check(std::get<HttpResponse>(refused), 415,
        "Expected request with `Content-Type: application/json`");
  check(body_too_large(), 413, "Failed to buffer the request body: length limit exceeded");
  EXPECT_EQ(body_too_large().body, "Failed to buffer the request body: length limit exceeded");

  request.headers = {{"Content-Type", "application/json"}};
  for (const char* body : {"", "{} {}", "{\"a\":1}x"}) {
    request.body = body;
    auto r = read_json_body(request);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(r)) << body;
    check(std::get<HttpResponse>(r), 400, "Failed to parse the request body as JSON: ");
    EXPECT_NE(std::get<HttpResponse>(r).body.find("line 1, column"), std::string::npos);
  }
}

TEST(Routes, PathsAndMethods) {
  struct Case {
    const char* method;
    const char* path;
    RouteKind kind;
    const char* allow;
  };
  // Methods and paths match exactly and in their case, so "get" is a known path with a method it
  // does not serve (405 with Allow). By contrast, "/API/STATE", a trailing slash or an extra
  // letter falls to the fallback for any method.
  const Case cases[] = {
      {"GET", "/api/state", RouteKind::get_state, nullptr},
      {"HEAD", "/api/state", RouteKind::get_state, nullptr},
      {"PUT", "/api/state", RouteKind::put_state, nullptr},
      {"POST", "/api/state", RouteKind::method_not_allowed, "GET,HEAD,PUT"},
      {"OPTIONS", "/api/state", RouteKind::method_not_allowed, "GET,HEAD,PUT"},
      {"get", "/api/state", RouteKind::method_not_allowed, "GET,HEAD,PUT"},
      {"GET", "/api/events", RouteKind::state_events, nullptr},
      {"HEAD", "/api/events", RouteKind::state_events, nullptr},
      {"OPTIONS", "/api/events", RouteKind::method_not_allowed, "GET,HEAD"},
      {"PUT", "/api/events", RouteKind::method_not_allowed, "GET,HEAD"},
      {"POST", "/api/copy-obs-url", RouteKind::copy_obs_url, nullptr},
      {"GET", "/api/copy-obs-url", RouteKind::method_not_allowed, "POST"},
      {"POST", "/api/copy-obs-size", RouteKind::copy_obs_size, nullptr},
      {"HEAD", "/api/copy-obs-size", RouteKind::method_not_allowed, "POST"},
      {"GET", "/api/state/", RouteKind::fallback, nullptr},
      {"GET", "/API/STATE", RouteKind::fallback, nullptr},
      {"PUT", "/api/statex", RouteKind::fallback, nullptr},
      {"OPTIONS", "/overlay", RouteKind::fallback, nullptr},
      {"DELETE", "/", RouteKind::fallback, nullptr},
  };
  for (const auto& c : cases) {
    RouteMatch m = match_route(c.method, c.path);
    EXPECT_EQ(m.kind, c.kind) << c.method << " " << c.path;
    // Allow is compared only where the case expects one; other cases leave m.allow unchecked.
    if (c.allow) {
      ASSERT_NE(m.allow, nullptr);
      EXPECT_STREQ(m.allow, c.allow) << c.method << " " << c.path;
    }
  }
  // path() drops the query, so "/api/events" inside the query plays no part in routing.
  HttpRequest with_query = make_request("GET", {});
  with_query.target = "/api/state?x=/api/events";
  EXPECT_EQ(match_route("GET", with_query.path()).kind, RouteKind::get_state);
}

}  // namespace
}  // namespace quenlark
