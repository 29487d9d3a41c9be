// Arbitrary bytes as a news page: the first part as its HTML, the rest (after
// the first NUL byte) as its style sheet, laid out and drawn into a bitmap the
// size of the window's news place, as the window does with what it fetched.
//
// Checks: parsing, layout and drawing never read or write outside their memory
// (the sanitizers see to that) and never recurse or allocate without bound (the
// fuzzer's limits do); a page that is drawn is drawn at exactly the place's size,
// and a link's address, when there is one, is an http or https address.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Window/NewsPage.h"

namespace {

// Text as blocks of half its height a character, as the window's renderer
// measures it roughly; no font is needed.
class BlockText : public platform::ITextRenderer {
 public:
  bool RegisterFont(std::span<const std::uint8_t>) override { return true; }
  void DrawText(platform::TBitmap& target, const platform::TRect& bounds, const platform::TRect& clip,
                std::string_view text, const platform::TextStyle& style) override {
    const platform::TextExtent extent = Measure(text, style);
    const platform::TRect block = Intersect(
        Intersect(platform::TRect{bounds.Left, bounds.Top, bounds.Left + extent.width, bounds.Top + extent.lineHeight},
                  clip),
        target.Bounds());
    for (std::int64_t y = block.Top; y < block.Bottom; ++y) {
      for (std::int64_t x = block.Left; x < block.Right; ++x) {
        target.SetPixel(static_cast<int>(x), static_cast<int>(y), style.colour);
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  NewsContent content;
  content.address = "http://news.example/en/news.html";
  content.html = input.substr(0, split);
  if (split != std::string::npos) content.stylesheets["news.css"] = input.substr(split + 1);
  content.images.emplace("i.png", platform::TPngImage::Create(platform::TPngColorType::RGBA, 8, 3, 2));
  BlockText text;
  constexpr int kWidth = 263, kHeight = 160;
  const auto page = TNewsPage::Build(std::move(content), text, "Inter", kWidth, kHeight);
  if (!page) return 0;
  if (page->Picture().Width() != kWidth || page->Picture().Height() != kHeight) std::abort();
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{40, 20}, std::pair{130, 80}, std::pair{262, 159}}) {
    const std::string link = page->LinkAt(x, y);
    if (!link.empty() && link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0) std::abort();
  }
  return 0;
}
