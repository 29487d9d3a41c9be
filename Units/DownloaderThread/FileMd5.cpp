// The MD5 of a file on disk, for the check stage and the self-update.
#include <memory>

#include "Platform/Digest.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Units/DownloaderThread/LocalFileCheck.h"

namespace {

constexpr std::size_t kReadBlockSize = 65'536;

}  // namespace

bool FileMd5(const std::string& path, std::array<std::uint8_t, 16>& digest) {
  platform::FileHandle file = platform::FileHandle::OpenForRead(path);
  if (!file.Valid()) {
    platform::ShowMessageBox(path, file.Error().CodeText(), platform::MessageIcon::None);
    return false;
  }
  platform::Digest md5(platform::DigestAlgorithm::Md5);
  if (!md5.Valid()) return false;
  auto block = std::make_unique<char[]>(kReadBlockSize);
  // A read error ends the digest where it happened: it then normally differs from
  // the listed one and the entry is fetched.
  for (;;) {
    const auto count = file.Read(block.get(), kReadBlockSize);
    if (!count || *count == 0) break;
    if (!md5.Update(block.get(), *count)) return false;
  }
  return md5.Finish(digest);
}
