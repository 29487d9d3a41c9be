// The image progress bar: fill length and rectangles per direction, the Bar copied
// unscaled, the Peak rectangle as computed (odd sizes one pixel smaller), the
// Decoration on top, alpha dropping and resizing by the setters. Every check looks
// at the pixels the control painted, made from distinct images built here.

#include "Skin/ALProgressBar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Tests/support/PackBuilder.h"

namespace {

using platform::TPngImage;
using platform::TRect;
using platform::TRgba;

constexpr TRgba kBackground{0, 0, 200, 255};
constexpr TRgba kPeak{0, 255, 0, 255};
constexpr std::int64_t kMinValue = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxValue = std::numeric_limits<std::int64_t>::max();

// A Bar whose every pixel tells its own coordinates, so that any shift or scaling
// of the copy shows.
TPngImage GradientBar(std::uint32_t width, std::uint32_t height) {
  TPngImage bar = TPngImage::Create(platform::TPngColorType::RGB, 8, width, height);
  for (std::uint32_t y = 0; y < height; ++y) {
    auto row = bar.Row(y);
    for (std::uint32_t x = 0; x < width; ++x) {
      row[x * 3] = static_cast<std::uint8_t>(x);
      row[x * 3 + 1] = static_cast<std::uint8_t>(100 + (x >> 8));
      row[x * 3 + 2] = static_cast<std::uint8_t>(y);
    }
  }
  return bar;
}

TRgba BarPixel(int x, int y) {
  return TRgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(100 + (x >> 8)), static_cast<std::uint8_t>(y), 255};
}

bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

// Compares the painted surface with Background, the Bar inside `fill` and the Peak
// inside `peak`; reports the first differing pixel.
void ExpectPainted(TALProgressBar& bar, const TRect& fill, const std::optional<TRect>& peak, const std::string& what) {
  const platform::TBitmap& surface = bar.Surface();
  ASSERT_EQ(surface.Width(), bar.Width()) << what;
  ASSERT_EQ(surface.Height(), bar.Height()) << what;
  for (int y = 0; y < surface.Height(); ++y) {
    for (int x = 0; x < surface.Width(); ++x) {
      const TRgba expected = peak && Inside(*peak, x, y) ? kPeak : Inside(fill, x, y) ? BarPixel(x, y) : kBackground;
      if (surface.Pixel(x, y) != expected) {
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << int(surface.Pixel(x, y).r) << ","
                      << int(surface.Pixel(x, y).g) << "," << int(surface.Pixel(x, y).b) << " expected "
                      << int(expected.r) << "," << int(expected.g) << "," << int(expected.b);
        return;
      }
    }
  }
}

// A bar of `width` x `height` with the test's Background and Bar, and a Peak.
void Skin(TALProgressBar& bar, int width, int height, std::uint32_t peak_width, std::uint32_t peak_height) {
  bar.SetBackground(testing_support::SolidImage(width, height, kBackground));
  bar.SetBar(GradientBar(width, height));
  bar.SetPeak(testing_support::SolidImage(peak_width, peak_height, kPeak));
}

TEST(ALProgressBar, PaintsFillAndPeakForEachDirectionAndRange) {
  struct Case {
    std::string name;
    TProgressDirection direction;
    int width, height;
    std::int64_t min, max, position;
    std::int32_t peak_x, peak_y;
    TRect fill;
    std::optional<TRect> peak;
  };
  using D = TProgressDirection;
  const Case cases[] = {
      // The file bar of the stored form: a 15-pixel Peak drawn 14 wide.
      {"half, left to right", D::pdLeftToRight, 661, 18, 0, 100, 50, -1, 0, {0, 0, 330, 18}, TRect{322, 0, 336, 18}},
      {"quarter, right to left", D::pdRightToLeft, 661, 18, 0, 100, 25, -1, 0, {496, 0, 661, 18}, TRect{488, 0, 502, 18}},
      {"top to bottom", D::pdTopToBottom, 18, 100, 0, 100, 30, 0, 2, {0, 0, 18, 30}, TRect{0, 25, 18, 39}},
      {"bottom to top", D::pdBottomToTop, 18, 100, 0, 100, 30, 0, 2, {0, 70, 18, 100}, TRect{0, 65, 18, 79}},
      {"position at min", D::pdLeftToRight, 661, 18, 0, 100, 0, -1, 0, {}, std::nullopt},
      {"position below min", D::pdLeftToRight, 661, 18, 0, 100, -5, -1, 0, {}, std::nullopt},
      {"max equal to min", D::pdLeftToRight, 661, 18, 10, 10, 50, -1, 0, {}, std::nullopt},
      {"max below min", D::pdLeftToRight, 661, 18, 10, 5, 50, -1, 0, {}, std::nullopt},
      {"position at max: no peak", D::pdLeftToRight, 661, 18, 0, 100, 100, -1, 0, {0, 0, 661, 18}, std::nullopt},
      {"position above max clamps", D::pdLeftToRight, 661, 18, 0, 100, 250, -1, 0, {0, 0, 661, 18}, std::nullopt},
      {"fill 0 still shows the peak", D::pdLeftToRight, 661, 18, 0, 1000, 1, -1, 0, {}, TRect{-8, 0, 6, 18}},
      {"negative min", D::pdLeftToRight, 661, 18, -100, 100, 0, -1, 0, {0, 0, 330, 18}, TRect{322, 0, 336, 18}},
      {"whole 64-bit range", D::pdLeftToRight, 661, 18, kMinValue, kMaxValue, 0, -1, 0, {0, 0, 330, 18},
       TRect{322, 0, 336, 18}},
      {"extreme position above max", D::pdLeftToRight, 661, 18, kMinValue, 0, kMaxValue, -1, 0, {0, 0, 661, 18},
       std::nullopt},
  };
  for (const Case& c : cases) {
    TALProgressBar bar;
    const bool horizontal = c.direction == D::pdLeftToRight || c.direction == D::pdRightToLeft;
    Skin(bar, c.width, c.height, horizontal ? 15 : 18, horizontal ? 18 : 15);
    bar.SetProgressDirection(c.direction);
    bar.SetPeakX(c.peak_x);
    bar.SetPeakY(c.peak_y);
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    ExpectPainted(bar, c.fill, c.peak, c.name);
  }
}

TEST(ALProgressBar, DecorationLiesOverEverythingAtItsOffsetsWhateverThePosition) {
  const TRgba decoration{255, 0, 0, 128};
  const TRgba over_background{128, 0, 100, 255};  // half red over kBackground
  for (std::int64_t position : {std::int64_t{0}, std::int64_t{100}}) {
    TALProgressBar bar;
    bar.SetBackground(testing_support::SolidImage(40, 6, kBackground));
    bar.SetBar(testing_support::SolidImage(40, 6, kBackground));  // fill looks like the background
    bar.SetDecoration(testing_support::SolidImage(10, 4, decoration));
    bar.SetDecorX(-3);
    bar.SetDecorY(4);
    bar.SetPosition(position);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 40; ++x)
        EXPECT_EQ(bar.Surface().Pixel(x, y), x < 7 && y >= 4 ? over_background : kBackground)
            << "position " << position << " pixel " << x << "," << y;
  }
}

TEST(ALProgressBar, BackgroundAndBarAreDrawnOpaqueAndBackgroundSizesTheControl) {
  TALProgressBar bar;
  EXPECT_EQ(bar.Width(), 200);
  EXPECT_EQ(bar.Height(), 20);
  bar.SetBackground(testing_support::SolidImage(50, 7, TRgba{10, 20, 30, 0}));
  EXPECT_EQ(bar.Width(), 50);
  EXPECT_EQ(bar.Height(), 7);
  EXPECT_FALSE(bar.Background().HasAlpha());
  EXPECT_EQ(bar.Surface().Pixel(49, 6), (TRgba{10, 20, 30, 255}));

  bar.SetBar(testing_support::SolidImage(50, 7, TRgba{200, 0, 0, 0}));
  bar.SetPosition(100);
  EXPECT_EQ(bar.Surface().Pixel(0, 0), (TRgba{200, 0, 0, 255}));
  // The Peak keeps its alpha: a transparent Peak leaves the bar visible.
  bar.SetPeak(testing_support::SolidImage(4, 7, TRgba{0, 255, 0, 0}));
  EXPECT_TRUE(bar.Peak().HasAlpha());
  bar.SetPosition(50);
  EXPECT_EQ(bar.Surface().Pixel(24, 3), (TRgba{200, 0, 0, 255}));
}

TEST(ALProgressBar, ABarSmallerThanTheFillLeavesTheRestToTheBackground) {
  TALProgressBar bar;
  bar.SetBackground(testing_support::SolidImage(661, 18, kBackground));
  bar.SetBar(GradientBar(100, 10));
  bar.SetPosition(100);
  ExpectPainted(bar, TRect{0, 0, 100, 10}, std::nullopt, "small bar");
}

TEST(ALProgressBar, SettingAnUnchangedValueStillRepaints) {
  TALProgressBar bar;
  bar.SetBackground(testing_support::SolidImage(20, 2, kBackground));
  bar.SetPosition(100);
  EXPECT_EQ(bar.Surface().Pixel(5, 1), kBackground);
  // A stored form fills the image in place, without a paint.
  bar.Bar() = GradientBar(20, 2);
  EXPECT_EQ(bar.Surface().Pixel(5, 1), kBackground);
  bar.SetPosition(100);
  EXPECT_EQ(bar.Surface().Pixel(5, 1), BarPixel(5, 1));
}

// The check stage sets the total bar once per entry: a 100,000-entry list served
// between two frames must cost one paint, showing the last values.
TEST(ALProgressBar, ManyChangesBetweenTwoReadsCostOnePaintWithTheLastValues) {
  TALProgressBar bar;
  Skin(bar, 661, 18, 15, 18);
  bar.SetPeakX(-1);
  (void)bar.Surface();
  const std::uint64_t before = bar.PaintCount();
  bar.SetMax(100'000);
  for (std::int64_t position = 0; position <= 50'000; ++position) bar.SetPosition(position);
  EXPECT_EQ(bar.PaintCount(), before) << "a setter painted at once";
  ExpectPainted(bar, TRect{0, 0, 330, 18}, TRect{322, 0, 336, 18}, "after the changes");
  EXPECT_EQ(bar.PaintCount(), before + 1);
  // Read again without a change: nothing to paint.
  (void)bar.Surface();
  EXPECT_EQ(bar.PaintCount(), before + 1);
}

}  // namespace

TEST(ALProgressBar, FillLengthIsExactWhereTheProductNeedsMoreThan64Bits) {
  const struct {
    std::int64_t min, max, position, size, fill;
  } cases[] = {
      {kMinValue, kMaxValue, kMaxValue - 1, 661, 660},  // (2^64 - 2) * 661 / (2^64 - 1)
      {kMinValue, kMaxValue, 0, kMaxValue, kMaxValue / 2},
      {0, kMaxValue, kMaxValue / 3, kMaxValue, kMaxValue / 3},
      {kMinValue, kMaxValue, kMinValue + 1, kMaxValue, 0},
      {0, 3, 1, kMaxValue, kMaxValue / 3},
      {0, 3, 2, 100, 66},
  };
  for (const auto& c : cases) {
    TALProgressBar bar;
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.FillLength(c.size), c.fill) << c.min << " " << c.max << " " << c.position << " " << c.size;
  }
}
