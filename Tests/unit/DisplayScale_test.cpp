// The display's scale: from the desktop's DPI to a 25 % step, design coordinates
// to device pixels and back, and the smooth resampling of the skin's art.
#include <gtest/gtest.h>

#include "Framework/Graphics/Canvas.h"
#include "Framework/Graphics/DisplayScale.h"
#include "Framework/Graphics/Resample.h"

namespace {

using platform::DisplayScale;
using platform::TBitmap;
using platform::TRect;
using platform::TRgba;

TEST(DisplayScaleTest, DpiGivesTheNearestStepBetweenDesignSizeAndThreeTimes) {
  const struct {
    int dpi, percent;
  } cases[] = {
      {96, 100}, {120, 125}, {144, 150}, {168, 175}, {192, 200},  // the desktops' own steps
      {0, 100},  {-5, 100},  {72, 100},                         // unknown or small: never below the design
      {110, 125}, {101, 100}, {130, 125}, {134, 150},           // between steps: the nearest
      {288, 300}, {960, 300},                                   // the largest step
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(platform::ScalePercentOfDpi(c.dpi), c.percent);
  }
}

TEST(DisplayScaleTest, XftDpiIsReadFromTheResourceDatabase) {
  const struct {
    const char* resources;
    std::optional<int> dpi;
  } cases[] = {
      {"Xft.dpi:\t192\n", 192},
      {"Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n", 144},
      {"Xft.dpi: 120.4", 120},
      {"Xft.dpi:\t96.6\n", 97},
      {"", std::nullopt},
      {"Xft.dpix:\t192\n", std::nullopt},       // another resource
      {"*Xft.dpi:\t192\n", std::nullopt},       // a pattern, not the resource itself
      {"Xft.dpi:\tlarge\n", std::nullopt},
      {"Xft.dpi:\t-96\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"Xft.dpi:\t99999999999999999999\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resources);
    EXPECT_EQ(platform::XftDpiOf(c.resources), c.dpi);
  }
}

TEST(DisplayScaleTest, DesignRectanglesThatTouchStillTouchOnTheDeviceAndPixelsMapBack) {
  for (int percent : {100, 125, 150, 175, 200}) {
    SCOPED_TRACE(percent);
    const DisplayScale scale(percent);
    const TRect left = scale.ToDevice(TRect{0, 0, 13, 14});
    const TRect right = scale.ToDevice(TRect{13, 14, 27, 30});
    EXPECT_EQ(left.Right, right.Left);
    EXPECT_EQ(left.Bottom, right.Top);
    EXPECT_EQ(scale.ToDevice(1140), 1140 * percent / 100);
    // Every device pixel of a design rectangle maps back into it.
    for (int device = left.Left; device < left.Right; ++device) EXPECT_LT(scale.ToDesign(device), 13);
    EXPECT_EQ(scale.ToDesign(static_cast<int>(right.Left)), 13);
    // A device area maps back to design pixels that cover it.
    const TRect back = scale.ToDesign(TRect{5, 5, 6, 6});
    EXPECT_TRUE(back.Left * percent / 100 <= 5 && back.Right * percent / 100 >= 6) << back.Left << "," << back.Right;
  }
  EXPECT_EQ(DisplayScale(50).Percent(), 100);  // never below the design
}

TEST(DisplayScaleTest, ArtIsResampledSmoothlyWithoutDarkEdges) {
  TBitmap source;
  source.SetSize(2, 1);
  source.SetPixel(0, 0, TRgba{0, 0, 0, 255});
  source.SetPixel(1, 0, TRgba{255, 255, 255, 255});
  TBitmap target(platform::TPixelFormat::pf24bit);
  target.SetSize(8, 1);
  platform::DrawSmoothOver(target, TRect{0, 0, 8, 1}, source, target.Bounds());
  // Ends keep their colours, the middle passes through greys (not a hard step).
  EXPECT_EQ(target.Pixel(0, 0).r, 0);
  EXPECT_EQ(target.Pixel(7, 0).r, 255);
  int greys = 0;
  for (int x = 0; x < 8; ++x) greys += target.Pixel(x, 0).r > 20 && target.Pixel(x, 0).r < 235 ? 1 : 0;
  EXPECT_GE(greys, 2);
  for (int x = 1; x < 8; ++x) EXPECT_GE(target.Pixel(x, 0).r, target.Pixel(x - 1, 0).r);

  // Red beside a fully transparent pixel: the edge fades in alpha but stays red,
  // over white it never turns dark.
  source.SetPixel(0, 0, TRgba{255, 0, 0, 255});
  source.SetPixel(1, 0, TRgba{0, 0, 0, 0});
  platform::FillRect(target, target.Bounds(), TRgba{255, 255, 255, 255});
  platform::DrawSmoothOver(target, TRect{0, 0, 8, 1}, source, target.Bounds());
  for (int x = 0; x < 8; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(target.Pixel(x, 0).r, 255);
    EXPECT_EQ(target.Pixel(x, 0).g, target.Pixel(x, 0).b);
  }
  EXPECT_EQ(target.Pixel(7, 0), (TRgba{255, 255, 255, 255}));

  // Only the clip is touched.
  TBitmap clipped(platform::TPixelFormat::pf32bit);
  clipped.SetSize(8, 1);
  platform::DrawSmoothOver(clipped, TRect{0, 0, 8, 1}, source, TRect{0, 0, 2, 1});
  EXPECT_EQ(clipped.Pixel(2, 0).a, 0);
  EXPECT_NE(clipped.Pixel(1, 0).a, 0);

  // A premultiplied backdrop keeps premultiplied pixels (no colour above alpha).
  TBitmap premultiplied;
  premultiplied.SetSize(2, 2);
  premultiplied.SetPixel(0, 0, TRgba{200, 100, 50, 200});
  premultiplied.SetPixel(1, 1, TRgba{0, 0, 0, 0});
  const TBitmap resized = platform::ResizedPremultiplied(premultiplied, 5, 5);
  ASSERT_EQ(resized.Width(), 5);
  ASSERT_EQ(resized.Height(), 5);
  for (const TRgba& p : resized.Pixels()) EXPECT_TRUE(p.r <= p.a && p.g <= p.a && p.b <= p.a);
  EXPECT_EQ(resized.Pixel(0, 0), (TRgba{200, 100, 50, 200}));
  EXPECT_EQ(resized.Pixel(4, 4).a, 0);
}

}  // namespace
