#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quenlark::platform {

// What a second launch hands to the running copy.
struct Handover {
  std::string working_folder;          // UTF-8; empty when the folder name is not valid UTF-8
  std::vector<std::string> arguments;  // program path first
};

std::string encode_handover(const Handover& handover);
// False when `bytes` is not a hand-over message.
bool decode_handover(const std::string& bytes, Handover& out);

enum class InstanceRole {
  first,        // this copy holds the guard and receives hand-overs through the GLib main loop
  handed_over,  // another copy runs and has handled our hand-over: exit now
  unguarded,    // another copy holds the name but does not answer yet: carry on without the guard
};

// One copy per user and identifier. The guard is an abstract Unix-domain socket named after the
// user id and `identifier`: it needs no session bus, and it vanishes with the process that holds
// it, so a killed copy leaves nothing stale behind.
//
// For the first copy, `on_handover` runs on the thread that runs the default GLib main context,
// once for every later launch; the later launch waits until it has returned.
InstanceRole acquire_single_instance(const std::string& identifier, const Handover& our_launch,
                                     std::function<void(const Handover&)> on_handover);

// The name of the guard socket, without its leading NUL byte.
std::string single_instance_name(const std::string& identifier);

// The launch as a hand-over: working folder and arguments.
Handover current_launch(int argc, char** argv);

}  // namespace quenlark::platform
