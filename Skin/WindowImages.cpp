/*
 * Builds the fixed list of image identifiers once, on first use, and checks a pack's entry table
 * against it, so an empty table reports all 21 identifiers as missing.
 */
#include "Skin/WindowImages.h"

#include <algorithm>

const std::vector<std::int32_t>& WindowImageIds() {
  static const std::vector<std::int32_t> ids = [] {
    std::vector<std::int32_t> all = {-1, -2, -3};
    for (const std::int32_t language : {0, 100, 200}) {
      // Language 100 adds 150 to 155.
      for (std::int32_t i = 50; i <= 55; ++i) all.push_back(language + i);
    }
    return all;
  }();
  return ids;
}

std::vector<std::int32_t> MissingWindowImages(std::span<const TEntry> entries) {
  std::vector<std::int32_t> missing;
  for (const std::int32_t id : WindowImageIds()) {
    const bool present = std::any_of(entries.begin(), entries.end(), [id](const TEntry& e) { return e.Id == id; });
    if (!present) missing.push_back(id);
  }
  return missing;
}
