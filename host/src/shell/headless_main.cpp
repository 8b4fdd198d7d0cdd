// The host without a window: serves until killed.
#include <csignal>
#include <iostream>
#include <thread>

#include "local_server/local_server.hpp"
#include "shell/data_folder.hpp"

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  if (auto error = quenlark::start_local_server(quenlark::resolve_data_folder())) {
    std::cerr << error->message << '\n';
    return 1;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}
