// The two OBS copy routes over HTTP, with the clipboard of a private X server read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "host_test_support.hpp"
#include "x_display.hpp"

namespace fs = std::filesystem;
namespace qt = quenlark::test;
using namespace std::chrono_literals;

namespace {

// Put on the clipboard before each request, so a clipboard that still holds it shows the route
// left it alone.
constexpr const char* sentinel = "clipboard before";

::testing::AssertionResult bare_with_guard_headers(const qt::HttpResponse& r) {
  // A bare status answer has no body and each guard header exactly once, neither missing nor
  // repeated.
  if (!r.body.empty()) return ::testing::AssertionFailure() << "body in " << qt::describe(r);
  for (const char* name :
       {"x-content-type-options", "referrer-policy", "cross-origin-resource-policy"}) {
    if (r.header_count(name) != 1)
      return ::testing::AssertionFailure() << name << " not once in " << qt::describe(r);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(CopyRoutes, CopyAcceptedValuesAndLeaveTheClipboardAloneOtherwise) {
  qt::XDisplay display;
  ASSERT_TRUE(display.start()) << display.error();
  qt::HostProcess host;
  host.set_env("DISPLAY", display.name());
  // An empty WAYLAND_DISPLAY, like an unset one, selects xclip alone, as the clipboard command
  // cases show.
  host.set_env("WAYLAND_DISPLAY", "");
  ASSERT_TRUE(host.start());

  struct Case {
    std::string path;
    std::string content_type;  // empty: none sent
    std::string body;
    int status;
    std::optional<std::string> clipboard;  // nullopt: unchanged
    // Empty sends no Origin header; the two cases with a foreign origin expect 403 and no copy,
    // one for each route.
    std::string origin = {};
  };
  const std::string url = "/api/copy-obs-url";
  const std::string size = "/api/copy-obs-size";
  const std::string json = "application/json";
  // The size route copies only a JSON integer from 1 to 100000 under "value" in an object, and it
  // allows other keys and a charset parameter. 0, 100001, -5, -0, 600.0, 6e2, strings, booleans,
  // null, arrays, a missing key or a bare number give 400, and text/plain gives 415. The URL route
  // ignores the type and the body.
  const Case cases[] = {
      {url, "", "", 204, "http://127.0.0.1:47831/overlay"},
      {url, "text/plain", "anything", 204, "http://127.0.0.1:47831/overlay"},
      {size, json, R"({"value":600})", 204, "600"},
      {size, json, R"({"value":1})", 204, "1"},
      {size, json, R"({"value":100000})", 204, "100000"},
      {size, json, R"({"other":"x","value":720})", 204, "720"},
      {size, "application/json; charset=utf-8", R"({"value":1080})", 204, "1080"},
      {size, json, R"({"value":0})", 400, std::nullopt},
      {size, json, R"({"value":100001})", 400, std::nullopt},
      {size, json, R"({"value":-5})", 400, std::nullopt},
      {size, json, R"({"value":-0})", 400, std::nullopt},
      {size, json, R"({"value":600.0})", 400, std::nullopt},
      {size, json, R"({"value":6e2})", 400, std::nullopt},
      {size, json, R"({"value":"600"})", 400, std::nullopt},
      {size, json, R"({"value":true})", 400, std::nullopt},
      {size, json, R"({"value":null})", 400, std::nullopt},
      {size, json, R"({"value":[600]})", 400, std::nullopt},
      {size, json, R"({"width":600})", 400, std::nullopt},
      {size, json, "600", 400, std::nullopt},
      {size, json, "[600]", 400, std::nullopt},
      {size, "text/plain", R"({"value":600})", 415, std::nullopt},
      {size, json, R"({"value":600})", 403, std::nullopt, "http://evil.example"},
      {url, "", "", 403, std::nullopt, "http://localhost:4000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.content_type + " " + c.body + " " + c.origin);
    // Reset before every case, so a copy made in an earlier case cannot make a later unchanged
    // check pass.
    ASSERT_TRUE(display.set_clipboard(sentinel));
    qt::Headers headers;
    if (!c.content_type.empty()) headers.emplace_back("Content-Type", c.content_type);
    if (!c.origin.empty()) headers.emplace_back("Origin", c.origin);
    const auto r = qt::http_request("POST", c.path, headers, c.body);
    ASSERT_EQ(r.status, c.status) << qt::describe(r) << "\nhost stderr:\n" << host.stderr_text();
    // Both answers of the routes themselves are bare statuses.
    if (r.status == 204 || r.status == 400) {
      EXPECT_TRUE(bare_with_guard_headers(r));
    }
    EXPECT_EQ(display.clipboard(), c.clipboard.value_or(sentinel));
  }
}

// A Wayland session whose compositor cannot be reached (or that has no wl-copy) still has its X
// display: both routes copy through it, in the order they are asked.
TEST(CopyRoutes, CopyThroughXWhenWaylandCannot) {
  // A folder whose only program is xclip, so wl-copy cannot be found on that PATH.
  const fs::path xclip_only =
      fs::temp_directory_path() / ("quenlark-xclip-only-" + std::to_string(getpid()));
  fs::create_directories(xclip_only);
  // Removing the link first lets create_symlink succeed when the folder already holds one.
  fs::remove(xclip_only / "xclip");
  fs::create_symlink("/usr/bin/xclip", xclip_only / "xclip");
  qt::XDisplay display;
  ASSERT_TRUE(display.start()) << display.error();
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"wl-copy finds no compositor", getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"},
      {"no wl-copy", xclip_only.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(display.set_clipboard(sentinel));
    // A fresh host for each case, since PATH and the display variables are set in its environment
    // before it starts.
    qt::HostProcess host;
    host.set_env("PATH", c.path);
    host.set_env("DISPLAY", display.name());
    host.set_env("WAYLAND_DISPLAY", "quenlark-no-compositor");
    ASSERT_TRUE(host.start());
    // Both routes are asked on the same host one after the other, and each must have replaced the
    // clipboard by the time its 204 arrives.
    const auto url = qt::http_request("POST", "/api/copy-obs-url");
    EXPECT_EQ(url.status, 204) << qt::describe(url) << "\nhost stderr:\n" << host.stderr_text();
    EXPECT_EQ(display.clipboard(), "http://127.0.0.1:47831/overlay");
    const auto size = qt::http_request("POST", "/api/copy-obs-size",
                                       {{"Content-Type", "application/json"}}, R"({"value":600})");
    EXPECT_EQ(size.status, 204) << qt::describe(size);
    EXPECT_EQ(display.clipboard(), "600");
  }
  fs::remove_all(xclip_only);
}

TEST(CopyRoutes, AnswerServerErrorWhenNoClipboardProgramCanRun) {
  const fs::path empty =
      fs::temp_directory_path() / ("quenlark-empty-path-" + std::to_string(getpid()));
  fs::create_directories(empty);
  qt::XDisplay display;
  ASSERT_TRUE(display.start()) << display.error();

  struct Case {
    const char* what;
    std::string path;
    std::string display;
  };
  // Two ways to fail: nothing to run on PATH, or xclip starts but has no X server at display :999.
  const Case cases[] = {
      {"no program on PATH", empty.string(), display.name()},
      {"the program fails: no X server", std::string(getenv("PATH") ? getenv("PATH") : ""), ":999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qt::HostProcess host;
    host.set_env("PATH", c.path);
    host.set_env("DISPLAY", c.display);
    host.set_env("WAYLAND_DISPLAY", "");
    ASSERT_TRUE(host.start());
    const auto url = qt::http_request("POST", "/api/copy-obs-url");
    // Either failure becomes a bare 500 with the guard headers, for both routes alike.
    EXPECT_EQ(url.status, 500) << qt::describe(url);
    EXPECT_TRUE(bare_with_guard_headers(url));
    const auto size = qt::http_request("POST", "/api/copy-obs-size",
                                       {{"Content-Type", "application/json"}}, R"({"value":600})");
    EXPECT_EQ(size.status, 500) << qt::describe(size);
    EXPECT_TRUE(bare_with_guard_headers(size));
  }
  fs::remove_all(empty);
}

TEST(CopyRoutes, ASlowOrStuckClipboardProgramHoldsUpNoOtherRequest) {
  struct Case {
    const char* what;
    const char* program;  // the stand-in's last line, after it has read its input
    int copy_status;
  };
  const Case cases[] = {
      {"a program that takes two seconds", "sleep 2", 204},
      {"a program that never ends: ended after the time limit", "exec sleep 100000", 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path bin =
        fs::temp_directory_path() / ("quenlark-slow-clipboard-" + std::to_string(getpid()));
    fs::create_directories(bin);
    // It marks when it has read its input, so the test knows the copy is under way.
    const fs::path running = bin / "running";
    qt::write_file(bin / "xclip",
                   "#!/bin/sh\ncat >/dev/null\n: >'" + running.string() + "'\n" + c.program + "\n");
    fs::permissions(bin / "xclip", fs::perms::owner_all);
    qt::HostProcess host;
    host.set_env("PATH", bin.string() + ":" + (getenv("PATH") ? getenv("PATH") : ""));
    host.set_env("WAYLAND_DISPLAY", "");
    ASSERT_TRUE(host.start());
    // The event stream is opened and its first event is consumed before the copy, so the next
    // event read is the one the PUT below causes.
    qt::EventStream events;
    ASSERT_TRUE(events.open());
    ASSERT_TRUE(events.next_event());

    // The copy and a request behind it on the same connection: answered in that order.
    qt::HttpConnection copier;
    ASSERT_TRUE(copier.connect());
    // Pipelined on one connection, the GET waits behind the copy, while the requests below use
    // connections of their own.
    ASSERT_TRUE(copier.send_raw(
        "POST /api/copy-obs-url HTTP/1.1\r\nHost: 127.0.0.1:47831\r\nContent-Length: 0\r\n\r\n"
        "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:47831\r\n\r\n"));
    // Waits up to 30 s for the marker; only then is the copy known to be running while the other
    // requests are timed.
    const auto marked_by = std::chrono::steady_clock::now() + 30s;
    while (!fs::exists(running) && std::chrono::steady_clock::now() < marked_by)
      std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(running)) << "the host never started the clipboard program";

    // Within one second the host must answer a GET and a PUT on new connections and push the PUT's
    // body as an event, all while the clipboard program still runs.
    const auto started = std::chrono::steady_clock::now();
    const auto state = qt::http_request("GET", "/api/state");
    EXPECT_EQ(state.status, 200) << qt::describe(state);
    const auto put = qt::http_request("PUT", "/api/state", {{"Content-Type", "application/json"}},
                                      R"({"updatedAt":7})");
    EXPECT_EQ(put.status, 200) << qt::describe(put);
    EXPECT_EQ(events.next_event(1s), std::optional<std::string>(R"({"updatedAt":7})"))
        << events.error();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s)
        << "the server thread waited for the clipboard program";

    // read_response waits up to 10 s; the pipelined GET then follows and already sees the state
    // that the PUT stored.
    const auto copied = copier.read_response(false, 10s);
    EXPECT_EQ(copied.status, c.copy_status) << qt::describe(copied);
    EXPECT_TRUE(bare_with_guard_headers(copied));
    const auto behind = copier.read_response(false, 2s);
    EXPECT_EQ(behind.status, 200) << qt::describe(behind);
    EXPECT_EQ(behind.body, R"({"updatedAt":7})");
    fs::remove_all(bin);
  }
}
