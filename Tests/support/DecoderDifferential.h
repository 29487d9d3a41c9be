#pragma once
// Runs the download stream's two decoders over the same replies and compares what
// they leave: files, boxes, results, progress. Header-only, so that the fuzz
// target (which links only the program's units) shares it with the tests.
//
// Main thread: the progress reporter applies on the calling thread, which must
// be bound as the main-thread queue's thread.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Tests/support/DownloadStreamRun.h"

namespace testing_support {

// How closely the parallel decoder must follow the single one.
enum class Agreement {
  // Everything but the speed text: files, boxes, results, received count, texts
  // and bars. For data that decodes, replies that are not bzip2 data, data after
  // the last stream, broken stream headers, digest mismatches and cut replies.
  Exact,
  // As Exact, but for a reply that ends inside a stream right after a block: the
  // single decoder may have written part of that block, the parallel one writes
  // a block once the next magic has arrived.
  CutReply,
  // A failure found by the writer after the receiving side went on (a corrupt
  // block, a file that cannot be created or written): the same boxes by caption,
  // results and completed files; the box's chunk text, the count of chunks
  // accepted before the failure, the failed entry's partial file and the
  // progress may differ.
  FailureFoundLater,
  // Anything, such as fuzzed data: the completed files, the current entry, the
  // "Hashes mismatch!" and other non-decoding boxes, a reply refused as not bzip2
  // and its text agree; a decoding failure box of the parallel decoder is one the
  // single decoder showed too, and where only the single decoder shows one (a
  // corrupt end of the last stream of a reply) the stage is incomplete for both.
  Outcome,
};

// What differs between `single` and `parallel` beyond `agreement`; empty when
// they agree.
inline std::string Differences(const DecoderOutcome& single, const DecoderOutcome& parallel,
                               const std::vector<File>& list, Agreement agreement) {
  std::ostringstream out;
  auto check = [&out](bool same, const std::string& what) {
    if (!same) out << what << " differs; ";
  };
  const auto is_decode_box = [](const platform::MessageBoxRequest& box) { return box.caption.starts_with("BZ_Error: "); };
  auto other_boxes = [&](const DecoderOutcome& o) {
    std::vector<std::string> kept;
    for (const auto& box : o.boxes)
      if (!is_decode_box(box)) kept.push_back(box.text + "|" + box.caption + "|" + std::to_string(int(box.icon)));
    return kept;
  };
  auto decode_captions = [&](const DecoderOutcome& o) {
    std::vector<std::string> kept;
    for (const auto& box : o.boxes)
      if (is_decode_box(box)) kept.push_back(box.caption);
    return kept;
  };

  check(single.currentEntry == parallel.currentEntry,
        "current entry (" + std::to_string(single.currentEntry) + " vs " + std::to_string(parallel.currentEntry) + ")");
  check(other_boxes(single) == other_boxes(parallel), "boxes other than BZ_Error");
  check((single.lastBzResult == BZ_DATA_ERROR_MAGIC) == (parallel.lastBzResult == BZ_DATA_ERROR_MAGIC),
        "reply refused as not bzip2");
  if (single.lastBzResult == BZ_DATA_ERROR_MAGIC) check(single.lastServerText == parallel.lastServerText, "server text");
  check(single.digestMismatch == parallel.digestMismatch, "digest mismatch flag");
  // Files of the entries completed by both, and which files exist.
  std::vector<std::string> single_names, parallel_names;
  for (const auto& [name, bytes] : single.files) single_names.push_back(name);
  for (const auto& [name, bytes] : parallel.files) parallel_names.push_back(name);
  check(single_names == parallel_names, "set of files");
  const auto completed = std::min(single.currentEntry, parallel.currentEntry);
  for (std::ptrdiff_t i = 0; i < completed && i < static_cast<std::ptrdiff_t>(list.size()); ++i) {
    std::string path = list[i].path;
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto a = single.files.find(path), b = parallel.files.find(path);
    check((a == single.files.end()) == (b == parallel.files.end()) &&
              (a == single.files.end() || a->second == b->second),
          "file " + path);
  }
  const auto single_decode = decode_captions(single), parallel_decode = decode_captions(parallel);
  if (agreement == Agreement::Outcome) {
    const bool prefix = parallel_decode.size() <= single_decode.size() &&
                        std::equal(parallel_decode.begin(), parallel_decode.end(), single_decode.begin());
    check(prefix, "BZ_Error boxes");
    if (parallel_decode.size() < single_decode.size()) {
      const bool parallel_complete =
          parallel.StageComplete() && list[static_cast<std::size_t>(parallel.currentEntry)].size == 0;
      check(!parallel_complete, "stage completion after a BZ_Error box of the single decoder");
    }
    return out.str();
  }
  check(single_decode == parallel_decode, "BZ_Error boxes");
  check(single.accepted == parallel.accepted, "accepted transfers");
  check(single.outputOpen == parallel.outputOpen, "open output");
  check(single.lastBzResult == parallel.lastBzResult,
        "last bzip2 result (" + std::to_string(single.lastBzResult) + " vs " + std::to_string(parallel.lastBzResult) + ")");
  if (agreement == Agreement::FailureFoundLater) return out.str();
  check(single.boxes.size() == parallel.boxes.size(), "box count");
  for (std::size_t i = 0; i < std::min(single.boxes.size(), parallel.boxes.size()); ++i)
    check(single.boxes[i].text == parallel.boxes[i].text, "box text " + std::to_string(i));
  for (const auto& [name, bytes] : single.files) {
    const bool cut = agreement == Agreement::CutReply && single.currentEntry < static_cast<std::ptrdiff_t>(list.size()) &&
                     name == platform::NativePath(list[static_cast<std::size_t>(single.currentEntry)].path);
    const auto other = parallel.files.find(name);
    if (!cut) check(other != parallel.files.end() && other->second == bytes, "content of " + name);
  }
  check(single.received == parallel.received,
        "received count (" + std::to_string(single.received) + " vs " + std::to_string(parallel.received) + ")");
  check(single.statusText == parallel.statusText, "status text (" + single.statusText + " vs " + parallel.statusText + ")");
  check(single.statusTag == parallel.statusTag, "status tag");
  check(single.percentText == parallel.percentText, "percent text");
  check(single.sizeText == parallel.sizeText, "size text");
  check(single.filePosition == parallel.filePosition,
        "file bar position (" + std::to_string(single.filePosition) + " vs " + std::to_string(parallel.filePosition) + ")");
  check(single.fileMax == parallel.fileMax, "file bar maximum");
  check(single.totalPosition == parallel.totalPosition, "total bar position");
  check(single.totalMax == parallel.totalMax, "total bar maximum");
  return out.str();
}

}  // namespace testing_support
