// The MD5 of a file on disk, for the check stage and the self-update.
#include <memory>

#include "Platform/Digest.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Engine/Check/LocalFileCheck.h"

namespace {

constexpr std::size_t kReadBlockSize = 65'536;

bool FileDigests(const std::string& path, std::array<std::uint8_t, 16>& md5_out,
                 std::array<std::uint8_t, 32>* sha256_out);

}  // namespace

bool FileMd5(const std::string& path, std::array<std::uint8_t, 16>& digest) {
  return FileDigests(path, digest, nullptr);
}

bool FileMatchesEntry(const std::string& path, const File& entry) {
  std::array<std::uint8_t, 16> md5{};
  std::array<std::uint8_t, 32> sha256{};
  if (!FileDigests(path, md5, entry.sha256 ? &sha256 : nullptr)) return false;
  return md5 == entry.hash && (!entry.sha256 || sha256 == *entry.sha256);
}

namespace {

// The file's MD5 into `md5` and, when `sha256` is given, its SHA-256 too, in one
// pass over its content; false after FileMd5's failures.
bool FileDigests(const std::string& path, std::array<std::uint8_t, 16>& md5_out,
                 std::array<std::uint8_t, 32>* sha256_out) {
  platform::FileHandle file = platform::FileHandle::OpenForRead(path);
  if (!file.Valid()) {
    platform::ShowMessageBox(path, file.Error().CodeText(), platform::MessageIcon::None);
    return false;
  }
  platform::Digest md5(platform::DigestAlgorithm::Md5);
  if (!md5.Valid()) return false;
  platform::Digest sha256(platform::DigestAlgorithm::Sha256);
  if (sha256_out != nullptr && !sha256.Valid()) return false;
  auto block = std::make_unique<char[]>(kReadBlockSize);
  // A read error ends the digest where it happened: it then normally differs from
  // the listed one and the entry is fetched.
  for (;;) {
    const auto count = file.Read(block.get(), kReadBlockSize);
    if (!count || *count == 0) break;
    if (!md5.Update(block.get(), *count)) return false;
    if (sha256_out != nullptr && !sha256.Update(block.get(), *count)) return false;
  }
  if (sha256_out != nullptr && !sha256.Finish(*sha256_out)) return false;
  return md5.Finish(md5_out);
}

}  // namespace
