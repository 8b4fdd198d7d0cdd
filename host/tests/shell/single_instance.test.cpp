// One copy per user: hand-over to the running copy, a killed copy, a name that does not answer.
#include "platform/single_instance.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

using quenlark::platform::acquire_single_instance;
using quenlark::platform::Handover;
using quenlark::platform::InstanceRole;

namespace {

// Every test takes a name of its own, so tests never meet each other or a real running copy.
std::string unique_identifier(const char* test) {
  // Appending the pid also keeps two runs of this binary apart; in process 4242,
  // unique_identifier("killed") gives "test.quenlark.killed.4242".
  return std::string("test.quenlark.") + test + "." + std::to_string(getpid());
}

// The launch sent whenever a test does not look at the contents: folder "/tmp" and a single
// argument.
const Handover our_launch{"/tmp", {"quenlark"}};

// Blocks until the child ends and folds its status into one number: a normal exit gives its code,
// death by a signal gives 128 plus the signal (SIGKILL gives 137), and a failed wait gives -1.
int exit_code(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the default GLib main context until `done()` or the time is up.
template <typename Done>
bool iterate_until(Done done, std::chrono::seconds limit = std::chrono::seconds(5)) {
  // Non-blocking iterations of the default context let callbacks attached to it run on this
  // thread; done() is checked before the deadline, so a condition that is already true passes even
  // with a zero limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

}  // namespace

// The cases cover an empty folder, an empty argument, an argument with a space, non-ASCII text and
// no arguments at all, so the encoding has to keep element boundaries and empty strings.
TEST(HandoverMessage, RoundTripsFolderAndArguments) {
  const Handover cases[] = {
      {"/home/streamer/study", {"/usr/bin/quenlark"}},
      {"", {"quenlark", "--flag", "two words", "ünïcødé", ""}},
      {"/tmp", {}},
  };
  for (const auto& original : cases) {
    Handover decoded;
    ASSERT_TRUE(quenlark::platform::decode_handover(quenlark::platform::encode_handover(original),
                                                    decoded));
    EXPECT_EQ(decoded.working_folder, original.working_folder);
    EXPECT_EQ(decoded.arguments, original.arguments);
  }
  Handover ignored;
  // The third bad input is built with an explicit length of 24 so the embedded NUL and the text
  // after it are kept.
  for (const std::string& bad :
       {std::string(), std::string("hello"), std::string("quenlark-handover-1\0/tmp", 24)})
    EXPECT_FALSE(quenlark::platform::decode_handover(bad, ignored)) << bad;
}

// The test process becomes the first copy, and a forked child plays the second copy under the same
// identifier.
TEST(SingleInstance, ASecondCopyHandsOverAndTheFirstIsCalledOnItsLoop) {
  const std::string identifier = unique_identifier("handover");
  std::optional<Handover> received;
  ASSERT_EQ(acquire_single_instance(identifier, our_launch,
                                    [&](const Handover& handover) { received = handover; }),
            InstanceRole::first);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Handover second{"/srv/second", {"quenlark", "--anything"}};
    const auto role = acquire_single_instance(identifier, second, [](const Handover&) {});
    // _exit ends the child without running the atexit handlers and stdio flushing it inherited
    // from the test process; the code 0 or 1 is the only result the parent sees.
    _exit(role == InstanceRole::handed_over ? 0 : 1);
  }
  // The hand-over callback only runs while the parent turns its GLib loop, so received stays empty
  // unless iterate_until spins it.
  ASSERT_TRUE(iterate_until([&] { return received.has_value(); }))
      << "the running copy never received the hand-over";
  EXPECT_EQ(received->working_folder, "/srv/second");
  EXPECT_EQ(received->arguments, (std::vector<std::string>{"quenlark", "--anything"}));
  EXPECT_EQ(exit_code(child), 0) << "the second copy did not report a hand-over";
}

TEST(SingleInstance, TheSecondCopyWaitsUntilTheRunningCopyHasHandledIt) {
  const std::string identifier = unique_identifier("waits");
  bool handled = false;
  ASSERT_EQ(
      acquire_single_instance(identifier, our_launch, [&](const Handover&) { handled = true; }),
      InstanceRole::first);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto role = acquire_single_instance(identifier, our_launch, [](const Handover&) {});
    _exit(role == InstanceRole::handed_over ? 0 : 1);
  }
  // Without the running copy's loop turning, the second copy must still be waiting.
  g_usleep(300 * 1000);
  int status = 0;
  // WNOHANG returns 0 while the child is still alive; its pid here would mean it returned before
  // the parent's loop ran the callback.
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "the second copy left before the hand-over";
  ASSERT_TRUE(iterate_until([&] { return handled; }));
  EXPECT_EQ(exit_code(child), 0);
}

// The child holds the first-copy role and is killed with SIGKILL, so none of its own cleanup runs;
// the parent then expects to become the first copy itself.
TEST(SingleInstance, AKilledCopyLeavesNothingBehind) {
  const std::string identifier = unique_identifier("killed");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto role = acquire_single_instance(identifier, our_launch, [](const Handover&) {});
    // The parent blocks on this byte, so the kill always comes after the child has finished
    // acquiring.
    const char byte = role == InstanceRole::first ? 'f' : 'x';
    (void)!write(ready[1], &byte, 1);
    // Keeps the child alive, and the role held, until the SIGKILL arrives.
    for (;;) pause();
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'f') << "the child did not become the first copy";
  kill(child, SIGKILL);
  // Reaping before the parent acquires makes sure the child is fully gone first.
  exit_code(child);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(acquire_single_instance(identifier, our_launch, [](const Handover&) {}),
            InstanceRole::first);
}

// The name is taken but nothing accepts on it, and acquire is expected to report unguarded instead
// of first or handed_over.
TEST(SingleInstance, ANameThatDoesNotAnswerIsPassedWithoutTheGuard) {
  const std::string identifier = unique_identifier("silent");
  // Bound but not listening: a copy that is still starting.
  const std::string name = quenlark::platform::single_instance_name(identifier);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path[0] stays zero from the value-initialisation, which makes the address an abstract one;
  // the name bytes follow it.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // Abstract names are delimited by length, not by a terminator: with a 20-byte name this is 2 + 1
  // + 20 = 23 on Linux.
  const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(acquire_single_instance(identifier, our_launch, [](const Handover&) {}),
            InstanceRole::unguarded);
  // Closing the socket gives the abstract name back.
  close(fd);
}

// A child running as another user listens on our name; the parent must still come back unguarded
// and send that socket no bytes.
TEST(SingleInstance, ANameHeldByAnotherUserIsNotHandedAnything) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string identifier = unique_identifier("squatter");
  const std::string name = quenlark::platform::single_instance_name(identifier);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user takes our name and would collect our launch.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const char byte =
        bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0 ? 'l'
                                                                                           : 'x';
    (void)!write(ready[1], &byte, 1);
    // accept blocks until someone connects; if accept fails or the peer closes without data, the
    // child exits with 0, and it exits with 3 if any bytes came in.
    int peer = accept(fd, nullptr, nullptr);
    char buffer[256];
    const bool got_bytes = peer >= 0 && recv(peer, buffer, sizeof buffer, 0) > 0;
    _exit(got_bytes ? 3 : 0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'l');
  EXPECT_EQ(acquire_single_instance(identifier, our_launch, [](const Handover&) {}),
            InstanceRole::unguarded);
  // Waiting here also confirms the child reached its end instead of blocking in accept or recv.
  EXPECT_EQ(exit_code(child), 0) << "our launch was sent to another user's socket";
  close(ready[0]);
  close(ready[1]);
}
