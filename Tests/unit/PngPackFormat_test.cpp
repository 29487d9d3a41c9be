// The image pack's stored form as packsmith and the launcher share it: what the
// writer builds reads back, and a rejected pack says which check it failed.

#include "Skin/PngPackFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "Framework/Exception.h"
#include "Tests/support/PackBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One-row images of different widths encode to different bytes, so an entry that points at the
// wrong image fails the byte comparison.
Bytes SolidPng(std::uint32_t width) {
  return testing_support::SolidImage(width, 1, platform::TRgba{1, 2, 3, 255}).SaveToBytes();
}

TEST(PngPackFormat, WhatTheWriterBuildsReadsBackWithEachImagesBytes) {
  const std::vector<PackImage> images = {{-1, SolidPng(1)}, {50, SolidPng(2)}, {-3, SolidPng(3)}};
  const Bytes stored = BuildImagePack(images);
  const auto unsealed = UnsealImagePack(stored);
  // The streamed `std::get` is evaluated on failure alone; on success the variant holds no
  // rejection and the call would throw.
  ASSERT_TRUE(std::holds_alternative<UnsealedPack>(unsealed)) << std::get<PackRejection>(unsealed).text;
  const auto& pack = std::get<UnsealedPack>(unsealed);
  EXPECT_EQ(pack.content, BuildImagePackContent(images));
  // The content is the images followed by the table, so three entries fill its tail and the table
  // starts three entry sizes before the end.
  EXPECT_EQ(pack.tableStart, pack.content.size() - 3 * kImagePackEntrySize);
  ASSERT_EQ(pack.entries.size(), 3u);
  // Read from the table's end: the first image's entry, Offset 0, comes last.
  for (std::size_t i = 0; i < images.size(); ++i) {
    const TEntry& entry = pack.entries[images.size() - 1 - i];
    SCOPED_TRACE(entry.Id);
    EXPECT_EQ(entry.Id, images[i].id);
    EXPECT_EQ(entry.Reserved, images[i].png.size());
    const auto region = PackImageRegion(pack, entry);
    // A region may be longer than its image, so the size is a lower bound and only the leading
    // bytes are compared.
    ASSERT_GE(region.size(), images[i].png.size());
    EXPECT_TRUE(std::equal(images[i].png.begin(), images[i].png.end(), region.begin()));
  }
  EXPECT_EQ(pack.entries.back().Offset, 0u);
  // The front entry belongs to the image stored last. Nothing lies between that image and the
  // table, so here the region is exactly the PNG's size.
  EXPECT_EQ(PackImageRegion(pack, pack.entries.front()).size(), images.back().png.size());
}

TEST(PngPackFormat, RejectionsSayWhichCheckFailed) {
  const Bytes png = SolidPng(1);
  // Builds one PNG followed by the given entries in table order, without a digest. SealImagePack
  // adds a matching digest afterwards, so such a pack passes the digest check and fails on its
  // table.
  const auto content_with = [&](std::initializer_list<TEntry> entries) {
    Bytes content = png;
    for (const TEntry& entry : entries) AppendImagePackEntry(content, entry);
    return content;
  };
  Bytes damaged = BuildImagePack({{-1, png}});
  // One bit changes after sealing, so the stored digest no longer belongs to the content.
  damaged[3] ^= 0x10;
  struct Case {
    const char* what;
    Bytes stored;
    PackCheck check;
    const char* text;
  };
  // 11 content bytes and a 20-byte digest make 31, one short of a 12-byte entry plus digest. In
  // the last case entry 1 satisfies the offset-0 check, and entry 2 points at `png.size()`, the
  // first byte of the table.
  const Case cases[] = {
      {"31 bytes", SealImagePack(Bytes(11, 0)), PackCheck::Length, "Image pack of 31 bytes is shorter"},
      {"flipped content byte", damaged, PackCheck::Digest, "Image pack digest does not match"},
      {"no Offset-0 entry", SealImagePack(content_with({{1, 0, 5}, {2, 0, 9}})), PackCheck::OffsetZeroEntry,
       "Image pack table has no entry with offset 0"},
      {"offset inside the table",
       SealImagePack(content_with({{1, 0, 0}, {2, 0, static_cast<std::uint32_t>(png.size())}})),
       PackCheck::OffsetInImages, "Image pack entry 2 at offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto unsealed = UnsealImagePack(c.stored);
    ASSERT_TRUE(std::holds_alternative<PackRejection>(unsealed));
    const auto& rejection = std::get<PackRejection>(unsealed);
    EXPECT_EQ(rejection.check, c.check);
    // `rfind(text, 0) == 0` is a prefix test, which leaves the numbers later in the message free.
    EXPECT_EQ(rejection.text.rfind(c.text, 0), 0u) << rejection.text;
  }
}

TEST(PngPackFormat, TheWriterRefusesAPackWithoutImages) {
  EXPECT_THROW(BuildImagePackContent({}), platform::Exception);
}

}  // namespace
