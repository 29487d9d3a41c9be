/*
 * Makes deterministic test data and its compressed and hashed forms, using libbz2 for the stream
 * and OpenSSL for the digest; a library failure is thrown as a runtime_error.
 */
#include "Tests/support/Bzip2Data.h"

#include <bzlib.h>
#include <openssl/evp.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace testing_support {

std::string Bzip2Compress(std::string_view data) {
  // bzip2's documented worst case: 1% larger plus 600 bytes.
  std::vector<char> output(data.size() + data.size() / 100 + 601);
  // Holds the buffer's capacity going in and the stream's size coming out, which is why only
  // `length` bytes are returned.
  auto length = static_cast<unsigned>(output.size());
  const int result = BZ2_bzBuffToBuffCompress(output.data(), &length, const_cast<char*>(data.data()),
                                              static_cast<unsigned>(data.size()), 9, 0, 0);
  if (result != BZ_OK) throw std::runtime_error("BZ2_bzBuffToBuffCompress failed: " + std::to_string(result));
  return std::string(output.data(), length);
}

std::string Md5Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("EVP_Digest failed");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    // High half first, so the byte 0x0f gives "0f" and keeps its leading zero.
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

std::string VariedContent(std::size_t size, unsigned seed) {
  std::string text;
  text.reserve(size);
  // The state must not be zero, since shifts and xors would keep it there; seed 0 starts from the
  // constant itself.
  std::uint32_t state = 2463534242u + seed;
  while (text.size() < size) {
    // xorshift32: words from a small alphabet, so the data is not trivially
    // repetitive and still compresses.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    text += static_cast<char>('a' + state % 26);
    if (state % 7 == 0) text += ' ';
  }
  // A round can add a letter and a space, overshooting by one, so the text is cut to the exact
  // size.
  text.resize(size);
  return text;
}

}  // namespace testing_support
