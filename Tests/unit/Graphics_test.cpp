// The software graphics layer: PNG decoding and encoding with colour types kept,
// alpha dropping and cutting, canvas drawing with clipping and scaling, pictures,
// images and timers.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Platform/Clock.h"
#include "Framework/Controls/Image.h"
#include "Framework/Exception.h"
#include "Framework/Graphics/Canvas.h"
#include "Framework/Graphics/Picture.h"
#include "Framework/Graphics/PngImage.h"
#include "Framework/Graphics/Resample.h"
#include "Framework/Timer.h"
#include "Tests/support/PackBuilder.h"

namespace {

using platform::TBitmap;
using platform::TPixelFormat;
using platform::TPngColorType;
using platform::TPngImage;
using platform::TRect;
using platform::TRgba;

// A 3 x 2 image of the given format whose pixel bytes count up from 1, with a
// palette and transparency where the format has them.
TPngImage CountingImage(TPngColorType type, int depth) {
  // At depth 8 the counted bytes are also sample values, so an expected pixel can be worked out
  // from its offset: RGB at (1, 0) starts at byte 3 and reads 4, 5, 6. At 16 bits per channel the
  // count runs on to 48, still inside a byte.
  TPngImage image = TPngImage::Create(type, depth, 3, 2);
  std::uint8_t value = 1;
  for (auto& byte : image.Pixels()) byte = value++;
  if (type == TPngColorType::Palette) {
    // Depth 8: indexes 1..6 name entries of a 7-entry palette.
    image.SetPalette({{0, 0, 0}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // Only entries 0 to 2 get an alpha. Entries 3 to 6 have none and read as opaque, which the
    // pixel test relies on.
    image.SetPaletteAlpha({255, 0, 128});
  }
  return image;
}

// The round trip compares whole images, so format, pixel bytes, palette and palette alpha must all
// survive. The 4-bit case has rows of 12 bits, which leaves half a byte of padding in each row.
TEST(PngImage, EncodingAndDecodingKeepFormatPixelsAndTransparency) {
  struct Case {
    TPngColorType type;
    int depth;
  };
  const Case cases[] = {
      {TPngColorType::RGB, 8},     {TPngColorType::RGBA, 8},    {TPngColorType::Grey, 8},
      {TPngColorType::GreyAlpha, 8}, {TPngColorType::Palette, 8}, {TPngColorType::Grey, 4},
      {TPngColorType::RGBA, 16},
  };
  for (const Case& c : cases) {
    const TPngImage original = CountingImage(c.type, c.depth);
    // Starts out empty, so size and format can only come from the encoded bytes.
    TPngImage decoded;
    decoded.LoadFromBytes(original.SaveToBytes());
    EXPECT_EQ(decoded, original) << "colour type " << int(c.type) << " depth " << c.depth;
  }
}

TEST(PngImage, PixelsReadAsDrawnForEachFormat) {
  TPngImage grey_key = TPngImage::Create(TPngColorType::Grey, 4, 2, 1);
  // The leftmost pixel sits in the high half of the byte. Sample 3 of 15 scales to 3 * 255 / 15 =
  // 51, and 15 scales to 255.
  grey_key.Row(0)[0] = 0x3F;  // samples 3 and 15
  // The key is given in raw sample units, 15, and not as the scaled grey 255. Only the second
  // pixel matches it and turns transparent.
  grey_key.SetColorKey(platform::TColorKey{15, 0, 0, 0});
  struct Case {
    std::string name;
    TPngImage image;
    std::uint32_t x, y;
    TRgba expected;
  };
  // Expected values follow from the counted bytes. RGBA at (2, 1): 12 bytes for row 0 plus 2 * 4
  // gives offset 20, so 21 to 24. Palette at (1, 0) holds index 2, hence entry {40, 50, 60} with
  // alpha 128; at (0, 1) it holds index 4, past the three alphas. In the 16-bit case each channel
  // is a pair with the high byte first, so 1, 3, 5, 7 remain of 1 to 8.
  const Case cases[] = {
      {"RGB", CountingImage(TPngColorType::RGB, 8), 1, 0, {4, 5, 6, 255}},
      {"RGBA", CountingImage(TPngColorType::RGBA, 8), 2, 1, {21, 22, 23, 24}},
      {"grey+alpha", CountingImage(TPngColorType::GreyAlpha, 8), 0, 1, {7, 7, 7, 8}},
      {"palette with alpha", CountingImage(TPngColorType::Palette, 8), 1, 0, {40, 50, 60, 128}},
      {"palette opaque beyond its alpha", CountingImage(TPngColorType::Palette, 8), 0, 1, {1, 2, 3, 255}},
      {"16-bit keeps the high byte", CountingImage(TPngColorType::RGBA, 16), 0, 0, {1, 3, 5, 7}},
      {"4-bit grey scaled up", grey_key, 0, 0, {51, 51, 51, 255}},
      {"grey colour key", grey_key, 1, 0, {255, 255, 255, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.image.PixelRgba(c.x, c.y), c.expected) << c.name;
}

TEST(PngImage, DecoderStopsAtTheEndChunkAndIgnoresTrailingBytes) {
  const TPngImage original = CountingImage(TPngColorType::RGBA, 8);
  std::vector<std::uint8_t> bytes = original.SaveToBytes();
  const std::vector<std::uint8_t> next = CountingImage(TPngColorType::RGB, 8).SaveToBytes();
  // A complete second PNG of another colour type follows, so a decoder that read on past the first
  // end chunk would meet a valid signature and header.
  bytes.insert(bytes.end(), next.begin(), next.end());
  TPngImage decoded;
  decoded.LoadFromBytes(bytes);
  EXPECT_EQ(decoded, original);
}

TEST(PngImage, DamagedInputThrowsAndLeavesTheImageUnchanged) {
  const std::vector<std::uint8_t> good = CountingImage(TPngColorType::RGB, 8).SaveToBytes();
  std::vector<std::uint8_t> bad_signature = good;
  bad_signature[1] ^= 0xFF;
  // The signature takes 8 bytes, the chunk's length and type 8 more and the header data 13, so
  // index 29 falls in the CRC at 29 to 32.
  std::vector<std::uint8_t> bad_crc = good;
  bad_crc[29] ^= 0xFF;  // last byte of the header chunk's CRC
  // The end chunk is 12 bytes long, so cutting 20 removes it and the last 8 bytes of what comes
  // before it.
  const std::vector<std::uint8_t> truncated(good.begin(), good.end() - 20);
  const std::vector<std::vector<std::uint8_t>> inputs = {{}, bad_signature, bad_crc, truncated};
  for (const auto& input : inputs) {
    // The target has another colour type than the encoded image, so even a header taken over
    // before the failure would show in the comparison below.
    TPngImage image = CountingImage(TPngColorType::Grey, 8);
    const TPngImage before = image;
    try {
      image.LoadFromBytes(input);
      ADD_FAILURE() << "no exception for an input of " << input.size() << " bytes";
    } catch (const platform::Exception& e) {
      // rfind from position 0 can match only at the start, so this checks that the message begins
      // with the decoder's prefix, whatever detail follows.
      EXPECT_EQ(std::string(e.what()).rfind("PNG decoder: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(image, before);
  }
}

TEST(PngImage, DropAlphaKeepsColoursAndRemovesTransparency) {
  struct Case {
    TPngColorType type;
    TPngColorType expected_type;
  };
  // Direct colour formats move to their counterpart without an alpha channel. A palette image
  // keeps its type and indexes and loses only the transparency of its entries.
  const Case cases[] = {
      {TPngColorType::RGBA, TPngColorType::RGB},
      {TPngColorType::GreyAlpha, TPngColorType::Grey},
      {TPngColorType::Palette, TPngColorType::Palette},
  };
  for (const Case& c : cases) {
    const TPngImage original = CountingImage(c.type, 8);
    TPngImage opaque = original;
    opaque.DropAlpha();
    EXPECT_EQ(opaque.ColorType(), c.expected_type);
    EXPECT_FALSE(opaque.HasAlpha());
    for (std::uint32_t y = 0; y < 2; ++y) {
      for (std::uint32_t x = 0; x < 3; ++x) {
        TRgba expected = original.PixelRgba(x, y);
        // Colours must stay exactly as stored, not blended against a background; only the alpha
        // becomes 255.
        expected.a = 255;
        EXPECT_EQ(opaque.PixelRgba(x, y), expected) << int(c.type) << " at " << x << "," << y;
      }
    }
  }
}

TEST(PngImage, CutKeepsTheTopLeftPixels) {
  TPngImage strip = CountingImage(TPngColorType::RGBA, 8);
  // Going from 3 x 2 to 2 x 1 shortens the rows as well as their number. Pixel (1, 0) still holds
  // bytes 5 to 8.
  strip.CutTo(2, 1);
  ASSERT_EQ(strip.Width(), 2u);
  ASSERT_EQ(strip.Height(), 1u);
  EXPECT_EQ(strip.PixelRgba(1, 0), (TRgba{5, 6, 7, 8}));

  // Packed samples: the cut row keeps its first bits and clears the rest.
  TPngImage bits = TPngImage::Create(TPngColorType::Grey, 1, 10, 2);
  // Ten 1-bit pixels need two bytes per row. Cut to three pixels, the row needs one byte, and of
  // 1011'1111 only the leading 101 stays.
  bits.Row(0)[0] = 0b1011'1111;
  bits.Row(0)[1] = 0b1100'0000;
  bits.CutTo(3, 1);
  ASSERT_EQ(bits.RowBytes(), 1u);
  EXPECT_EQ(bits.Row(0)[0], 0b1010'0000);

  // The strip is 2 wide by now, so a width of 3 would have to grow it. Cutting accepts neither
  // that nor a zero side.
  EXPECT_THROW(strip.CutTo(3, 1), platform::Exception);
  EXPECT_THROW(strip.CutTo(0, 1), platform::Exception);
}

TEST(PngImage, CreateRejectsFormatsPngDoesNotHave) {
  // PNG allows RGB only at 8 or 16 bits and palettes up to 8 bits. An empty side and one past
  // kMaxSide are refused as well.
  EXPECT_THROW(TPngImage::Create(TPngColorType::RGB, 4, 1, 1), platform::Exception);
  EXPECT_THROW(TPngImage::Create(TPngColorType::Palette, 16, 1, 1), platform::Exception);
  EXPECT_THROW(TPngImage::Create(TPngColorType::RGBA, 8, 0, 1), platform::Exception);
  EXPECT_THROW(TPngImage::Create(TPngColorType::RGBA, 8, TPngImage::kMaxSide + 1, 1), platform::Exception);
}

TEST(Canvas, DrawImageBlendsWithAlphaAndClipsToTheTarget) {
  TBitmap target(TPixelFormat::pf24bit);
  target.SetSize(4, 4);
  platform::FillRect(target, target.Bounds(), TRgba{0, 0, 200, 255});
  // Half-transparent red 3 x 3, placed so that only its bottom-right 2 x 2 lands.
  platform::DrawImage(target, TRect{-1, -1, 2, 2}, testing_support::SolidImage(3, 3, TRgba{255, 0, 0, 128}));
  // Red is 255 * 128 / 255 = 128 and blue is 200 * 127 / 255, which rounds to 100. The right and
  // bottom edges of a rectangle are exclusive, so the image covers columns and rows 0 and 1.
  const TRgba blended{128, 0, 100, 255};
  const TRgba untouched{0, 0, 200, 255};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(target.Pixel(x, y), x < 2 && y < 2 ? blended : untouched) << x << "," << y;
}

TEST(Canvas, DrawImageOntoATransparentSurfaceKeepsTheSourceAlpha) {
  TBitmap target(TPixelFormat::pf32bit);
  target.SetSize(1, 1);
  // With nothing underneath, the colour must come through unscaled by its alpha and the alpha must
  // not turn opaque.
  platform::DrawImage(target, TRect{0, 0, 1, 1}, testing_support::SolidImage(1, 1, TRgba{10, 20, 30, 77}));
  EXPECT_EQ(target.Pixel(0, 0), (TRgba{10, 20, 30, 77}));
}

TEST(Canvas, ScalingPicksNearestSourceColumns) {
  // Columns of distinct colours: column i has red = i.
  TPngImage source = TPngImage::Create(TPngColorType::RGB, 8, 15, 1);
  for (std::uint32_t x = 0; x < 15; ++x) source.Row(0)[x * 3] = static_cast<std::uint8_t>(x);
  TBitmap target(TPixelFormat::pf24bit);
  target.SetSize(30, 1);
  platform::DrawImage(target, TRect{0, 0, 14, 1}, source);  // one column narrower
  // The integer division picks x * 15 / 14, which equals x for 0 to 13, so the last source column
  // is the one dropped.
  for (int x = 0; x < 14; ++x) EXPECT_EQ(target.Pixel(x, 0).r, x * 15 / 14) << x;
  platform::DrawImage(target, TRect{0, 0, 30, 1}, source);  // twice as wide
  for (int x = 0; x < 30; ++x) EXPECT_EQ(target.Pixel(x, 0).r, x / 2) << x;
}

// Icons are shown smaller than drawn: each new pixel averages the area it covers,
// weighted by alpha, so a transparent neighbour darkens no edge.
TEST(Resample, AveragesTheCoveredAreaByAlpha) {
  // 4 x 2: a 2 x 2 block of red and blue halves, a block of one opaque green pixel
  // beside three transparent black ones.
  TBitmap source;
  source.SetSize(4, 2);
  // Pixels not set here stay transparent black; the right-hand block depends on that.
  source.SetPixel(0, 0, TRgba{200, 0, 0, 255});
  source.SetPixel(1, 0, TRgba{200, 0, 0, 255});
  source.SetPixel(0, 1, TRgba{0, 0, 100, 255});
  source.SetPixel(1, 1, TRgba{0, 0, 100, 255});
  source.SetPixel(3, 1, TRgba{0, 240, 0, 255});
  const TBitmap half = platform::Resample(source, 2, 1);
  ASSERT_EQ(half.Width(), 2);
  ASSERT_EQ(half.Height(), 1);
  // Four opaque pixels average evenly: red (200 + 200 + 0 + 0) / 4 = 100, blue (0 + 0 + 100 + 100)
  // / 4 = 50.
  EXPECT_EQ(half.Pixel(0, 0), (TRgba{100, 0, 50, 255}));
  // Alpha averages over the whole area, 255 / 4 rounded to 64, while the colour is weighted by
  // alpha, so green stays 240 and does not fall to 60.
  EXPECT_EQ(half.Pixel(1, 0), (TRgba{0, 240, 0, 64}));
  // A third of a pixel's width: 3 columns into 2, the middle one shared.
  TBitmap row;
  row.SetSize(3, 1);
  for (int x = 0; x < 3; ++x) row.SetPixel(x, 0, TRgba{static_cast<std::uint8_t>(x * 90), 0, 0, 255});
  const TBitmap two = platform::Resample(row, 2, 1);
  EXPECT_EQ(two.Pixel(0, 0).r, 30);   // (0 * 1 + 90 * 0.5) / 1.5
  EXPECT_EQ(two.Pixel(1, 0).r, 150);  // (90 * 0.5 + 180 * 1) / 1.5
  // Growing repeats pixels; nothing to resample gives nothing.
  const TBitmap grown = platform::Resample(half, 4, 2);
  EXPECT_EQ(grown.Pixel(1, 1), half.Pixel(0, 0));
  EXPECT_EQ(grown.Pixel(2, 0), half.Pixel(1, 0));
  EXPECT_EQ(platform::Resample(TBitmap(), 16, 16).Width(), 0);
  EXPECT_EQ(platform::Resample(source, 0, 16).Width(), 0);
}

TEST(Canvas, CopyRectReplacesPixelsWithoutBlending) {
  // Alpha 0 tells the two operations apart: blending this source would leave the target as it was,
  // copying replaces it.
  TPngImage source = testing_support::SolidImage(4, 4, TRgba{9, 8, 7, 0});
  TBitmap transparent(TPixelFormat::pf32bit);
  transparent.SetSize(4, 4);
  platform::FillRect(transparent, transparent.Bounds(), TRgba{1, 1, 1, 255});
  platform::CopyRect(transparent, TRect{1, 1, 3, 3}, source, TRect{1, 1, 3, 3});
  EXPECT_EQ(transparent.Pixel(1, 1), (TRgba{9, 8, 7, 0}));
  EXPECT_EQ(transparent.Pixel(0, 0), (TRgba{1, 1, 1, 255}));
  EXPECT_EQ(transparent.Pixel(3, 3), (TRgba{1, 1, 1, 255}));

  TBitmap opaque(TPixelFormat::pf24bit);
  opaque.SetSize(4, 4);
  platform::CopyRect(opaque, TRect{0, 0, 4, 4}, source, TRect{0, 0, 4, 4});
  // A 24-bit target stores no alpha, so the copied colour reads back as opaque even though the
  // source was fully transparent.
  EXPECT_EQ(opaque.Pixel(2, 2), (TRgba{9, 8, 7, 255}));
}

TEST(Canvas, CopyRectLeavesPartsOutsideTheSourceUndrawn) {
  TBitmap target(TPixelFormat::pf24bit);
  target.SetSize(6, 1);
  // Both rectangles are 6 wide but the source has 4 columns. The overlap is copied one to one, not
  // stretched, and columns 4 and 5 keep the black of the new bitmap.
  platform::CopyRect(target, TRect{0, 0, 6, 1}, testing_support::SolidImage(4, 1, TRgba{50, 50, 50, 255}),
                     TRect{0, 0, 6, 1});
  EXPECT_EQ(target.Pixel(3, 0), (TRgba{50, 50, 50, 255}));
  EXPECT_EQ(target.Pixel(4, 0), (TRgba{0, 0, 0, 255}));
  EXPECT_EQ(target.Pixel(5, 0), (TRgba{0, 0, 0, 255}));
}

TEST(Picture, AssignCopiesAndReportsEveryChange) {
  platform::TPicture source;
  platform::TPicture target;
  std::vector<platform::TPicture*> senders;
  target.SetOnChange([&](platform::TPicture* sender) { senders.push_back(sender); });

  source.Assign(testing_support::SolidImage(2, 3, TRgba{1, 2, 3, 4}));
  target.Assign(&source);
  source.Assign(testing_support::SolidImage(5, 5, TRgba{}));  // later changes stay in the source
  EXPECT_EQ(target.Width(), 2);
  EXPECT_EQ(target.Height(), 3);
  // Assigning null empties the picture and counts as a change, so it makes the second entry in
  // senders. Changes to the source add none.
  target.Assign(nullptr);
  EXPECT_TRUE(target.Empty());
  EXPECT_EQ(senders, (std::vector<platform::TPicture*>{&target, &target}));

  // A failed decode changes nothing and reports nothing.
  target.Assign(&source);
  // The assignment just above was reported too; clearing here lets the check below see only the
  // failed load.
  senders.clear();
  EXPECT_THROW(target.LoadFromPngBytes(std::vector<std::uint8_t>{1, 2, 3}), platform::Exception);
  EXPECT_EQ(target.Width(), 5);
  EXPECT_TRUE(senders.empty());
}

TEST(Image, AutoSizeTakesThePictureSizeAndPaintsIt) {
  platform::TImage image;
  image.SetBounds(10, 20, 50, 50);
  // Auto size is switched on before there is a picture, so the new size has to come from the
  // picture's change and not from this call.
  image.SetAutoSize(true);
  image.Picture().Assign(testing_support::SolidImage(7, 3, TRgba{1, 2, 3, 200}));
  EXPECT_EQ(image.Width(), 7);
  EXPECT_EQ(image.Height(), 3);
  EXPECT_EQ(image.Left(), 10);
  ASSERT_EQ(image.Surface().Width(), 7);
  EXPECT_EQ(image.Surface().Pixel(6, 2), (TRgba{1, 2, 3, 200}));

  // The surface is still repainted, so the old pixel becomes transparent although the 7 x 3 size
  // stays.
  image.Picture().Clear();  // an empty picture keeps the size
  EXPECT_EQ(image.Width(), 7);
  EXPECT_EQ(image.Surface().Pixel(6, 2), (TRgba{0, 0, 0, 0}));
}

TEST(Timer, FiresDueTimersOnceAndReportsTheNextWait) {
  std::int64_t now = 0;
  // The clock is replaced before the timers exist and stays at 0, so their intervals count from 0.
  // The times passed to RunDueTimers are in nanoseconds on the same scale.
  platform::ScopedCounterSource clock([&] { return now; });
  platform::TTimer fast;
  fast.SetInterval(30);
  platform::TTimer slow;  // 1000 ms
  int fast_ticks = 0, slow_ticks = 0;
  fast.SetOnTimer([&](platform::TTimer*) { ++fast_ticks; });
  slow.SetOnTimer([&](platform::TTimer*) { ++slow_ticks; });

  // The fast timer is due at 30 ms, so at 29 ms nothing fires and 1 ms is left to wait.
  EXPECT_EQ(platform::TTimer::RunDueTimers(29'000'000), 1'000'000);
  EXPECT_EQ(fast_ticks, 0);
  // Three intervals have passed by 100 ms, but missed ticks are not made up. The next one is
  // counted from the current time, hence a wait of 30 ms.
  EXPECT_EQ(platform::TTimer::RunDueTimers(100'000'000), 30'000'000);  // late: fires once
  EXPECT_EQ(fast_ticks, 1);
  EXPECT_EQ(slow_ticks, 0);
  fast.SetEnabled(false);
  // With the fast timer disabled only the slow one counts. It fires at 1000 ms and is next due a
  // full interval later.
  EXPECT_EQ(platform::TTimer::RunDueTimers(1'000'000'000), 1'000'000'000);
  EXPECT_EQ(fast_ticks, 1);
  EXPECT_EQ(slow_ticks, 1);
  slow.SetInterval(0);  // never fires
  // No timer is left that could fire, one being disabled and the other having interval 0; -1
  // reports that there is nothing to wait for.
  EXPECT_EQ(platform::TTimer::RunDueTimers(5'000'000'000), -1);
}

TEST(Timer, AHandlerMayDestroyATimerDueInTheSameRound) {
  std::int64_t now = 0;
  platform::ScopedCounterSource clock([&] { return now; });
  // Both timers keep the default interval of 1000 ms and so fall due in the same call. Each
  // handler destroys the other timer, which makes the test independent of the order they run in.
  auto first = std::make_unique<platform::TTimer>();
  auto second = std::make_unique<platform::TTimer>();
  int ticks = 0;
  first->SetOnTimer([&](platform::TTimer*) {
    ++ticks;
    second.reset();
  });
  second->SetOnTimer([&](platform::TTimer*) {
    ++ticks;
    first.reset();
  });
  // The round must not touch a timer that an earlier handler destroyed, so a list of due timers
  // gathered up front cannot be followed blindly.
  platform::TTimer::RunDueTimers(1'000'000'000);
  EXPECT_EQ(ticks, 1);  // whichever ran first destroyed the other before its turn
}

}  // namespace
