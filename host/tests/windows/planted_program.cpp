// Stands for a cmd.exe or clip.exe that a download left beside the program or in its working
// folder: it takes nothing from the clipboard and leaves a mark beside itself when it runs.
#include <windows.h>

#include <string>

int main() {
  wchar_t own[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, own, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 3;
  std::wstring mark(own, length);
  mark += L".ran";
  HANDLE file = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return 0;
}
