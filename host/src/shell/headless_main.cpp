// The host without a window: serves until killed.
#include <chrono>
#include <iostream>
#include <thread>
#include <variant>

#include "shell/host_start.hpp"

int main() {
  auto started = quenlark::start_host();
  if (auto* error = std::get_if<quenlark::HostError>(&started)) {
    std::cerr << error->message << '\n';
    return 1;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}
