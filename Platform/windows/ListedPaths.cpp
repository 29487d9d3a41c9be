#include "Platform/ListedPaths.h"

#include <windows.h>

#include <string>

#include "Platform/Text.h"
#include "Platform/windows/Wide.h"

namespace platform {

std::optional<std::string> ListedPathProblem(std::string_view listed_path) { return WindowsPathProblem(listed_path); }

NameCase FileSystemNameCase() { return NameCase::Ignored; }

std::optional<std::string> LongNameOfListedPath(std::string_view listed_path) {
  // Only a name with "~" can be a short alias.
  if (listed_path.find('~') == std::string_view::npos) return std::nullopt;
  std::string path(listed_path);
  for (char& c : path) c = c == '/' ? '\\' : c;
  const std::wstring wide = win::Wide(path);
  // A relative path stays relative: the long form names the same folders.
  const DWORD needed = ::GetLongPathNameW(wide.c_str(), nullptr, 0);
  if (needed == 0) return std::nullopt;  // nothing there (or not to be examined)
  std::wstring long_form(needed, L'\0');
  const DWORD length = ::GetLongPathNameW(wide.c_str(), long_form.data(), needed);
  if (length == 0 || length >= needed) return std::nullopt;
  long_form.resize(length);
  std::string result = win::Narrow(long_form);
  if (CompareTextIgnoreCase(result, path) == 0) return std::nullopt;
  return result;
}

}  // namespace platform
