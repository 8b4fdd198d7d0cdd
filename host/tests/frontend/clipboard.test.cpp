// The clipboard writer against a private X server.
#include "platform/clipboard.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "x_display.hpp"

namespace fs = std::filesystem;
using quenlark::platform::clipboard_commands;
using quenlark::platform::copy_to_clipboard;
using namespace std::chrono_literals;

namespace {

// Sets (or with nullptr clears) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(display.start()) << display.error(); }
  quenlark::test::XDisplay display;
  ScopedEnv no_wayland{"WAYLAND_DISPLAY", nullptr};
};

}  // namespace

TEST(ClipboardCommand, FollowsTheSessionKind) {
  using Commands = std::vector<std::vector<std::string>>;
  const std::vector<std::string> xclip{"xclip", "-selection", "clipboard"};
  const std::vector<std::string> wl_copy{"wl-copy"};
  struct Case {
    const char* wayland_display;
    const char* display;
    Commands commands;
  };
  const Case cases[] = {
      {nullptr, ":0", {xclip}},
      {"", ":0", {xclip}},
      {nullptr, nullptr, {xclip}},
      {"wayland-0", nullptr, {wl_copy}},
      {"wayland-0", "", {wl_copy}},
      // XWayland, or an X session that inherited a stale WAYLAND_DISPLAY.
      {"wayland-0", ":0", {wl_copy, xclip}},
  };
  for (const auto& c : cases) {
    ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland_display);
    ScopedEnv x("DISPLAY", c.display);
    EXPECT_EQ(clipboard_commands(), c.commands)
        << "WAYLAND_DISPLAY=" << (c.wayland_display ? c.wayland_display : "(unset)")
        << " DISPLAY=" << (c.display ? c.display : "(unset)");
  }
}

TEST_F(Clipboard, PutsExactlyTheTextOnTheClipboard) {
  ScopedEnv x("DISPLAY", display.name().c_str());
  // The last text would do harm if it ever reached a command line.
  const std::string texts[] = {"http://127.0.0.1:47831/overlay", "600", "1",
                               "\"; touch /tmp/quenlark-injected; echo $HOME `id` & | >x"};
  for (const auto& text : texts) {
    ASSERT_FALSE(copy_to_clipboard(text)) << text;
    EXPECT_EQ(display.clipboard(), text);
  }
  EXPECT_FALSE(fs::exists("/tmp/quenlark-injected"));
}

TEST_F(Clipboard, LeavesNoDescriptorToTheProgramItStarts) {
  ScopedEnv x("DISPLAY", display.name().c_str());
  // Stands for the host's listening socket: a descriptor without close-on-exec.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_FALSE(copy_to_clipboard("600"));
  close(ends[1]);
  // xclip stays behind to serve the text; had it kept the write end, no end of file would come.
  pollfd wait{ends[0], POLLIN, 0};
  ASSERT_EQ(poll(&wait, 1, 5000), 1) << "the clipboard program still holds an inherited descriptor";
  char byte;
  EXPECT_EQ(read(ends[0], &byte, 1), 0);
  close(ends[0]);
  EXPECT_EQ(display.clipboard(), "600");
}

TEST_F(Clipboard, ReportsProgramsThatFailOrCannotStart) {
  const fs::path empty =
      fs::temp_directory_path() / ("quenlark-no-programs-" + std::to_string(getpid()));
  fs::create_directories(empty);
  ASSERT_TRUE(display.set_clipboard("before"));

  struct Outcome {
    std::error_code kind;
    const char* message;  // nullptr: the system's own text
  };
  // A program that fails may end before it reads its input: the write then meets a broken pipe
  // and that is the error, the program not waited for. Either way the copy fails.
  const Outcome failed{std::make_error_code(std::errc::io_error), "clipboard command failed"};
  const Outcome refused_input{std::error_code(EPIPE, std::system_category()), nullptr};
  struct Case {
    const char* what;
    const char* display;
    const char* path;
    std::vector<Outcome> accepted;
  };
  const Case cases[] = {
      {"no X server to talk to", ":999", nullptr, {failed, refused_input}},
      {"no display named", nullptr, nullptr, {failed, refused_input}},
      {"no clipboard program on PATH",
       display.name().c_str(),
       empty.c_str(),
       {{std::error_code(ENOENT, std::system_category()), nullptr}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<ScopedEnv> path;
    if (c.path) path.emplace("PATH", c.path);
    ScopedEnv x("DISPLAY", c.display);
    const auto error = copy_to_clipboard("600");
    ASSERT_TRUE(error.has_value());
    const auto outcome = std::find_if(c.accepted.begin(), c.accepted.end(),
                                      [&](const Outcome& o) { return o.kind == error->kind; });
    ASSERT_NE(outcome, c.accepted.end()) << error->kind << ": " << error->message;
    if (outcome->message) {
      EXPECT_EQ(error->message, outcome->message);
    } else {
      EXPECT_FALSE(error->message.empty());
    }
  }
  EXPECT_EQ(display.clipboard(), "before");
  fs::remove_all(empty);
}

// A Wayland session without a compositor to talk to, or without wl-copy, beside a working X
// display.
TEST_F(Clipboard, CopiesThroughXWhenWaylandCannot) {
  const fs::path bin = fs::temp_directory_path() / ("quenlark-wayland-" + std::to_string(getpid()));
  const std::string system_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  struct Case {
    const char* what;
    const char* wl_copy;  // the stand-in's script; nullptr: none, and xclip alone on PATH
    const char* display;  // nullptr: the private X server
    bool copied;
  };
  const Case cases[] = {
      {"the system's wl-copy, no compositor", "", nullptr, true},
      {"no wl-copy", nullptr, nullptr, true},
      {"wl-copy fails after reading", "cat >/dev/null; exit 1", nullptr, true},
      {"wl-copy ends before reading", "exit 1", nullptr, true},
      {"wl-copy fails and no X display is named", "cat >/dev/null; exit 1", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(bin);
    fs::create_directories(bin);
    std::string path = bin.string();
    if (c.wl_copy == nullptr) {
      fs::create_symlink("/usr/bin/xclip", bin / "xclip");
    } else if (*c.wl_copy != '\0') {
      std::ofstream(bin / "wl-copy") << "#!/bin/sh\n" << c.wl_copy << "\n";
      fs::permissions(bin / "wl-copy", fs::perms::owner_all);
      path += ":" + system_path;
    } else {
      ASSERT_EQ(std::system("command -v wl-copy >/dev/null"), 0) << "wl-copy is not installed";
      path = system_path;
    }
    ASSERT_TRUE(display.set_clipboard("before"));
    {
      ScopedEnv on_path("PATH", path.c_str());
      ScopedEnv wayland("WAYLAND_DISPLAY", "quenlark-no-compositor");
      ScopedEnv x("DISPLAY", c.display ? c.display : display.name().c_str());
      const auto error = copy_to_clipboard("http://127.0.0.1:47831/overlay");
      EXPECT_EQ(!error, c.copied) << (error ? error->message : "copied");
    }
    EXPECT_EQ(display.clipboard(), c.copied ? "http://127.0.0.1:47831/overlay" : "before");
  }
  fs::remove_all(bin);
}

namespace {

// Our own child must be collected (no zombie left); a grandchild is collected by whoever adopted
// it, so for it ended is enough.
bool eventually_ended(pid_t pid, bool own_child) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const auto after_name = line.rfind(')');
    if (!own_child && after_name != std::string::npos && line.compare(after_name, 3, ") Z") == 0)
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The pid the stand-in wrote, or -1 when it was ended before it got so far.
pid_t read_pid(const fs::path& file) {
  std::ifstream in(file);
  pid_t pid = -1;
  in >> pid;
  return pid;
}

}  // namespace

// Before: an `xclip` on PATH that never ends (`printf '#!/bin/sh\nexec sleep 600' > xclip`) held
// copy_to_clipboard, and with it the server thread, for good.
TEST(ClipboardTimeLimit, EndsAndCollectsAProgramThatOutlivesIt) {
  const fs::path bin =
      fs::temp_directory_path() / ("quenlark-stand-in-" + std::to_string(getpid()));
  struct Case {
    const char* what;
    const char* script;  // writes the pid to watch into $PIDS
    std::size_t text_size;
    bool own_child;
  };
  const Case cases[] = {
      {"never ends", "echo $$ > \"$PIDS\"; exec sleep 600", 3, true},
      {"leaves a child of its own running", "sleep 600 & echo $! > \"$PIDS\"; wait", 3, false},
      {"never reads a long text", "echo $$ > \"$PIDS\"; exec sleep 600", 4 << 20, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(bin);
    fs::create_directories(bin);
    {
      std::ofstream script(bin / "xclip");
      script << "#!/bin/sh\n" << c.script << "\n";
    }
    fs::permissions(bin / "xclip", fs::perms::owner_all);
    const std::string path = bin.string() + ":/usr/bin:/bin";
    const std::string pids = (bin / "pid").string();
    ScopedEnv on_path("PATH", path.c_str());
    ScopedEnv watched("PIDS", pids.c_str());
    ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);

    // A starved machine may end the stand-in before it has written its pid: the limit is then
    // doubled and the copy tried again, so the case always ends a stand-in that got going.
    pid_t watched_pid = -1;
    for (auto limit = 300ms; watched_pid <= 0 && limit <= 10s; limit *= 2) {
      fs::remove(pids);
      const auto started = std::chrono::steady_clock::now();
      const auto error = copy_to_clipboard(std::string(c.text_size, '6'), limit);
      const auto took = std::chrono::steady_clock::now() - started;
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->kind, std::make_error_code(std::errc::timed_out)) << error->message;
      EXPECT_GE(took, limit);
      // Bounded only to tell an end after the limit from a wait for the program itself.
      EXPECT_LT(took, limit + 20s);
      watched_pid = read_pid(pids);
    }
    ASSERT_GT(watched_pid, 0);
    EXPECT_TRUE(eventually_ended(watched_pid, c.own_child)) << "pid " << watched_pid << " is left";
  }
  fs::remove_all(bin);
}
