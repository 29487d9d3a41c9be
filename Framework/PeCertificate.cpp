/*
 * Walks the headers of a PE image to its security directory entry and measures the file without a
 * certificate table at its end. Each offset read from the file is checked against the file's size
 * before it is followed, since U32 and U16 check nothing themselves.
 */
#include "Framework/PeCertificate.h"

namespace platform {
namespace {

std::uint32_t U32(std::span<const std::uint8_t> file, std::size_t at) {
  return static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8 |
         static_cast<std::uint32_t>(file[at + 2]) << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
}

std::uint16_t U16(std::span<const std::uint8_t> file, std::size_t at) {
  return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8);
}

constexpr std::size_t kSecurityDirectory = 4;

}  // namespace

std::optional<PeCertificateTable> FindPeCertificateTable(std::span<const std::uint8_t> file) {
  // 0x40 bytes are just enough for the four-byte header offset at 0x3C.
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
  const std::size_t header = U32(file, 0x3C);
  // "PE\0\0", the 20-byte file header, then the optional header.
  if (header > file.size() || file.size() - header < 24 + 2) return std::nullopt;
  if (U32(file, header) != 0x00004550) return std::nullopt;
  const std::size_t optional = header + 24;
  const std::uint16_t optional_size = U16(file, header + 20);
  const std::uint16_t magic = U16(file, optional);
  std::size_t count_at = 0;
  if (magic == 0x10B) {
    count_at = optional + 92;  // PE32
  } else if (magic == 0x20B) {
    count_at = optional + 108;  // PE32+
  } else {
    return std::nullopt;
  }
  // The directories follow their four-byte count, 8 bytes each: the entry lies 92 + 4 + 32 = 128
  // bytes into a PE32 optional header, 144 into a PE32+ one.
  const std::size_t entry = count_at + 4 + kSecurityDirectory * 8;
  // The entry must lie within both the file and the declared optional header. As the count
  // precedes it, this also covers the next read.
  if (entry + 8 > file.size() || entry + 8 > optional + optional_size) return std::nullopt;
  if (U32(file, count_at) <= kSecurityDirectory) return std::nullopt;
  const std::uint32_t offset = U32(file, entry);
  const std::uint32_t size = U32(file, entry + 4);
  if (offset == 0 || size == 0) return std::nullopt;
  return PeCertificateTable{offset, size, entry};
}

bool EndsFile(const PeCertificateTable& table, std::span<const std::uint8_t> file) {
  // Comparing size with what remains after offset avoids an overflowing sum.
  if (table.offset > file.size() || table.size > file.size() - table.offset) return false;
  // Signing tools pad the table itself to 8 bytes: it ends exactly at the end.
  return table.offset + table.size == file.size();
}

std::size_t LengthBeforeCertificates(std::span<const std::uint8_t> file) {
  const auto table = FindPeCertificateTable(file);
  if (!table || !EndsFile(*table, file)) return file.size();
  // A 1000-byte file with a 100-byte table at offset 900 gives 900.
  return table->offset;
}

}  // namespace platform
