// What the download stream leaves after each kind of bad reply: the boxes with
// their captions and texts, the transfer's result, the last bzip2 result and
// server text, the files completed and the entry it stopped at. The same for
// every decoder job count, the reply arriving in one chunk or in small ones.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tests/support/Bzip2Data.h"
#include "Tests/support/DownloadStreamRun.h"

namespace {

using testing_support::CompressAtLevel;
using testing_support::DecoderRun;
using testing_support::Md5HexOf;
using testing_support::VariedContent;

// Two contents of unlike size make the cases differ in more than the entry they hit: this one
// spans several blocks, so a reply can break off or go bad while later blocks are still to come,
// and the short second one fits in a single block.
const std::string kFirst = VariedContent(250'000, 1);  // three blocks at level 1
const std::string kSecond = "the second file\n";

struct Box {
  std::string caption;
  std::string text;  // "<chunk>": the received chunk as text (ChunkAsText)
  bool operator==(const Box&) const = default;
};

// The defaults describe a transfer that completed nothing and raised nothing: no boxes, last
// result 0 (BZ_OK), entry 0, output closed. A case names the members that matter to it, so a
// changed default changes what many cases expect.
struct Expected {
  // One flag per transfer, in order. It must hold at least one, since the test finds the reply to
  // compare with at index accepted.size() - 1.
  std::vector<bool> accepted{};
  std::vector<Box> boxes{};
  // Unset where the failure is not the decoder's: the result of its last call
  // then depends on how much it had decoded in one go.
  std::optional<int> lastBzResult = 0;
  std::string lastServerText{};
  std::vector<std::string> files{};  // completed, with their listed content
  // Index into the run's list. With both files finished it is 2, the empty entry that closes the
  // list.
  std::ptrdiff_t currentEntry = 0;
  // Tells a stream that stopped inside a file from one that was closed. An empty reply leaves it
  // false, while the four header bytes "BZh1" alone are enough to make it true.
  bool outputOpen = false;
  // Independent of `accepted`: a file with a wrong digest raises a box and is not completed, but
  // the transfer still counts as accepted and goes on to the next entry.
  bool digestMismatch = false;
};

struct Case {
  const char* name;
  // A function, so that the streams are compressed when the case is run and each case can alter
  // its own copy of the list.
  std::function<DecoderRun()> run;  // list and transfers
  Expected expected;
};

// The listed MD5 is taken from `content`, so passing other content than the stream carries gives a
// mismatch. `size` does not bound the decoded bytes: a.dat is listed with 1000 and still completes
// with 250,000. The bound is `length`, which one case sets itself.
File Listed(const std::string& path, const std::string& content, std::uint64_t size) {
  return File(false, false, path, Md5HexOf(content), size, 0);
}

// The two-entry list whose streams are `first` and `second`, fed `replies`.
DecoderRun TwoEntries(const std::vector<std::string>& replies) {
  DecoderRun run;
  run.list = {Listed("a.dat", kFirst, 1000), Listed("b.dat", kSecond, 100), File()};
  run.transfers = replies;
  return run;
}

std::string FirstStream() { return CompressAtLevel(kFirst, 1); }
std::string SecondStream() { return CompressAtLevel(kSecond, 9); }

// Takes the bytes by value, so the caller's stream stays whole, and inverts the bits set in
// `mask`: 0x01 turns the lowest bit of that byte over. An offset past the end throws instead of
// leaving the stream undamaged.
std::string Flipped(std::string bytes, std::size_t at, char mask) {
  bytes.at(at) = static_cast<char>(bytes.at(at) ^ mask);
  return bytes;
}

// A placeholder compared by value, for boxes and for the server text alike. No case can therefore
// expect this very text literally.
const std::string kChunk = "<chunk>";

std::vector<Case> Cases() {
  // Offsets used below follow the bzip2 layout: bytes 0 to 3 are "BZh" and the level digit, 4 to 9
  // the first block's magic, 10 to 13 its CRC. So flipping byte 5 or 6 breaks the magic and byte
  // 11 the CRC. The outcomes fall into groups: a reply that merely stops early is accepted with
  // the output open; BZ_DATA_ERROR (-4) raises a box and closes the output; a bad stream header
  // gives BZ_DATA_ERROR_MAGIC, no box, and the text kept as server text; bytes after the last
  // listed file give BZ_PARAM_ERROR (-2).
  return {
      {"two complete streams",
       [] { return TwoEntries({FirstStream() + SecondStream()}); },
       {.accepted = {true}, .lastBzResult = BZ_STREAM_END, .files = {"a.dat", "b.dat"}, .currentEntry = 2}},
      {"an empty reply",
       [] { return TwoEntries({""}); },
       {.accepted = {true}, .currentEntry = 0, .outputOpen = false}},
      {"only the stream header",
       [] { return TwoEntries({"BZh1"}); },
       {.accepted = {true}, .currentEntry = 0, .outputOpen = true}},
      {"a reply cut inside the first block",
       [] { return TwoEntries({FirstStream().substr(0, 5'000)}); },
       {.accepted = {true}, .currentEntry = 0, .outputOpen = true}},
      {"a stream that ends before its end-of-stream record",
       [] {
         const std::string first = FirstStream();
         // The stream closes with a six-byte end mark, a four-byte CRC and up to seven padding
         // bits. Dropping six bytes takes the whole CRC and part of the mark, so all the file's
         // data is there and the file must still not count as completed.
         return TwoEntries({first.substr(0, first.size() - 6)});
       },
       {.accepted = {true}, .currentEntry = 0, .outputOpen = true}},
      {"the second stream cut short",
       [] { return TwoEntries({FirstStream() + SecondStream().substr(0, 20)}); },
       {.accepted = {true}, .files = {"a.dat"}, .currentEntry = 1, .outputOpen = true}},
      {"a wrong stream CRC",
       [] {
         const std::string first = FirstStream();
         // The padding after the stream CRC is shorter than a byte, so the last byte but one lies
         // wholly within the CRC and the flip cannot land in padding or block data.
         return TwoEntries({Flipped(first, first.size() - 2, 0x01) + SecondStream()});
       },
       {.accepted = {false}, .boxes = {{"BZ_Error: -4", kChunk}}, .lastBzResult = BZ_DATA_ERROR}},
      {"a wrong block CRC",
       [] { return TwoEntries({Flipped(FirstStream(), 11, 0x01) + SecondStream()}); },
       {.accepted = {false}, .boxes = {{"BZ_Error: -4", kChunk}}, .lastBzResult = BZ_DATA_ERROR}},
      {"a bad block magic",
       [] { return TwoEntries({Flipped(FirstStream(), 5, 0x20) + SecondStream()}); },
       {.accepted = {false}, .boxes = {{"BZ_Error: -4", kChunk}}, .lastBzResult = BZ_DATA_ERROR}},
      {"a bad block magic in the second stream",
       [] { return TwoEntries({FirstStream() + Flipped(SecondStream(), 6, 0x02)}); },
       {.accepted = {false},
        .boxes = {{"BZ_Error: -4", kChunk}},
        .lastBzResult = BZ_DATA_ERROR,
        .files = {"a.dat"},
        .currentEntry = 1}},
      {"corrupt data inside the first block",
       [] { return TwoEntries({Flipped(FirstStream(), 2'000, 0x10) + SecondStream()}); },
       {.accepted = {false}, .boxes = {{"BZ_Error: -4", kChunk}}, .lastBzResult = BZ_DATA_ERROR}},
      {"corrupt data inside the last stream, which ends the reply",
       [] { return TwoEntries({FirstStream() + Flipped(SecondStream(), 20, 0x10)}); },
       {.accepted = {false},
        .boxes = {{"BZ_Error: -4", kChunk}},
        .lastBzResult = BZ_DATA_ERROR,
        .files = {"a.dat"},
        .currentEntry = 1}},
      {"a block size digit that is not one",
       [] { return TwoEntries({"BZh0" + FirstStream().substr(4)}); },
       {.accepted = {false}, .lastBzResult = BZ_DATA_ERROR_MAGIC, .lastServerText = kChunk, .outputOpen = true}},
      {"text instead of the stream, then the repeat",
       [] { return TwoEntries({"<html>404 Not Found</html>", FirstStream() + SecondStream()}); },
       {.accepted = {false, true}, .lastBzResult = BZ_STREAM_END, .lastServerText = "<html>404 Not Found</html>",
        .files = {"a.dat", "b.dat"}, .currentEntry = 2}},
      {"text after the first stream",
       [] { return TwoEntries({FirstStream() + "Missing b.dat.bz2"}); },
       {.accepted = {false}, .lastBzResult = BZ_DATA_ERROR_MAGIC, .lastServerText = kChunk, .files = {"a.dat"},
        .currentEntry = 1, .outputOpen = true}},
      {"garbage after the last stream",
       [] { return TwoEntries({FirstStream() + SecondStream() + "garbage"}); },
       {.accepted = {false}, .boxes = {{"BZ_Error: -2", kChunk}}, .lastBzResult = BZ_PARAM_ERROR,
        .files = {"a.dat", "b.dat"}, .currentEntry = 2}},
      {"one stream more than listed",
       [] { return TwoEntries({FirstStream() + SecondStream() + CompressAtLevel("extra", 9)}); },
       {.accepted = {false}, .boxes = {{"BZ_Error: -2", kChunk}}, .lastBzResult = BZ_PARAM_ERROR,
        .files = {"a.dat", "b.dat"}, .currentEntry = 2}},
      {"a file longer than its listed length",
       [] {
         DecoderRun run = TwoEntries({FirstStream() + SecondStream()});
         // One byte too few, 249,999 for 250,000, so the bound is passed only at the very end of
         // the file.
         run.list[0].length = kFirst.size() - 1;
         return run;
       },
       {.accepted = {false},
        .boxes = {{"Unable to download...",
                   "a.dat\nThe file is longer than its listed length of " + std::to_string(kFirst.size() - 1) +
                       " bytes."}},
        .lastBzResult = std::nullopt,
        .outputOpen = true}},
      {"a wrong MD5, then the next entry",
       [] {
         DecoderRun run = TwoEntries({FirstStream() + SecondStream()});
         // The MD5 of 250,001 bytes, while the stream still decodes without an error: only the
         // digest check can object.
         run.list[0] = Listed("a.dat", kFirst + "x", 1000);
         return run;
       },
       {.accepted = {true}, .boxes = {{"a.dat", "Hashes mismatch!"}}, .lastBzResult = BZ_STREAM_END,
        .files = {"b.dat"}, .currentEntry = 2, .digestMismatch = true}},
      {"a wrong SHA-256",
       [] {
         DecoderRun run = TwoEntries({FirstStream() + SecondStream()});
         // The MD5 set by Listed() still matches the content, so the mismatch comes from the
         // SHA-256 alone.
         run.list[1].sha256 = std::array<std::uint8_t, 32>{};
         return run;
       },
       {.accepted = {true}, .boxes = {{"b.dat", "Hashes mismatch!"}}, .lastBzResult = BZ_STREAM_END,
        .files = {"a.dat"}, .currentEntry = 2, .digestMismatch = true}},
  };
}

// Boxes and server text may carry a whole reply, so they are cut to 80 characters; of the files
// only the names are given.
std::string Describe(const testing_support::DecoderOutcome& o) {
  std::string text = "accepted:";
  for (bool a : o.accepted) text += a ? " yes" : " no";
  for (const auto& box : o.boxes) text += "\nbox [" + box.caption + "] " + box.text.substr(0, 80);
  text += "\nlast result " + std::to_string(o.lastBzResult) + ", entry " + std::to_string(o.currentEntry) +
          ", open " + std::to_string(o.outputOpen) + ", mismatch " + std::to_string(o.digestMismatch) +
          "\nserver text: " + o.lastServerText.substr(0, 80) + "\nfiles:";
  for (const auto& [name, bytes] : o.files) text += " " + name;
  return text;
}

TEST(BadStreamsTest, EachBadReplyLeavesItsBoxesAndResults) {
  const std::map<std::string, const std::string*> contents = {{"a.dat", &kFirst}, {"b.dat", &kSecond}};
  for (const Case& c : Cases()) {
    DecoderRun run = c.run();
    // An empty reply leaves this at 0, which is why the first chunk size below is raised to at
    // least 1.
    std::size_t longest = 0;
    for (const auto& reply : run.transfers) longest = std::max(longest, reply.size());
    // One chunk per reply, where each box shows the whole reply; then small ones.
    for (const std::size_t chunk_size : {std::max<std::size_t>(longest, 1), std::size_t{997}}) {
      // Also true for the small chunks when every reply fits in one: "BZh1" is whole at 997 too.
      const bool whole = chunk_size >= longest;
      run.chunkSize = chunk_size;
      // The expectations do not vary with the job count, so a difference between these runs is a
      // failure.
      for (const unsigned jobs : {1u, 2u, 4u}) {
        SCOPED_TRACE(std::string(c.name) + ", jobs " + std::to_string(jobs) + ", chunks of " +
                     std::to_string(chunk_size));
        const auto outcome = testing_support::RunDecoder(run, jobs);
        SCOPED_TRACE(Describe(outcome));
        const Expected& e = c.expected;
        EXPECT_EQ(outcome.accepted, e.accepted);
        // Fatal, because the loop below indexes the outcome's boxes by the expected count.
        ASSERT_EQ(outcome.boxes.size(), e.boxes.size());
        // The last reply with an expected flag. The cases that use kChunk have a single transfer,
        // so this is the one that failed.
        const std::string& failed_reply = run.transfers.at(e.accepted.size() - 1);
        for (std::size_t i = 0; i < e.boxes.size(); ++i) {
          EXPECT_EQ(outcome.boxes[i].caption, e.boxes[i].caption);
          // A chunk's text: the whole reply when it came as one chunk; otherwise
          // one of the reply's chunks.
          if (e.boxes[i].text != kChunk) {
            EXPECT_EQ(outcome.boxes[i].text, e.boxes[i].text);
          } else if (whole) {
            EXPECT_EQ(outcome.boxes[i].text, ChunkAsText(failed_reply.data(), failed_reply.size()));
          } else {
            // Which chunk the box shows is left open. A reply of 2,500 bytes is compared at 0, 997
            // and 1,994, the last piece being 506 bytes long.
            bool one_of_them = false;
            for (std::size_t at = 0; at < failed_reply.size(); at += chunk_size)
              one_of_them |= outcome.boxes[i].text ==
                             ChunkAsText(failed_reply.data() + at, std::min(chunk_size, failed_reply.size() - at));
            EXPECT_TRUE(one_of_them) << outcome.boxes[i].text;
          }
        }
        if (e.lastBzResult) {
          EXPECT_EQ(outcome.lastBzResult, *e.lastBzResult);
        }
        if (e.lastServerText == kChunk) {
          // The text of the chunk in which the refused bytes arrived.
          if (whole) {
            EXPECT_EQ(outcome.lastServerText, ChunkAsText(failed_reply.data(), failed_reply.size()));
          } else {
            EXPECT_FALSE(outcome.lastServerText.empty());
          }
        } else {
          // Cases that name no server text check here that none was noted; a text refused earlier
          // must outlast the repeat that succeeds.
          EXPECT_EQ(outcome.lastServerText, e.lastServerText);
        }
        std::vector<std::string> names;
        for (const auto& [name, bytes] : outcome.files) {
          names.push_back(name);
          const auto listed = contents.find(name);
          ASSERT_NE(listed, contents.end()) << name;
          // Compared as a bool, so that a failure prints the file's name and not its 250,000
          // bytes.
          EXPECT_TRUE(bytes == *listed->second) << name;
        }
        // Checks the order as well as the names, and that a file left half written is not among
        // the completed ones.
        EXPECT_EQ(names, e.files);
        EXPECT_EQ(outcome.currentEntry, e.currentEntry);
        EXPECT_EQ(outcome.outputOpen, e.outputOpen);
        EXPECT_EQ(outcome.digestMismatch, e.digestMismatch);
      }
    }
  }
}

}  // namespace
