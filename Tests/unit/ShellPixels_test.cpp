// The window shell's pixel work: premultiplied backdrop pixels, masks and the
// taskbar picture sizes.
#include <gtest/gtest.h>

#include "Tests/support/PackBuilder.h"
#include "Window/ShellPixels.h"

namespace {

using platform::TRgba;

// Checks the pixel functions on small pictures built in memory, without opening a window. Alpha
// runs through most of them: it scales the colours of the backdrop, decides which pixels leave a
// mask, and is copied from the background into the iconic bitmap.
TEST(ShellPixels, PremultipliesEachChannelRoundingHalvesUp) {
  const struct {
    TRgba in;
    TRgba out;
  } cases[] = {
      {{0, 0, 255, 128}, {0, 0, 128, 128}},
      {{255, 255, 255, 0}, {0, 0, 0, 0}},
      {{200, 100, 1, 255}, {200, 100, 1, 255}},
      {{1, 3, 255, 1}, {0, 0, 1, 1}},
      {{128, 127, 10, 127}, {64, 63, 5, 127}},
  };
  // With alpha 127, 128 becomes 63.75 and rounds to 64, while 127 becomes 63.25 and rounds to 63;
  // plain truncation would fail the first.
  for (const auto& c : cases) {
    platform::TPngImage image = testing_support::SolidImage(1, 1, c.in);
    EXPECT_EQ(PremultipliedBitmap(image).Pixel(0, 0), c.out) << int(c.in.r) << " " << int(c.in.a);
  }
}

// The smaller of the two ratios wins: for 200 x 100 the height allows 100 / 720, so the width is
// 1140 * 100 / 720 = 158.3, cut to 158. A larger box never enlarges the picture.
TEST(ShellPixels, ThumbnailKeepsTheAspectByTheTighterSide) {
  const struct {
    int width, height, max_width, max_height;
    TSize size;
  } cases[] = {
      {1140, 720, 200, 100, {158, 100}},
      {1140, 720, 100, 200, {100, 63}},
      {1140, 720, 1140, 720, {1140, 720}},
      {1140, 720, 2000, 2000, {1140, 720}},
      {100, 10, 50, 100, {50, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThumbnailSize(c.width, c.height, c.max_width, c.max_height), c.size)
        << c.max_width << "x" << c.max_height;
  }
  platform::TBitmap bitmap;
  bitmap.SetSize(1140, 720);
  const platform::TBitmap thumbnail = ScaledThumbnail(bitmap, 200, 100);
  EXPECT_EQ(thumbnail.Width(), 158);
  EXPECT_EQ(thumbnail.Height(), 100);
}

TEST(ShellPixels, MaskKeepsRectanglesLessFullyTransparentPixelsInsideTheControl) {
  platform::TBitmap mask;
  mask.SetSize(8, 6);
  // Right and bottom are exclusive: this covers columns 1 to 4 and rows 1 to 3.
  AddToMask(mask, {1, 1, 5, 4});
  AddToMask(mask, {6, 0, 20, 2});  // clipped to the mask
  // A 4 x 5 picture at (1, 1): alpha 0 at (0, 0); alpha 1 at (1, 0) stays; its
  // last row lies beyond the control's 3 rows and is ignored.
  platform::TPngImage picture = testing_support::SolidImage(4, 5, TRgba{9, 9, 9, 255});
  // Pixels take four bytes with alpha last, so index 3 is column 0 and index 7 is column 1.
  picture.Row(0)[3] = 0;
  picture.Row(0)[7] = 1;
  picture.Row(4)[3] = 0;
  CutTransparentPixels(mask, {1, 1, 5, 4}, picture);
  const char* expected[] = {
      "......##",
      "..###.##",
      ".####...",
      ".####...",
      "........",
      "........",
  };
  for (int y = 0; y < 6; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) row += mask.Pixel(x, y).a != 0 ? '#' : '.';
    EXPECT_EQ(row, expected[y]) << "row " << y;
  }
}

// The window bitmap has no alpha channel, so the 77 can come only from the background. The colours
// stay 1, 2, 3 and are not scaled by it.
TEST(ShellPixels, IconicBitmapTakesTheBackgroundAlpha) {
  platform::TBitmap window(platform::TPixelFormat::pf24bit);
  window.SetSize(3, 1);
  window.SetPixel(0, 0, TRgba{1, 2, 3, 255});
  platform::TPngImage background = testing_support::SolidImage(2, 1, TRgba{0, 0, 0, 77});
  const platform::TBitmap bitmap = IconicBitmap(window, background);
  EXPECT_EQ(bitmap.Pixel(0, 0), (TRgba{1, 2, 3, 77}));
  EXPECT_EQ(bitmap.Pixel(2, 0).a, 0);  // beyond the background
}

}  // namespace
