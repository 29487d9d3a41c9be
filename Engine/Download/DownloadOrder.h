#pragma once
// The order of the download list and what it tells about the installation: large
// entries first, and the newest timestamp the stage fetches.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Core/FileUtils.h"

inline constexpr std::uint64_t kLargeFileLimit = 9'437'184;  // 9 MiB: fetched alone above this
inline constexpr std::uint32_t kBatchLimit = 18'874'368;     // 18 MiB: a batch is sent once above this
// A batch's name list (the names joined by "*", before compression) never grows
// past 64 KiB, unless one name alone is longer: its form body then stays below
// 200 KiB however badly the names compress (bzip2 adds at most 1 % and 600 bytes,
// percent-encoding triples at most), far inside what a web server takes, and a
// game of many small files with long names is asked for in many batches.
inline constexpr std::size_t kBatchNamesLimit = 64 * 1024;

// Moves entries whose listed size exceeds kLargeFileLimit to the front, keeping
// their order; the others are reordered by the swaps and the end marker stays
// last. An empty list is left alone. Any thread; does not throw.
void OrderLargeFilesFirst(std::vector<File>& list);

// The timestamp of the newest entry of a download list: the greatest timestamp
// that is a finite number (the end marker takes part with 0); infinities and NaNs
// are passed over. Empty for an empty list. Any thread; does not throw.
std::optional<double> NewestTimestamp(const std::vector<File>& list);
