// The image pack: loading and verifying the resource, the entry table, lookups by
// identifier, and the silent start-up failure for missing, damaged or malformed
// packs.

#include "Skin/PngPack.h"

#include <gtest/gtest.h>

#include <string>

#include "Framework/Exception.h"
#include "Framework/Graphics/PngImage.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Framework/Resources.h"
#include "Tests/support/PackBuilder.h"
#include "Skin/PngPackFormat.h"

namespace {

using platform::TPngImage;
using platform::TRgba;

// Two rows high; the tests tell images apart by their width.
std::vector<std::uint8_t> SolidPng(std::uint32_t width, TRgba colour) {
  return testing_support::SolidImage(width, 2, colour).SaveToBytes();
}

platform::ResourceBundle BundleWithRcData(const platform::ResourceName& name, std::vector<std::uint8_t> data) {
  platform::ResourceBundle bundle;
  bundle.Set(platform::ResourceType::RCData, name, std::move(data));
  return bundle;
}

// Loads RCDATA 1 from a bundle holding `stored` and expects the process to end
// with the start-up failure status, silently.
void ExpectLoadEndsTheProcess(std::vector<std::uint8_t> stored, const std::string& what) {
  // The resources, the interceptor and the recorder must all be in place before Load runs. The
  // pack is declared outside the try block so that its entries can still be examined after the
  // intercepted exit.
  platform::ScopedProcessResources resources(BundleWithRcData(1, std::move(stored)));
  platform::ProcessExitInterceptor interceptor;
  platform::MessageBoxRecorder boxes;
  TPngPack pack;
  try {
    pack.Load(1);
    // Reached when Load returns normally, which would mean a bad pack was accepted.
    ADD_FAILURE() << what << ": the process did not end";
  } catch (const platform::ProcessExitIntercepted& exit) {
    EXPECT_EQ(exit.reason, platform::ExitReason::StartupFailure) << what;
    EXPECT_EQ(exit.status, 1) << what;
  }
  // The exit must be silent and must leave no entries behind, not even part of a table read before
  // the failing check.
  EXPECT_TRUE(boxes.Boxes().empty()) << what;
  EXPECT_TRUE(pack.Entries().empty()) << what;
}

TEST(PngPack, OneImagePackHasOneEntryAtOffsetZero) {
  const auto png = SolidPng(3, TRgba{1, 2, 3, 255});
  platform::ScopedProcessResources resources(BundleWithRcData(1, BuildImagePack({{-1, png}})));
  TPngPack pack(1);
  ASSERT_EQ(pack.Entries().size(), 1u);
  EXPECT_EQ(pack.Entries()[0].Id, -1);
  EXPECT_EQ(pack.Entries()[0].Offset, 0u);
  EXPECT_EQ(pack.Entries()[0].Reserved, png.size());
  TPngImage image;
  pack.GetImage(-1, image);
  EXPECT_EQ(image.Width(), 3u);
  // Coordinates count from zero, so (2, 1) is the last pixel of this 3 by 2 image.
  EXPECT_EQ(image.PixelRgba(2, 1), (TRgba{1, 2, 3, 255}));
}

TEST(PngPack, EntriesAreHeldFromTheTableEndAndLookupsFindEachImage) {
  const std::vector<PackImage> images = {
      {-1, SolidPng(1, TRgba{10, 0, 0, 255})},
      {50, SolidPng(2, TRgba{0, 20, 0, 255})},
      {-3, SolidPng(3, TRgba{0, 0, 30, 255})},
  };
  // A resource can be named by text as well as by number; this pack goes through the text form.
  platform::ScopedProcessResources resources(BundleWithRcData("skin", BuildImagePack(images)));
  TPngPack pack("skin");
  ASSERT_EQ(pack.Entries().size(), 3u);
  // Element 0 is the table's last entry; the Offset-0 entry comes last.
  EXPECT_EQ(pack.Entries()[0].Id, -3);
  EXPECT_EQ(pack.Entries()[1].Id, 50);
  EXPECT_EQ(pack.Entries()[2].Id, -1);
  EXPECT_EQ(pack.Entries()[2].Offset, 0u);
  for (std::size_t i = 0; i < images.size(); ++i) {
    TPngImage image;
    pack.GetImage(images[i].id, image);
    // Image i was made i + 1 pixels wide, so the width proves that the lookup returned that image
    // and not a neighbour.
    EXPECT_EQ(image.Width(), i + 1) << images[i].id;
  }
}

TEST(PngPack, TheEntryStoredLaterWinsForADuplicateId) {
  // Both images carry id 7, with widths 1 and 4. Entries are held from the table's end, so the
  // second image's entry comes first in the list, and a result of width 4 shows that it is the one
  // found.
  platform::ScopedProcessResources resources(BundleWithRcData(
      1, BuildImagePack({{7, SolidPng(1, TRgba{1, 1, 1, 255})}, {7, SolidPng(4, TRgba{4, 4, 4, 255})}})));
  TPngPack pack(1);
  TPngImage image;
  pack.GetImage(7, image);
  EXPECT_EQ(image.Width(), 4u);
}

TEST(PngPack, AbsentIdThrowsAndLeavesTheImageAndThePackUsable) {
  platform::ScopedProcessResources resources(BundleWithRcData(1, BuildImagePack({{-1, SolidPng(2, TRgba{9, 9, 9, 255})}})));
  TPngPack pack(1);
  TPngImage image = testing_support::SolidImage(5, 5, TRgba{1, 2, 3, 4});
  // A copy taken before the failing lookup, to show that GetImage does not touch its output when
  // the id is absent.
  const TPngImage before = image;
  try {
    pack.GetImage(-2, image);
    ADD_FAILURE() << "no exception for an absent id";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "No such image!");
  }
  EXPECT_EQ(image, before);
  // The failed lookup must not disturb the pack: an id that exists is still found afterwards.
  pack.GetImage(-1, image);
  EXPECT_EQ(image.Width(), 2u);
}

TEST(PngPack, GetImageBeforeLoadThrows) {
  // Default construction loads nothing, so there is no entry to find and the lookup must throw
  // instead of returning an empty image.
  TPngPack pack;
  TPngImage image;
  EXPECT_THROW(pack.GetImage(-1, image), platform::Exception);
}

TEST(PngPack, LoadWithoutANameKeepsThePackAndReloadingDoesNotDoubleIt) {
  platform::ScopedProcessResources resources(BundleWithRcData(
      1, BuildImagePack({{-1, SolidPng(1, TRgba{1, 1, 1, 255})}, {51, SolidPng(2, TRgba{2, 2, 2, 255})}})));
  TPngPack pack(1);
  const std::vector<TEntry> first = pack.Entries();
  // An empty optional names no resource; the two entries already loaded must survive the call.
  pack.Load(std::nullopt);
  ASSERT_EQ(pack.Entries().size(), 2u);
  // A real reload has to replace the table. If it appended, the count would be four instead of
  // two.
  pack.Load(1);
  ASSERT_EQ(pack.Entries().size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(pack.Entries()[i].Id, first[i].Id);
    EXPECT_EQ(pack.Entries()[i].Offset, first[i].Offset);
  }
}

TEST(PngPack, AnyFlippedStoredByteEndsTheProcess) {
  // The digest is the last 20 bytes, so `size - 20` is its first byte. `size - 25` lies five bytes
  // before it, inside the single 12-byte entry.
  const std::vector<std::uint8_t> stored = BuildImagePack({{-1, SolidPng(2, TRgba{5, 6, 7, 255})}});
  // A byte of the first PNG, one of the table, the first and the last digest byte.
  const std::size_t positions[] = {0, stored.size() - 25, stored.size() - 20, stored.size() - 1};
  for (std::size_t position : positions) {
    std::vector<std::uint8_t> damaged = stored;
    // Flipping one bit is the smallest possible damage, and each position starts again from an
    // undamaged copy.
    damaged[position] ^= 0x01;
    ExpectLoadEndsTheProcess(damaged, "flipped byte " + std::to_string(position));
  }
}

TEST(PngPack, MissingResourceEndsTheProcess) {
  // An empty bundle is installed, so the lookup of RCDATA 1 finds nothing. Here the load runs from
  // the constructor, and the intercepted exit leaves it as an exception.
  platform::ScopedProcessResources resources(platform::ResourceBundle{});
  platform::ProcessExitInterceptor interceptor;
  try {
    TPngPack pack(1);
    ADD_FAILURE() << "the process did not end";
  } catch (const platform::ProcessExitIntercepted& exit) {
    EXPECT_EQ(exit.status, 1);
  }
}

TEST(PngPack, MalformedPacksEndTheProcessWithoutReadingOutside) {
  const auto png = SolidPng(1, TRgba{1, 1, 1, 255});
  // One real PNG, then the entries in table order; the caller seals the result, so the digest
  // matches and the table itself has to be judged.
  auto content_with = [&](std::initializer_list<TEntry> entries) {
    std::vector<std::uint8_t> content = png;
    for (const TEntry& e : entries) AppendImagePackEntry(content, e);
    return content;
  };
  const auto png_size = static_cast<std::uint32_t>(png.size());
  struct Case {
    std::string name;
    std::vector<std::uint8_t> stored;
  };
  // Every pack here has a valid digest, so the length and table checks must catch it. With two
  // entries the table is 24 bytes, and `png_size + 4` falls inside its first entry. Twelve zero
  // bytes read as one entry with offset 0, but the table then starts at 0 too and leaves no room
  // for an image.
  const Case cases[] = {
      {"shorter than digest and one entry", SealImagePack(std::vector<std::uint8_t>(11, 0))},
      {"only a digest", SealImagePack({})},
      {"no entry with Offset 0", SealImagePack(content_with({{1, 0, 5}, {2, 0, 9}}))},
      {"offset past the content", SealImagePack(content_with({{1, 0, 0}, {2, 0, 0x7FFFFFF0}}))},
      {"offset inside the table", SealImagePack(content_with({{1, 0, 0}, {2, 0, png_size + 4}}))},
      {"a table and no image", SealImagePack(std::vector<std::uint8_t>(12, 0))},
  };
  for (const Case& c : cases) ExpectLoadEndsTheProcess(c.stored, c.name);
}

TEST(PngPack, ADamagedImageInsideAValidPackThrowsTheDecoderError) {
  std::vector<std::uint8_t> content(40, 0xAB);  // not a PNG
  // Id 3 at offset 0 makes the table well-formed although the 40 bytes it points to are no image.
  AppendImagePackEntry(content, TEntry{3, 0, 0});
  platform::ScopedProcessResources resources(BundleWithRcData(1, SealImagePack(content)));
  // Loading succeeds because it checks the digest and the table, not the image bytes. The damage
  // shows when GetImage decodes them, as an exception and not as an end of the process.
  TPngPack pack(1);
  TPngImage image;
  try {
    pack.GetImage(3, image);
    ADD_FAILURE() << "no exception for a damaged image";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("PNG decoder: ", 0), 0u) << e.what();
  }
  // A failed decode must not leave a partly filled image.
  EXPECT_TRUE(image.Empty());
}

}  // namespace
