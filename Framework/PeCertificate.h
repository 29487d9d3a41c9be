#pragma once
// The certificate table of a Windows executable (PE): where an Authenticode
// signature lives. The PE's security data directory (entry 4 of the optional
// header's directories) holds the table's file offset and size; a signing tool
// appends the table at the very end of the file, after any data that follows the
// sections (for the launcher: its resource bundle, which the signature covers).
// Pure byte work: any thread, any system.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform {

struct PeCertificateTable {
  std::size_t offset = 0;          // where the table starts in the file
  std::size_t size = 0;            // its length as the directory gives it
  std::size_t directoryEntry = 0;  // file offset of the security directory entry (8 bytes)
};

// The certificate table of `file`: nothing when it is no PE image or its security
// directory is empty. Throws nothing; a directory pointing outside the file is
// returned as it is (IsIntact says whether the table fits the file).
std::optional<PeCertificateTable> FindPeCertificateTable(std::span<const std::uint8_t> file);

// True when `table` lies inside `file` and ends exactly at its end (the place
// signing tools put it).
bool EndsFile(const PeCertificateTable& table, std::span<const std::uint8_t> file);

// The length of `file` before the certificate table at its end; the whole length
// when it carries none there. A resource bundle written before signing ends there,
// or up to 7 zero bytes earlier (the signing tool aligns the table to 8 bytes).
std::size_t LengthBeforeCertificates(std::span<const std::uint8_t> file);

}  // namespace platform
