#pragma once
// UTF-8 text of the program to and from the UTF-16 of the Windows API, and paths in
// the form the wide file calls take. Windows backend only.

#include <string>
#include <string_view>

namespace platform::win {

// UTF-8 to UTF-16 (invalid sequences become U+FFFD).
std::wstring Wide(std::string_view utf8);
// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string Narrow(std::wstring_view utf16);

// `path` for CreateFileW and its family: "/" turned into "\", and a path whose full
// form (the current folder included) is too long for the classic limit made
// absolute in the "\\?\" form (UNC paths as
// "\\?\UNC\server\share\..."), which lifts the limit of 260 characters.
std::wstring FilePath(std::string_view path);

}  // namespace platform::win
