// Feeds arbitrary bytes to the files.xml.sig reader and, separately, to the
// signed-header parser. A refusal with its reason is the expected outcome for
// nearly every input; a crash, a leak, an accepted file without a reason-free
// value, or a value that does not survive writing it again are faults.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "Core/ListSignatureFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Parsed<SignatureFile> file = ReadSignatureFile(bytes);
  if (file.value.has_value() == !file.error.empty()) std::abort();
  if (file.value) {
    // The format has one spelling for every value: writing it again gives the input.
    const std::string again = FormatSignatureFile(FormatSignedHeader(file.value->header), file.value->signature);
    if (again != std::string_view(reinterpret_cast<const char*>(data), size)) std::abort();
  }
  const Parsed<SignedHeader> header = ParseSignedHeader(std::string_view(reinterpret_cast<const char*>(data), size));
  if (header.value.has_value() == !header.error.empty()) std::abort();
  if (header.value && FormatSignedHeader(*header.value) != std::string_view(reinterpret_cast<const char*>(data), size))
    std::abort();
  return 0;
}
