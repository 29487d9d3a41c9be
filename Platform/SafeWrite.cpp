// The safe writes' shared half: the temporary name's stem and the one-call write.
#include "Platform/SafeWrite.h"
#include "Platform/SystemParts.h"

namespace platform {

std::string TemporaryStem(const std::string& name) {
  constexpr std::size_t kLongest = 64;
  if (name.size() <= kLongest) return name;
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

std::string SafeWriteFile(const std::string& path, std::span<const std::uint8_t> bytes, SafeWriteOptions options) {
  SafeFileWriter writer(path, options);
  writer.Write(bytes);
  return writer.Commit();
}

}  // namespace platform
