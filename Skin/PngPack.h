#pragma once
// TPngPack: the skin's image pack, a data resource of the executable.
//
// The stored form is described and read in Skin/PngPackFormat.h. Load verifies
// the digest and ends the process (start-up failure) when the resource is missing,
// damaged or malformed. Main thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "Framework/Resources.h"
#include "Skin/PngPackFormat.h"

namespace platform {
class TPngImage;
}

class TPngPack {
 public:
  // Loads `name` at once unless it is empty (the window loads later itself).
  explicit TPngPack(std::optional<platform::ResourceName> name = std::nullopt);
  TPngPack(const TPngPack&) = delete;
  TPngPack& operator=(const TPngPack&) = delete;

  // Reads, unscrambles and verifies RCDATA `name` of ProcessResources() and its
  // entry table. An empty name changes nothing. Ends the process silently with the
  // start-up failure status when the resource is missing, its digest differs, or
  // it is malformed: shorter than 32 bytes, no entry with Offset 0, or an Offset
  // outside the image region in front of the table. Under a
  // ProcessExitInterceptor the pack is left empty then.
  void Load(std::optional<platform::ResourceName> name);

  // Decodes the image stored under `id` into `image`; the first match in Entries()
  // order wins, so of two entries with one Id the one stored later in the table.
  // Throws platform::Exception "No such image!" when no entry has that Id, and the
  // decoder's platform::Exception for a damaged PNG; `image` is unchanged in both
  // cases. Decodes straight from the held content, afresh on every call.
  void GetImage(std::int32_t id, platform::TPngImage& image);

  // Entry table in memory order: element 0 is the table's last entry.
  const std::vector<TEntry>& Entries() const { return entries_; }

 private:
  std::vector<std::uint8_t> content_;
  std::vector<TEntry> entries_;
};
