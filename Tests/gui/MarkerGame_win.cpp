// A stand-in game for the Windows GUI tests: writes "ran.marker" beside itself,
// so that a test sees that Start ran it, and ends.
#include <windows.h>

#include <string>

int main() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return 1;
  std::wstring marker(path, length);
  marker = marker.substr(0, marker.find_last_of(L"\\/") + 1) + L"ran.marker";
  HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const char text[] = "tarnholt ran\r\n";
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text, sizeof text - 1, &written, nullptr);
  CloseHandle(file);
  return ok ? 0 : 1;
}
