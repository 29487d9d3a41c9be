#pragma once
// The .bz2 copies: one bzip2 stream (block size 9) per file, written while the
// file's MD5 and SHA-256 are computed from the same reads, and the copy's own
// SHA-256 from its writes (its content address), on one worker thread per core.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace publish {

struct CompressionJob {
  std::filesystem::path source{};       // the file to read
  std::filesystem::path destination{};  // its .bz2 copy, created anew (parent folders too)
  std::string shown_as{};               // the name messages give
  std::uintmax_t bytes = 0;           // expected uncompressed length, for progress
  // The earlier publish's copy of the same file and what its list said of it. When
  // the file's length and digests (MD5, and SHA-256 when the list carried one)
  // are those, the copy is linked (or copied) instead of compressing anew.
  struct Earlier {
    std::filesystem::path copy;
    std::string md5;
    std::uint64_t size = 0;
    std::uint64_t length = 0;
    std::string sha256;  // empty: not compared
  };
  std::optional<Earlier> earlier{};
};

struct CompressionResult {
  std::string md5;               // 32 lower-case hexadecimal digits of the content
  std::uint64_t compressed = 0;  // length of the .bz2 copy
  std::uint64_t uncompressed = 0;  // bytes read and digested: the file's length as listed
  std::string sha256;            // 64 lower-case hexadecimal digits of the content
  std::string copy_sha256;       // 64 lower-case hexadecimal digits of the .bz2 copy's bytes
  enum class Source { Compressed, Reused } source = Source::Compressed;
};

// Compresses one file, or reuses the earlier copy the job names when the file's
// content is unchanged (see CompressionJob::earlier). Throws PublishError naming the job when the source cannot
// be read or the copy cannot be written. Any thread.
CompressionResult CompressFile(const CompressionJob& job);

enum class ProgressDisplay { InPlace, Lines };

// Compresses every job on one worker per core (larger files first) and returns the
// results in job order. Progress goes to standard error: one line redrawn in place
// on a terminal, a line every few seconds otherwise. The first failure stops the
// workers and is rethrown on the calling thread once they have ended.
std::vector<CompressionResult> CompressAll(const std::vector<CompressionJob>& jobs, ProgressDisplay display);

}  // namespace publish
