#include "Tools/packsmith/ImagePack.h"

#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>

#include "Platform/Exception.h"
#include "Platform/Files.h"
#include "Tools/packsmith/PngCheck.h"

namespace packsmith {
namespace {

constexpr std::size_t kDigestSize = SHA_DIGEST_LENGTH;  // 20
constexpr std::size_t kEntrySize = 12;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool EndsWithPngExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

// "-1" -> -1. False for anything that is not exactly a decimal int32.
bool ParseIdentifier(const std::string& text, std::int32_t& id) {
  if (text.empty() || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  return error == std::errc() && stop == end;
}

}  // namespace

std::vector<PackImage> ReadPackFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw platform::Exception(folder + ": not a folder");
  std::map<std::int32_t, std::string> names;  // identifier -> file name, for duplicate messages
  std::vector<PackImage> images;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    if (!item.is_regular_file()) throw platform::Exception(name + ": not a regular file (the pack folder holds only PNG files)");
    std::int32_t id = 0;
    if (!EndsWithPngExtension(name) || !ParseIdentifier(name.substr(0, name.size() - 4), id)) {
      throw platform::Exception(name + ": the file name is not an integer identifier followed by .png");
    }
    if (const auto [it, inserted] = names.emplace(id, name); !inserted) {
      throw platform::Exception(name + ": identifier " + std::to_string(id) + " is already used by " + it->second);
    }
    auto bytes = platform::ReadFileBytes(item.path().string());
    if (!bytes) throw platform::Exception(name + ": cannot be read");
    CheckPng(*bytes, name);
    images.push_back(PackImage{id, std::move(*bytes)});
  }
  if (images.empty()) throw platform::Exception(folder + ": holds no PNG files");
  std::sort(images.begin(), images.end(), [](const PackImage& a, const PackImage& b) { return a.id < b.id; });
  return images;
}

std::vector<std::uint8_t> BuildImagePack(const std::vector<PackImage>& images) {
  if (images.empty()) throw platform::Exception("An image pack needs at least one image");
  std::vector<std::uint8_t> content;
  std::vector<std::uint8_t> table;
  for (const auto& image : images) {
    if (content.size() + image.png.size() > UINT32_MAX) {
      throw platform::Exception("The image pack would pass 4 GiB at identifier " + std::to_string(image.id));
    }
    PutU32(table, static_cast<std::uint32_t>(image.id));
    PutU32(table, static_cast<std::uint32_t>(image.png.size()));
    PutU32(table, static_cast<std::uint32_t>(content.size()));
    content.insert(content.end(), image.png.begin(), image.png.end());
  }
  content.insert(content.end(), table.begin(), table.end());
  std::uint8_t digest[kDigestSize];
  SHA1(content.data(), content.size(), digest);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] ^= digest[i % kDigestSize];
  content.insert(content.end(), digest, digest + kDigestSize);
  return content;
}

std::vector<PackEntry> ReadImagePackTable(std::span<const std::uint8_t> stored, std::vector<std::uint8_t>* content_out) {
  if (stored.size() < kDigestSize + kEntrySize) {
    throw platform::Exception("Image pack of " + std::to_string(stored.size()) + " bytes is shorter than a digest and one entry");
  }
  const std::size_t size = stored.size() - kDigestSize;
  const std::uint8_t* stored_digest = stored.data() + size;
  std::vector<std::uint8_t> content(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(size));
  for (std::size_t i = 0; i < size; ++i) content[i] ^= stored_digest[i % kDigestSize];
  std::uint8_t digest[kDigestSize];
  SHA1(content.data(), content.size(), digest);
  if (!std::equal(digest, digest + kDigestSize, stored_digest)) {
    throw platform::Exception("Image pack digest does not match its content");
  }
  // Walk the table backwards from the end until the Offset-0 entry.
  std::vector<PackEntry> entries;
  for (std::size_t end = size; ; end -= kEntrySize) {
    if (end < kEntrySize) throw platform::Exception("Image pack table has no entry with offset 0");
    const std::uint8_t* p = content.data() + end - kEntrySize;
    PackEntry entry{static_cast<std::int32_t>(GetU32(p)), GetU32(p + 4), GetU32(p + 8)};
    entries.push_back(entry);
    if (entry.offset == 0) {
      const std::size_t table_start = end - kEntrySize;
      for (const auto& e : entries) {
        if (e.offset >= table_start) {
          throw platform::Exception("Image pack entry " + std::to_string(e.id) + " points outside the image data");
        }
      }
      break;
    }
  }
  std::reverse(entries.begin(), entries.end());
  if (content_out) *content_out = std::move(content);
  return entries;
}

std::vector<std::int32_t> IdentifiersTheWindowUses() {
  std::vector<std::int32_t> ids = {-1, -2, -3};
  for (const std::int32_t language : {0, 100, 200}) {
    for (std::int32_t i = 50; i <= 55; ++i) ids.push_back(language + i);
  }
  return ids;
}

}  // namespace packsmith
