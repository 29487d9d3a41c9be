/*
 * Builds the edits that put a studio's icon and names into a Windows launcher's own resources.
 * Each public function returns a callable that holds copies of what it needs and later works on
 * the executable's bytes in place. The callable first asks whether the file can be rewritten and
 * returns without a change if not. It then finds the existing resource, builds the new bytes and
 * hands them over under the identifiers already in use, so nothing is added beside the old
 * entries.
 */
#include "Tools/packsmith/ExecutableResources.h"

#include <iostream>

#include "Framework/Exception.h"
#include "Tools/common/IconFile.h"
#include "Tools/common/PeResources.h"
#include "Tools/common/VersionInfo.h"

namespace packsmith {
namespace {

// The first resource of `type`; nothing when the executable has none.
const PeResource* FirstOfType(const std::vector<PeResource>& resources, std::uint16_t type) {
  // Resources without a numeric id are skipped, since the callers dereference `id` for the
  // rewrite. The pointer goes into `resources`, so that vector must outlive it.
  for (const PeResource& resource : resources) {
    if (resource.type == type && resource.id) return &resource;
  }
  return nullptr;
}

// True when `executable` can take rewritten resources; notes why not otherwise.
// A file that is no PE image (a Linux launcher) has none to rewrite.
bool CanRewrite(const std::vector<std::uint8_t>& executable, const std::string& launcher, const char* what) {
  // The order matters: a file without resources is passed over silently, and only one that has
  // resources but no room for new ones gets the note.
  if (ListPeResources(executable).empty()) return false;
  if (HasResourceRoom(executable)) return true;
  std::cerr << "packsmith: note: " << launcher << " was built without room for its own " << what
            << ", so Explorer keeps showing the build's (build it again from this source)\n";
  return false;
}

// `icon` as an 8-bit RGBA PNG, the format every Windows icon reader takes.
std::vector<std::uint8_t> RgbaPng(const platform::TPngImage& icon) {
  // Goes through ReadRowRgba, so the source's own colour type and bit depth don't matter to the
  // result.
  platform::TPngImage rgba = platform::TPngImage::Create(platform::TPngColorType::RGBA, 8, icon.Width(), icon.Height());
  std::vector<platform::TRgba> row(icon.Width());
  for (std::uint32_t y = 0; y < icon.Height(); ++y) {
    icon.ReadRowRgba(y, row);
    auto out = rgba.Row(y);
    for (std::uint32_t x = 0; x < icon.Width(); ++x) {
      out[x * 4] = row[x].r, out[x * 4 + 1] = row[x].g, out[x * 4 + 2] = row[x].b, out[x * 4 + 3] = row[x].a;
    }
  }
  return rgba.SaveToBytes();
}

}  // namespace

platform::ExecutableEdit ExecutableIconEdit(const platform::TPngImage& icon, const std::string& launcher) {
  // The PNG is encoded once, when the edit is made, and captured by value, so `icon` need not live
  // until the edit runs.
  return [png = RgbaPng(icon), width = icon.Width(), height = icon.Height(),
          launcher](std::vector<std::uint8_t>& executable) {
    if (!CanRewrite(executable, launcher, "icon")) return;
    const std::vector<PeResource> resources = ListPeResources(executable);
    const PeResource* group = FirstOfType(resources, kPeIconGroupType);
    // An icon directory: reserved 0, type 1, count, then 14 bytes an image whose
    // last two name the RT_ICON resource.
    const auto data = std::span<const std::uint8_t>(executable).subspan(group ? group->fileOffset : 0,
                                                                       group ? group->size : 0);
    // Needs the 6-byte header and one 14-byte entry, 20 bytes in all, and a count above 0 in bytes
    // 4 and 5, low byte first. Without a group the span is empty, so nothing is read through the
    // null pointer.
    if (group == nullptr || data.size() < 6 + 14 || (data[4] | (data[5] << 8)) == 0) {
      throw platform::Exception(launcher + ": the executable carries no icon of its own to replace");
    }
    // The first entry's last two bytes, 18 and 19 of the directory: 05 00 gives 5. The number is
    // copied out because `data` views the executable that is about to be rewritten.
    const std::uint16_t image_id = static_cast<std::uint16_t>(data[6 + 12] | (data[6 + 13] << 8));
    std::vector<std::uint8_t> directory = {0, 0, 1, 0, 1, 0};
    // The directory has one byte for each side, which cannot hold 256; the icon format writes that
    // side as 0.
    const auto side = [](std::uint32_t value) {
      return static_cast<std::uint8_t>(value == rescomp::kLargestIconSide ? 0 : value);
    };
    const auto size = static_cast<std::uint32_t>(png.size());
    // Width, height, no palette, a reserved byte, 1 plane, 32 bits a pixel, then the PNG's size
    // and the image's id, low byte first. A size of 70000 (0x11170) becomes 70 11 01 00.
    const std::uint8_t entry[14] = {side(width), side(height), 0, 0, 1, 0, 32, 0,
                                    static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                    static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24),
                                    static_cast<std::uint8_t>(image_id), static_cast<std::uint8_t>(image_id >> 8)};
    directory.insert(directory.end(), std::begin(entry), std::end(entry));
    // Directory and image go in together because the entry states this PNG's size. The new
    // directory lists one image, so others that the old group named are no longer reached through
    // it.
    RewritePeResources(executable, {{kPeIconGroupType, *group->id, directory}, {kPeIconType, image_id, png}});
  };
}

platform::ExecutableEdit ExecutableVersionEdit(const Branding& branding, const std::string& launcher) {
  return [branding, launcher](std::vector<std::uint8_t>& executable) {
    if (!CanRewrite(executable, launcher, "version information")) return;
    const std::vector<PeResource> resources = ListPeResources(executable);
    const PeResource* stored = FirstOfType(resources, kPeVersionType);
    if (stored == nullptr) throw platform::Exception(launcher + ": the executable carries no version information");
    // The stored tree is parsed and changed rather than built anew, so strings that are not set
    // below keep their values.
    VersionNode version = ParseVersionInfo(std::span<const std::uint8_t>(executable).subspan(stored->fileOffset, stored->size));
    SetVersionString(version, "CompanyName", branding.publisher.empty() ? branding.product : branding.publisher);
    SetVersionString(version, "ProductName", branding.product);
    SetVersionString(version, "FileDescription", branding.product + " launcher");
    // Without a version the executable keeps the ProductVersion it has, instead of getting an
    // empty one.
    if (!branding.version.empty()) SetVersionString(version, "ProductVersion", branding.version);
    RewritePeResources(executable, {{kPeVersionType, *stored->id, SerializeVersionInfo(version)}});
  };
}

}  // namespace packsmith
