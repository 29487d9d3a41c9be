// Case-folded comparison with the user's locale: LCMapStringEx folds the case
// (upper, then lower),
// CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE) orders.
#include <windows.h>

#include "Platform/Text.h"
#include "Platform/windows/Wide.h"

namespace platform {
namespace {

std::wstring Mapped(const std::wstring& text, DWORD how) {
  if (text.empty()) return text;
  const int length =
      LCMapStringEx(LOCALE_NAME_USER_DEFAULT, how, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr, 0);
  if (length <= 0) return text;
  std::wstring mapped(static_cast<std::size_t>(length), L'\0');
  LCMapStringEx(LOCALE_NAME_USER_DEFAULT, how, text.c_str(), static_cast<int>(text.size()), mapped.data(), length, nullptr,
                nullptr, 0);
  return mapped;
}

// Through the upper case first: letters with two lower-case forms (final and
// medial sigma) are one letter to the file system, which compares names
// upper-cased.
std::wstring Folded(std::string_view text) {
  std::wstring folded = Mapped(Mapped(win::Wide(text), LCMAP_UPPERCASE), LCMAP_LOWERCASE);
  // Not every system's table upper-cases the final sigma (Wine's leaves it).
  for (wchar_t& c : folded) {
    if (c == L'\x03C2') c = L'\x03C3';
  }
  return folded;
}

}  // namespace

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  const std::wstring folded_a = Folded(a);
  const std::wstring folded_b = Folded(b);
  if (folded_a == folded_b) return 0;
  const int order = CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, folded_a.c_str(),
                                    static_cast<int>(folded_a.size()), folded_b.c_str(),
                                    static_cast<int>(folded_b.size()), nullptr, nullptr, 0);
  if (order == CSTR_LESS_THAN) return -1;
  if (order == CSTR_GREATER_THAN) return 1;
  // The collation may call different texts equal; keep them distinct keys.
  return folded_a < folded_b ? -1 : 1;
}

}  // namespace platform
