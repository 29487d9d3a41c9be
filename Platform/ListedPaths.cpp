#include "Platform/ListedPaths.h"

#include <array>
#include <cctype>

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9, and COM and LPT
// followed by a superscript one, two or three (which Windows reads as the digits):
// Windows opens the device whatever extension follows, so the part before the
// first dot decides (trailing spaces are trimmed by Windows too).
bool IsReservedDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = Upper(stem);
  static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const std::string_view reserved : kPlain) {
    if (upper == reserved) return true;
  }
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(upper).substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // U+00B9, U+00B2, U+00B3 in UTF-8.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::string Quoted(std::string_view path) { return std::string("\"").append(path).append("\""); }

}  // namespace

std::optional<std::string> WindowsPathProblem(std::string_view path) {
  const std::string named = Quoted(path);
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
    return named + " is a network or device path";
  if (!path.empty() && IsSeparator(path[0])) return named + " is an absolute path";
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return named + " names a drive";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name = path.substr(start, end - start);
    const std::string shown = Quoted(name);
    if (name == "..") return named + " leaves the installation folder (\"..\")";
    if (IsReservedDeviceName(name)) return named + " uses the reserved device name " + shown;
    for (const char c : name) {
      if (c == ':') return named + " names a stream of a file (\":\" in " + shown + ")";
      if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos)
        return named + " holds a character that Windows does not allow in names";
    }
    if (!name.empty() && name != "." && (name.back() == '.' || name.back() == ' '))
      return named + " has a name that ends in a dot or a space (" + shown + ")";
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace platform
