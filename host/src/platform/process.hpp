#pragma once

namespace quenlark::platform {

// Writes to a peer that went away (a closed socket or pipe) fail with an error instead of ending
// the process. Nothing to do where the system never signals them.
void ignore_broken_pipe_signal();

// Lets this process hold as many open files and sockets as the system allows it, not only the
// default share: many event streams and connections each hold one.
void raise_open_file_limit();

// Ends the process at once with `code`, after flushing the standard streams, without running
// static destructors (a detached server thread may still use them).
[[noreturn]] void end_process_now(int code);

}  // namespace quenlark::platform
