// The news page: what the window accepts of it, how it is laid out and drawn on
// the canvas, and where its links lead.
#include <gtest/gtest.h>

#include "Framework/Graphics/Canvas.h"
#include "Window/NewsLimits.h"
#include "Window/NewsPage.h"
#include "Window/NewsScan.h"
#include "Window/WebAddress.h"

namespace {

using platform::TRgba;

// Text as solid blocks: every character a cell of half the height, drawn in the
// style's colour, so that tests can find the text by its colour and place.
class BlockText : public platform::ITextRenderer {
 public:
  // Reports success without looking at the bytes, so these tests need no font file.
  bool RegisterFont(std::span<const std::uint8_t>) override { return true; }
  void DrawText(platform::TBitmap& target, const platform::TRect& bounds, const platform::TRect& clip,
                std::string_view text, const platform::TextStyle& style) override {
    // Measure is inherited, not defined here. The block gets its width from that measurement and
    // is then cut to both bounds and clip, so a text too long for its box cannot colour pixels
    // outside it and mislead a test that searches by colour.
    const platform::TextExtent extent = Measure(text, style);
    const platform::TRect block{bounds.Left, bounds.Top, bounds.Left + extent.width, bounds.Top + extent.lineHeight};
    platform::FillRect(target, Intersect(Intersect(block, bounds), clip), style.colour);
  }
};

// Compares whole pixels, alpha included. A blended or smoothed pixel is not counted, which is why
// the tests use solid colours and solid text blocks.
int Count(const platform::TBitmap& picture, TRgba colour) {
  int count = 0;
  for (const TRgba pixel : picture.Pixels()) count += pixel == colour ? 1 : 0;
  return count;
}

// RGBA at 8 bits gives four bytes a pixel, so pixel x begins at byte x * 4 of its row; another
// colour type or depth would need another step.
platform::TPngImage SolidImage(std::uint32_t width, std::uint32_t height, TRgba colour) {
  platform::TPngImage image = platform::TPngImage::Create(platform::TPngColorType::RGBA, 8, width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = image.Row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      row[x * 4] = colour.r, row[x * 4 + 1] = colour.g, row[x * 4 + 2] = colour.b, row[x * 4 + 3] = colour.a;
    }
  }
  return image;
}

// Background, heading and link are the style sheet's #0a141e, #fac864 and #64c8fa in decimal (0x0a
// is 10, 0x14 is 20, 0x1e is 30), so the two places must change together. The image's colour
// appears in no style rule. All four differ, so a pixel's colour tells which part of the page drew
// it.
constexpr TRgba kBackground{10, 20, 30, 255};
constexpr TRgba kHeading{250, 200, 100, 255};
constexpr TRgba kLink{100, 200, 250, 255};
constexpr TRgba kImage{40, 140, 80, 255};

NewsContent DemoContent() {
  NewsContent content;
  content.address = "http://news.example/en/news.html";
  content.html =
      "<html><head><link rel=\"stylesheet\" href=\"news.css\"></head><body>"
      "<img src=\"emblem.png\" width=\"20\" height=\"10\">"
      "<h1>Winter</h1><p><a href=\"notes/1.html\">Notes</a> <a href=\"javascript:alert(1)\">Bad</a></p>"
      "<script>document.write('<h1 style=\"color:#ff0000\">script</h1>')</script></body></html>";
  // The key is the href as the page writes it, not the resolved address; the image below is
  // likewise stored under its src.
  content.stylesheets["news.css"] =
      "html { background-color: #0a141e; } body { margin: 0; font-size: 12px; }"
      "h1 { color: #fac864; font-size: 20px; margin: 0; } a { color: #64c8fa; } img { display: block; }";
  // The picture is 4 x 2 while the page asks for 20 x 10, so it has to be enlarged five times each
  // way to pass the drawing test.
  content.images.emplace("emblem.png", SolidImage(4, 2, kImage));
  return content;
}

TEST(NewsPage, APageIsDrawnWithItsStyleSheetImagesAndTextButNoScript) {
  BlockText text;
  const auto page = TNewsPage::Build(DemoContent(), text, "Inter", 200, 100);
  ASSERT_NE(page, nullptr);
  const platform::TBitmap& picture = page->Picture();
  ASSERT_EQ(picture.Width(), 200);
  ASSERT_EQ(picture.Height(), 100);
  // The image scaled to its 20 x 10 at the top left, the heading below it.
  EXPECT_EQ(Count(picture, kImage), 200);
  // Two opposite corners of the 20 x 10 area. Together with the count of 200 they fix the image's
  // place as well as its size.
  EXPECT_EQ(picture.Pixel(0, 0), kImage);
  EXPECT_EQ(picture.Pixel(19, 9), kImage);
  EXPECT_GT(Count(picture, kHeading), 100);
  // The image fills rows 0 to 9 and the margins are zero, so row 12 falls in the heading's line.
  EXPECT_EQ(picture.Pixel(2, 12), kHeading);
  EXPECT_GT(Count(picture, kLink), 20);
  // The canvas has 200 x 100 = 20000 pixels, so more than half must show the background.
  EXPECT_GT(Count(picture, kBackground), 10000);
  EXPECT_EQ(Count(picture, TRgba{255, 0, 0, 255}), 0) << "the script's text";
}

TEST(NewsPage, LinksLeadToWebAddressesResolvedAgainstThePage) {
  BlockText text;
  const auto page = TNewsPage::Build(DemoContent(), text, "Inter", 200, 100);
  ASSERT_NE(page, nullptr);
  const platform::TBitmap& picture = page->Picture();
  int link_x = -1, link_y = -1, bad_x = -1;
  // Searches row by row for the topmost link pixel. The break leaves just the inner loop; the
  // condition on link_x ends the outer one.
  for (int y = 0; y < picture.Height() && link_x < 0; ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      if (picture.Pixel(x, y) == kLink) {
        link_x = x, link_y = y;
        break;
      }
    }
  }
  ASSERT_GE(link_x, 0);
  // Searches the same row from the right. Both links share one line and one colour, so the last
  // link pixel belongs to the second link, the javascript: one. The search cannot come up empty,
  // because link_x itself lies on this row.
  for (int x = picture.Width() - 1; x >= 0; --x) {
    if (picture.Pixel(x, link_y) == kLink) {
      bad_x = x;
      break;
    }
  }
  EXPECT_EQ(page->LinkAt(link_x, link_y), "http://news.example/en/notes/1.html");
  EXPECT_TRUE(page->IsLinkAt(link_x, link_y));
  EXPECT_EQ(page->LinkAt(bad_x, link_y), "") << "a javascript: link opens nothing";
  EXPECT_EQ(page->LinkAt(2, 12), "") << "the heading is no link";
  EXPECT_EQ(page->LinkAt(199, 99), "");
}

TEST(NewsPage, PagesBeyondTheLimitsAreRefused) {
  std::string deep;
  // The <= makes one element more than the limit: 201 for a limit of 200. The next loop goes one
  // past its limit in the same way.
  for (int i = 0; i <= news_limits::kMaxDepth; ++i) deep += "<div>";
  std::string many;
  for (std::size_t i = 0; i <= news_limits::kMaxElements; ++i) many += "<b></b>";
  struct Case {
    const char* what;
    std::string html;
    const char* refusal;
  };
  // In the first case the text alone fills the permitted size and the tags push it over. In the
  // last, the rowspan's value is 1, yet its ten digits are refused, so the length of a number
  // counts as well as its value.
  const Case cases[] = {
      {"too large", "<p>" + std::string(news_limits::kMaxPageBytes, 'x') + "</p>", "larger than"},
      {"nested too deep", deep, "nests elements deeper than 200"},
      {"too many elements", many, "more than 20000 elements"},
      {"a huge colspan", "<table><tr><td colspan=\"100000\">x</td></tr></table>", "colspan is above 100"},
      {"a long rowspan", "<table><tr><td rowspan=\"0000000001\">x</td></tr></table>", "rowspan is above 100"},
  };
  BlockText text;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const NewsScan scan = ScanNewsPage(c.html);
    EXPECT_NE(scan.refusal.find(c.refusal), std::string::npos) << scan.refusal;
    // Carries the markup alone, with no address, sheets or images, so a null page can be put down
    // to the HTML. Build must refuse whatever the scan refuses.
    NewsContent content;
    content.html = c.html;
    EXPECT_EQ(TNewsPage::Build(std::move(content), text, "Inter", 100, 100), nullptr);
  }
  std::string shallow;
  // With a limit of 200 this makes 196 divs, and html and body bring the depth to 198.
  for (int i = 1; i < news_limits::kMaxDepth - 3; ++i) shallow += "<div>";  // html and body count too
  EXPECT_EQ(ScanNewsPage(shallow).refusal, "");
}

TEST(NewsPage, TheScanNamesEachSheetAndImageOnceInOrderUpToTheLimits) {
  std::string html =
      "<link rel=\"StyleSheet\" href=\"a.css\"><link rel=\"icon\" href=\"i.ico\"><link rel=\"stylesheet\" href=\"a.css\">"
      "<img src=\"1.png\"><img src=\"\"><img><img src=\"1.png\">";
  // Adds kMaxImages + 4 new names to 1.png, five more than the limit. Too many images is no
  // refusal: the surplus is left out and the page stays acceptable.
  for (std::size_t i = 2; i <= news_limits::kMaxImages + 5; ++i) html += "<img src=\"" + std::to_string(i) + ".png\">";
  const NewsScan scan = ScanNewsPage(html);
  EXPECT_EQ(scan.refusal, "");
  // rel matches in any letter case, the icon link is not a sheet, and the repeated a.css is listed
  // once.
  EXPECT_EQ(scan.stylesheets, std::vector<std::string>{"a.css"});
  ASSERT_EQ(scan.images.size(), news_limits::kMaxImages);
  EXPECT_EQ(scan.images.front(), "1.png");
  // The empty, missing and repeated src take up no place, so the nth image is n.png and the last
  // one kept carries the limit as its number.
  EXPECT_EQ(scan.images.back(), std::to_string(news_limits::kMaxImages) + ".png");
}

TEST(NewsPage, AddressesResolveToWebAddressesOnly) {
  struct Case {
    const char* base;
    const char* reference;
    const char* resolved;
  };
  // A reference starting with // takes the scheme of its base, and a complete address ignores the
  // base. An empty result means refusal, which also meets a harmless relative reference when the
  // base is itself no web address.
  const Case cases[] = {
      {"http://n.example/a/news.html", "more.html", "http://n.example/a/more.html"},
      {"http://n.example/a/news.html", "/top.png", "http://n.example/top.png"},
      {"http://n.example/a/news.html", "../up.css", "http://n.example/up.css"},
      {"https://n.example/a/", "//cdn.example/x.png", "https://cdn.example/x.png"},
      {"http://n.example/", "https://other.example/p?q=1#f", "https://other.example/p?q=1#f"},
      {"http://n.example/", "javascript:alert(1)", ""},
      {"http://n.example/", "file:///etc/passwd", ""},
      {"http://n.example/", "mailto:a@b.example", ""},
      {"file:///srv/news.html", "x.png", ""},
      {"", "relative.html", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.reference);
    EXPECT_EQ(ResolveWebAddress(c.base, c.reference), c.resolved);
  }
}

}  // namespace
