/*
 * Runs a body on a pthread with a chosen stack size and joins it, and names threads within the
 * kernel's length limit.
 */
#include <pthread.h>

#include <string>

#include "platform/os_error.hpp"
#include "platform/thread.hpp"

namespace quenlark::platform {
namespace {

// Entry point for pthread_create. The argument is the caller's std::function, which stays alive
// because the creator joins before it returns.
void* run_body(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return nullptr;
}

}  // namespace

void name_current_thread(std::string_view name) {
  // The kernel keeps 15 bytes of a thread name.
  std::string kept(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), kept.c_str());
}

HostResult run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  const int error =
      pthread_create(&thread, &attributes, run_body, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attributes);
  if (error != 0) return os_error(error);
  pthread_join(thread, nullptr);
  return std::nullopt;
}

}  // namespace quenlark::platform
