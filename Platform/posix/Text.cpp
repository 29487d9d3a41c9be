// Case-folded comparison with the user's locale collation, on the POSIX locale
// functions (newlocale, towupper_l, towlower_l, wcscoll_l).
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>
#include <wchar.h>

#include <cstring>
#include <string>

#include "Platform/Text.h"
#include "Platform/TextDecoding.h"

namespace platform {
namespace {

struct FoldingLocale {
  locale_t locale = nullptr;
  // Whether the locale lower-cases A-Z to a-z and leaves other ASCII alone, so
  // that ASCII text can be folded without a library call (not so in Turkish).
  bool plain_ascii = false;
};

const FoldingLocale& UserLocale() {
  static const FoldingLocale folding = [] {
    FoldingLocale result;
    locale_t user = newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK, "", nullptr);
    if (user != nullptr && std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) {
      result.locale = user;
    } else {
      if (user != nullptr) freelocale(user);
      result.locale = newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK, "C.UTF-8", nullptr);
      if (result.locale == nullptr) result.locale = newlocale(LC_CTYPE_MASK | LC_COLLATE_MASK, "C", nullptr);
    }
    result.plain_ascii = true;
    for (wint_t c = 0; c < 0x80; ++c) {
      const wint_t expected = c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
      if (towlower_l(c, result.locale) != expected) result.plain_ascii = false;
    }
    return result;
  }();
  return folding;
}

void FoldInto(std::wstring& out, std::string_view text, const FoldingLocale& folding) {
  out.clear();
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80 && folding.plain_ascii) {
      out += static_cast<wchar_t>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
      ++pos;
      continue;
    }
    // Through the upper case first: letters with two lower-case forms (final and
    // medial sigma) are one letter to the Windows file system, which compares
    // names upper-cased.
    const auto upper = towupper_l(static_cast<wint_t>(DecodeOne(text, pos)), folding.locale);
    out += static_cast<wchar_t>(towlower_l(upper, folding.locale));
  }
}

}  // namespace

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  const FoldingLocale& folding = UserLocale();
  // Reused per thread: the entry set compares paths many times per insert.
  thread_local std::wstring folded_a;
  thread_local std::wstring folded_b;
  FoldInto(folded_a, a, folding);
  FoldInto(folded_b, b, folding);
  if (folded_a == folded_b) return 0;
  const int order = wcscoll_l(folded_a.c_str(), folded_b.c_str(), folding.locale);
  if (order != 0) return order;
  // The collation may call different texts equal; keep them distinct keys.
  return folded_a < folded_b ? -1 : 1;
}

}  // namespace platform
