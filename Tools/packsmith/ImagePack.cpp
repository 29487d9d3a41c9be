/*
 * Turns a folder of numbered PNG files into a list of images in identifier order, and opens a
 * stored pack with failures raised as exceptions. A folder read is all or nothing: each entry
 * passes its name, duplicate and PNG checks before it joins the list, and the first failure ends
 * the read. The window's identifiers come from a fixed rule, not from a pack.
 */
#include "Tools/packsmith/ImagePack.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <variant>

#include "Platform/Exception.h"
#include "Platform/Files.h"
#include "Tools/packsmith/PngCheck.h"

namespace packsmith {
namespace {

// A bare ".png" passes here; ParseIdentifier then refuses the empty name in front of it.
bool EndsWithPngExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string extension = name.substr(name.size() - 4);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

// "-1" -> -1. False for anything that is not exactly a decimal int32.
bool ParseIdentifier(const std::string& text, std::int32_t& id) {
  // The empty test must come first, as front() on an empty string is undefined.
  if (text.empty() || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  // Both tests count: "2147483648" fails by range, while "12a" converts to 12 but stops before the
  // end.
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
    // Compared as numbers, so "7.png" and "007.png" clash; emplace keeps the earlier name for the
    // message.
    if (const auto [it, inserted] = names.emplace(id, name); !inserted) {
      throw platform::Exception(name + ": identifier " + std::to_string(id) + " is already used by " + it->second);
    }
    auto bytes = platform::ReadFileBytes(item.path().string());
    if (!bytes) throw platform::Exception(name + ": cannot be read");
    CheckPng(*bytes, name);
    images.push_back(PackImage{id, std::move(*bytes)});
  }
  if (images.empty()) throw platform::Exception(folder + ": holds no PNG files");
  // Directory order is unspecified; sorting unique identifiers gives the same list on every
  // system.
  std::sort(images.begin(), images.end(), [](const PackImage& a, const PackImage& b) { return a.id < b.id; });
  return images;
}

UnsealedPack OpenImagePack(std::span<const std::uint8_t> stored) {
  auto unsealed = UnsealImagePack(stored);
  if (auto* rejection = std::get_if<PackRejection>(&unsealed)) throw platform::Exception(rejection->text);
  return std::get<UnsealedPack>(std::move(unsealed));
}

std::vector<std::int32_t> IdentifiersTheWindowUses() {
  std::vector<std::int32_t> ids = {-1, -2, -3};
  for (const std::int32_t language : {0, 100, 200}) {
    // Language 100 gives 150 to 155; with the three negatives the list holds 21 identifiers.
    for (std::int32_t i = 50; i <= 55; ++i) ids.push_back(language + i);
  }
  return ids;
}

}  // namespace packsmith
