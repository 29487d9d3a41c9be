// The MD5 of a file on disk, for the check stage and the self-update.
#include <openssl/evp.h>

#include <memory>

#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Units/DownloaderThread/LocalFileCheck.h"

namespace {

constexpr std::size_t kReadBlockSize = 65'536;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

bool FileMd5(const std::string& path, std::array<std::uint8_t, 16>& digest) {
  platform::FileHandle file = platform::FileHandle::OpenForRead(path);
  if (!file.Valid()) {
    platform::ShowMessageBox(path, std::to_string(file.Error()), platform::MessageIcon::None);
    return false;
  }
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return false;
  auto block = std::make_unique<char[]>(kReadBlockSize);
  // A read error ends the digest where it happened: it then normally differs from
  // the listed one and the entry is fetched.
  for (long count; (count = file.Read(block.get(), kReadBlockSize)) > 0;) {
    if (EVP_DigestUpdate(context.get(), block.get(), static_cast<std::size_t>(count)) != 1) return false;
  }
  unsigned length = 0;
  return EVP_DigestFinal_ex(context.get(), digest.data(), &length) == 1 && length == digest.size();
}
