#include <process.h>
#include <windows.h>

#include <string>

#include "platform/os_error.hpp"
#include "platform/thread.hpp"
#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {
namespace {

unsigned __stdcall run_body(void* body) {
  (*static_cast<const std::function<void()>*>(body))();
  return 0;
}

}  // namespace

void name_current_thread(std::string_view name) {
  // Looked up, not linked: older systems lack it, and the name is only for debuggers.
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (describe != nullptr) describe(GetCurrentThread(), wide_from_utf8(name).c_str());
}

HostResult run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& body) {
  // _beginthreadex rather than CreateThread: the body uses the C runtime.
  const auto thread = _beginthreadex(nullptr, unsigned(stack_bytes), run_body,
                                     const_cast<std::function<void()>*>(&body),
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) return last_os_error();
  WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return std::nullopt;
}

}  // namespace quenlark::platform
