// TPngPack: loading the image pack resource and handing out its images.

#include "Skin/PngPack.h"

#include <variant>

#include "Framework/Exception.h"
#include "Framework/Graphics/PngImage.h"
#include "Framework/ProcessExit.h"

namespace {

// The pack cannot be used: the launcher never runs with a damaged skin, and says
// nothing (the window that would show a message has no images yet).
[[noreturn]] void RejectPack() { platform::EndProcess(platform::ExitReason::StartupFailure); }

}  // namespace

TPngPack::TPngPack(std::optional<platform::ResourceName> name) { Load(std::move(name)); }

void TPngPack::Load(std::optional<platform::ResourceName> name) {
  if (!name) return;
  // Everything of an earlier load is gone from here on; the new state is taken
  // over only when the whole pack has passed every check.
  content_.clear();
  entries_.clear();

  const auto resource = platform::ProcessResources().Find(platform::ResourceType::RCData, *name);
  if (!resource) RejectPack();
  auto unsealed = UnsealImagePack(*resource);
  // Which check failed does not matter here: every failure ends the process alike.
  auto* pack = std::get_if<UnsealedPack>(&unsealed);
  if (!pack) RejectPack();
  content_ = std::move(pack->content);
  entries_ = std::move(pack->entries);
}

void TPngPack::GetImage(std::int32_t id, platform::TPngImage& image) {
  for (const TEntry& entry : entries_) {
    if (entry.Id != id) continue;
    // The decoder reads from the entry's offset and stops at the image's IEND;
    // it never reads past the end of the content.
    image.LoadFromBytes(std::span<const std::uint8_t>(content_).subspan(entry.Offset));
    return;
  }
  throw platform::Exception("No such image!");
}
