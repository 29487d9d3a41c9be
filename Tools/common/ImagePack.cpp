/*
 * Gathers images for a pack from two sources: a folder of PNG files named by identifier, and a
 * pack that is already stored. Folder files are decoded only as a check; their original bytes are
 * what is kept. Images from a stored pack are cut out by walking their PNG chunks. Merging joins
 * both, with the given images winning over the pack's, and lists leave here sorted by identifier.
 */
#include "Tools/common/ImagePack.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <variant>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Tools/common/PngCheck.h"
#include "Tools/common/SkinCheck.h"

namespace packsmith {
namespace {

bool EndsWithPngExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

// "-1" -> -1. False for anything that is not exactly a decimal int32.
bool ParseIdentifier(const std::string& text, std::int32_t& id) {
  // from_chars accepts a minus sign but no leading space, and reports a number outside int32 as an
  // error. The test for the end refuses "12a". Leading zeros pass, so "7" and "007" both give 7
  // and meet in the duplicate check of ReadPackFolder.
  if (text.empty() || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  return error == std::errc() && stop == end;
}

}  // namespace

PackFolder ReadPackFolder(const std::string& folder, ImageCheck check) {
  namespace fs = std::filesystem;
  std::error_code error;
  // With the error code a missing folder gives false instead of a filesystem exception.
  if (!fs::is_directory(folder, error)) throw platform::Exception(folder + ": not a folder");
  std::vector<fs::path> paths;
  for (const auto& item : fs::directory_iterator(folder)) paths.push_back(item.path());
  std::sort(paths.begin(), paths.end());  // messages in a stable order

  std::map<std::int32_t, std::string> names;  // identifier -> file name, for duplicate messages
  PackFolder result;
  std::string refusals;
  for (const fs::path& path : paths) {
    const std::string name = path.filename().string();
    // A refused file does not stop the loop: the messages are gathered, one per line, and thrown
    // together, so one run shows the faults of the whole folder. Only platform::Exception is
    // gathered; others leave at once.
    try {
      if (!fs::is_regular_file(path)) {
        throw platform::Exception(name + ": not a regular file (the pack folder holds only PNG files)");
      }
      std::int32_t id = 0;
      if (!EndsWithPngExtension(name) || !ParseIdentifier(name.substr(0, name.size() - 4), id)) {
        throw platform::Exception(name + ": the file name is not an integer identifier followed by .png");
      }
      // The identifier is taken before the file is read, so a second file with it is refused even
      // when the first one turns out to be unreadable.
      if (const auto [it, inserted] = names.emplace(id, name); !inserted) {
        throw platform::Exception(name + ": identifier " + std::to_string(id) + " is already used by " + it->second);
      }
      auto bytes = platform::ReadFileBytes(path.string());
      if (!bytes) throw platform::Exception(name + ": cannot be read");
      const platform::TPngImage image = DecodePng(*bytes, name);
      if (check == ImageCheck::Window) {
        if (auto note = CheckSkinImage(id, image, name)) result.notes.push_back(std::move(*note));
      }
      // The bytes are moved away here, so decoding and checking have to come first.
      result.images.push_back(PackImage{id, std::move(*bytes)});
    } catch (const platform::Exception& refusal) {
      if (!refusals.empty()) refusals += "\n";
      refusals += refusal.what();
    }
  }
  if (!refusals.empty()) throw platform::Exception(refusals);
  if (result.images.empty()) throw platform::Exception(folder + ": holds no PNG files");
  // The paths were sorted as names, which puts "10.png" before "2.png"; this puts 2 before 10.
  std::sort(result.images.begin(), result.images.end(),
            [](const PackImage& a, const PackImage& b) { return a.id < b.id; });
  return result;
}

UnsealedPack OpenImagePack(std::span<const std::uint8_t> stored) {
  auto unsealed = UnsealImagePack(stored);
  if (auto* rejection = std::get_if<PackRejection>(&unsealed)) throw platform::Exception(rejection->text);
  return std::get<UnsealedPack>(std::move(unsealed));
}

// Finds where the PNG really ends, since the region may hold more bytes behind it. A chunk is a
// 4-byte length, a 4-byte type, its data and a 4-byte checksum, so it takes 12 bytes plus its
// length: after the 8-byte signature, an IHDR of 13 bytes moves the position to 33. Neither
// signature nor checksums are verified.
std::vector<std::uint8_t> PackedPngFile(const UnsealedPack& pack, const TEntry& entry) {
  const std::span<const std::uint8_t> region = PackImageRegion(pack, entry);
  const auto fail = [&](const std::string& why) {
    return platform::Exception("image " + std::to_string(entry.Id) + " in the pack: " + why);
  };
  constexpr std::size_t kSignature = 8;
  std::size_t at = kSignature;
  for (;;) {
    // The min keeps the subtraction from wrapping when the region is shorter than the signature.
    if (region.size() - std::min(region.size(), at) < 12) throw fail("its chunks run past the image data");
    const std::uint32_t length = (std::uint32_t{region[at]} << 24) | (std::uint32_t{region[at + 1]} << 16) |
                                 (std::uint32_t{region[at + 2]} << 8) | std::uint32_t{region[at + 3]};
    const bool end = region[at + 4] == 'I' && region[at + 5] == 'E' && region[at + 6] == 'N' && region[at + 7] == 'D';
    // The check above left at least 12 bytes, so this cannot wrap, and a huge length is refused
    // before it is added. Each round moves on by 12 or more, so the loop ends.
    if (length > region.size() - at - 12) throw fail("its chunks run past the image data");
    at += 12 + std::size_t{length};
    if (end) return std::vector<std::uint8_t>(region.begin(), region.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

std::vector<PackImage> MergeOverPack(std::vector<PackImage> images, const UnsealedPack& pack) {
  // Of two entries with one identifier the launcher shows the later stored one,
  // which is the first in the reader's order.
  for (const TEntry& entry : pack.entries) {
    // The search also covers images added in earlier rounds, which is how the first of two pack
    // entries with one identifier wins. Entries already present are not unpacked, so damage in
    // them goes unreported.
    const bool present =
        std::any_of(images.begin(), images.end(), [&](const PackImage& image) { return image.id == entry.Id; });
    if (!present) images.push_back(PackImage{entry.Id, PackedPngFile(pack, entry)});
  }
  std::sort(images.begin(), images.end(), [](const PackImage& a, const PackImage& b) { return a.id < b.id; });
  return images;
}

}  // namespace packsmith
