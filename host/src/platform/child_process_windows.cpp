#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/command_line_windows.hpp"
#include "platform/os_error.hpp"
#include "platform/wide_text_windows.hpp"

namespace quenlark::platform {
namespace {

struct Handle {
  HANDLE value = nullptr;
  ~Handle() { close(); }
  void close() {
    if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
    value = nullptr;
  }
};

// The command line that hands each element to the program as one argument.
std::wstring command_line_of(const std::vector<std::string>& command) {
  std::vector<std::wstring> wide;
  for (const auto& argument : command) wide.push_back(wide_from_utf8(argument));
  return command_line(wide);
}

// Makes a standard stream of ours listable for the child; gives nullptr when there is none.
HANDLE inheritable_stream(DWORD which) {
  HANDLE stream = GetStdHandle(which);
  DWORD flags = 0;
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE || !GetHandleInformation(stream, &flags))
    return nullptr;
  if (!(flags & HANDLE_FLAG_INHERIT))
    SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return stream;
}

struct AttributeList {
  std::vector<unsigned char> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
  ~AttributeList() {
    if (list != nullptr) DeleteProcThreadAttributeList(list);
  }
};

// Starts the program with `input_end` as its standard input and our own output streams. Only
// those handles are inherited (an explicit list, not every inheritable handle of ours: a
// listening socket must never live on in a child).
std::variant<HANDLE, HostError> start_program(const std::vector<std::string>& command,
                                              HANDLE input_end) {
  STARTUPINFOEXW start{};
  start.StartupInfo.cb = sizeof start;
  start.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  start.StartupInfo.hStdInput = input_end;
  start.StartupInfo.hStdOutput = inheritable_stream(STD_OUTPUT_HANDLE);
  start.StartupInfo.hStdError = inheritable_stream(STD_ERROR_HANDLE);
  std::vector<HANDLE> inherited{input_end};
  for (HANDLE stream : {start.StartupInfo.hStdOutput, start.StartupInfo.hStdError}) {
    if (stream != nullptr &&
        std::find(inherited.begin(), inherited.end(), stream) == inherited.end())
      inherited.push_back(stream);
  }

  AttributeList attributes;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  attributes.storage.resize(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return last_os_error();
  attributes.list = list;
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr))
    return last_os_error();
  start.lpAttributeList = list;

  std::wstring line = command_line_of(command);
  // A program given by its full path is started from there and nowhere else; only a bare name
  // goes through the system's program search.
  std::wstring program = wide_from_utf8(command.front());
  const bool full_path = std::filesystem::path(program).is_absolute();
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(full_path ? program.c_str() : nullptr, line.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &start.StartupInfo, &process))
    return last_os_error();
  CloseHandle(process.hThread);
  return process.hProcess;
}

}  // namespace

std::variant<int, HostError> run_with_input(const std::vector<std::string>& command,
                                            std::string_view input,
                                            std::chrono::milliseconds time_limit) {
  if (command.empty()) return os_error(ERROR_INVALID_PARAMETER);
  Handle read_end, write_end;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  if (!CreatePipe(&read_end.value, &write_end.value, &inheritable, 0)) return last_os_error();
  // Our end stays with us.
  SetHandleInformation(write_end.value, HANDLE_FLAG_INHERIT, 0);

  auto started = start_program(command, read_end.value);
  if (auto* error = std::get_if<HostError>(&started)) return std::move(*error);
  Handle process{std::get<HANDLE>(started)};
  read_end.close();

  while (!input.empty()) {
    const DWORD chunk = input.size() > 65536 ? 65536 : DWORD(input.size());
    DWORD written = 0;
    // A reader that went away gives ERROR_NO_DATA, the pipe's broken-pipe error; the program is
    // then not waited for.
    if (!WriteFile(write_end.value, input.data(), chunk, &written, nullptr)) {
      HostError error = last_os_error();
      if (error.kind.value() == ERROR_NO_DATA || error.kind.value() == ERROR_BROKEN_PIPE)
        error.kind = std::make_error_code(std::errc::broken_pipe);
      return error;
    }
    input.remove_prefix(written);
  }
  // Closing is what tells the program that its input is complete.
  write_end.close();

  const auto limit = time_limit.count() < 0 ? 0 : time_limit.count();
  const DWORD waited =
      WaitForSingleObject(process.value, limit >= INFINITE ? INFINITE - 1 : DWORD(limit));
  if (waited == WAIT_TIMEOUT) {
    TerminateProcess(process.value, 1);
    WaitForSingleObject(process.value, INFINITE);
    return HostError{std::make_error_code(std::errc::timed_out), "program did not finish in time"};
  }
  if (waited != WAIT_OBJECT_0) return last_os_error();
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(process.value, &exit_code)) return last_os_error();
  return int(exit_code);
}

}  // namespace quenlark::platform
