// A small clip.exe for Wine, which has none: standard input to the clipboard as Unicode text.
#include <windows.h>

#include <cstring>
#include <string>

int main() {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0)
    bytes.append(buffer, got);

  // Counts UTF-16 units without writing. Empty input gives 0, so the clipboard gets just the
  // terminator.
  const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  // The extra unit holds the terminating null that CF_UNICODETEXT text must end with.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (std::size_t(length) + 1) * sizeof(wchar_t));
  if (memory == nullptr) return 1;
  auto* text = static_cast<wchar_t*>(GlobalLock(memory));
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text, length);
  text[length] = L'\0';
  GlobalUnlock(memory);

  if (!OpenClipboard(nullptr)) return 1;
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  CloseClipboard();
  // Once SetClipboardData succeeds the system owns the memory, so it is freed here only when
  // placing failed.
  if (!placed) GlobalFree(memory);
  return placed ? 0 : 1;
}
