// The download stream keeps what it needs of a received chunk for as long as it
// needs it: libcurl's buffer (and a test's) is gone once Consume returns, and a
// chunk handed to another thread is freed there once taken. A block found when
// the transfer ends, and the box that later shows where it ended, must not read
// a chunk that is gone.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Framework/MessageBox.h"
#include "Tests/support/Bzip2Blocks.h"
#include "Tests/support/DownloadStreamRun.h"
#include "Tests/support/TempFolder.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/Decode/BlockDecoder.h"

namespace {

using testing_support::CompressAtLevel;
using testing_support::Md5HexOf;

// Bytes written bit by bit, most significant bit first.
class Bits {
 public:
  void Put(std::uint64_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (used_ % 8)));
      ++used_;
    }
  }
  void PutBytes(const std::string& text) {
    for (const char c : text) Put(static_cast<unsigned char>(c), 8);
  }
  std::size_t Size() const { return bytes_.size(); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::uint64_t used_ = 0;
};

// A reply that a block decoder takes for one stream ending inside its first
// block and a second stream beginning, cut after the second stream's header.
// The bits after the first end-of-stream magic (the stream CRC and the padding)
// spell, with the magic's last bits and the next header's first bits, another
// end-of-stream magic 45 bits after the first: once the first end proves false,
// the bytes kept since it are split again and hold a block and a further end.
// Returned in three chunks: up to the first end's magic, its CRC, the header.
std::vector<std::string> FalseEndChunks() {
  Bits bits;
  bits.PutBytes("BZh9");
  bits.Put(kBlockMagic, 48);
  for (int i = 0; i < 10; ++i) bits.Put(0, 8);  // a block CRC and fields that do not decode
  bits.Put(0, 1);       // the end-of-stream magic starts on bit 1 of a byte
  bits.Put(kEndOfStreamMagic, 48);
  const std::size_t first_chunk = bits.Size();
  // Bits 3 to 41 of the magic as CRC and padding; the magic's bits 42 to 47 are
  // the first six bits of "B".
  bits.Put((kEndOfStreamMagic >> 6) & ((std::uint64_t{1} << 39) - 1), 39);
  const std::size_t second_chunk = bits.Size() - first_chunk;
  bits.PutBytes("BZh9");
  const std::string& all = bits.Bytes();
  return {all.substr(0, first_chunk), all.substr(first_chunk, second_chunk), all.substr(first_chunk + second_chunk)};
}

TEST(ReceivedChunksTest, BlocksFoundWhenTheTransferEndsReadNoFreedChunk) {
  const std::vector<std::string> chunks = FalseEndChunks();
  ASSERT_EQ(chunks[2], "BZh9");
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    testing_support::TempFolder folder;
    testing_support::ScopedCurrentFolder inside(folder.Path());
    std::vector<File> list;
    list.emplace_back(false, false, "a.dat", Md5HexOf("a"), 100, 0);
    list.emplace_back(false, false, "b.dat", Md5HexOf("b"), 100, 0);
    list.emplace_back();
    testing_support::QuietProgress progress;
    platform::MessageBoxRecorder boxes;
    DownloadStream stream(progress.Reporter(), jobs);
    stream.Begin(list.data());
    progress.Reporter().ResetReceivedCount();
    for (const std::string& chunk : chunks) {
      // The receiving side's buffer lives only for the call.
      const auto received = std::make_unique<std::string>(chunk);
      ASSERT_EQ(stream.Consume(received->data(), received->size()), received->size());
    }
    // The stream may still go on in a next transfer: nothing was refused yet.
    EXPECT_TRUE(stream.TransferEnded());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(stream.CurrentEntry(), &list[0]);
    // The next transfer brings the rest of the second end's CRC and a real stream:
    // that end stands, so the block before it, whose end arrived with the header
    // of the first transfer's last chunk, is corrupt. Its box shows that chunk.
    const auto next = std::make_unique<std::string>(std::string(1, '\0') + CompressAtLevel("b", 9));
    // The transfer fails: at once with one job, when it ends with more.
    const bool consumed = stream.Consume(next->data(), next->size()) == next->size();
    EXPECT_FALSE(stream.TransferEnded() && consumed);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "BZ_Error: -4");
    EXPECT_EQ(shown[0].text, "BZh9");
    stream.CloseOutput();
  }
}

}  // namespace
