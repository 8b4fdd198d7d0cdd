// The host without a window: serves until killed.
#include <chrono>
#include <thread>
#include <variant>

#include "platform/console_output.hpp"
#include "shell/host_start.hpp"

int main() {
  auto started = quenlark::start_host();
  if (auto* error = std::get_if<quenlark::HostError>(&started)) {
    quenlark::platform::write_error_line(error->message);
    return 1;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}
