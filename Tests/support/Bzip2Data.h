#pragma once
// Test data for the streaming transfer: bzip2 streams made with libbz2, MD5
// digests, and deterministic contents larger than one 64 KiB output step.

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// One complete bzip2 stream of `data` (block size 9).
std::string Bzip2Compress(std::string_view data);

// MD5 of `data` as 32 lower-case hexadecimal digits.
std::string Md5Hex(std::string_view data);

// `size` bytes of varied text (different for each `seed`) that bzip2 still
// compresses: enough to need several 64 KiB decompression steps when large.
std::string VariedContent(std::size_t size, unsigned seed);

}  // namespace testing_support
