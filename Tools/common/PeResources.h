#pragma once
// The resource section of a Windows executable (PE): its icon, its version
// information. Read for checks and tests, and rewritten in place by packsmith so
// that a branded launcher.exe shows the studio's icon and names in Explorer.
//
// In place: the file keeps its size and every section its place. The build gives
// the launcher an empty data resource, the room (RCDATA "RESOURCEROOM",
// kResourceRoomBytes of zeros); a rewrite puts the new data of each resource into
// the room and points the resource's data entry there. The old data stay where
// they were, unused, and every later rewrite fills the room afresh, so rewrites
// never run out of space however often they are made. Pure byte work; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace packsmith {

// Resource types of the Windows resource section.
inline constexpr std::uint16_t kPeIconType = 3;         // RT_ICON: one image of an icon
inline constexpr std::uint16_t kPeRcDataType = 10;      // RT_RCDATA
inline constexpr std::uint16_t kPeIconGroupType = 14;   // RT_GROUP_ICON: an icon's directory
inline constexpr std::uint16_t kPeVersionType = 16;     // RT_VERSION

// The room's name and size: a 256 x 256 RGBA icon image of incompressible pixels
// encodes to about 263 KB, version information to a few KB.
inline constexpr const char* kResourceRoomName = "RESOURCEROOM";
inline constexpr std::size_t kResourceRoomBytes = 288 * 1024;

// One resource of the section: a leaf of its type / name / language tree.
struct PeResource {
  std::uint16_t type = 0;
  std::optional<std::uint16_t> id;  // the name as an integer, or
  std::u16string name;              // as a text (when id is empty)
  std::uint16_t language = 0;
  std::size_t dataEntry = 0;        // file offset of its data entry (RVA, size)
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
  std::size_t fileOffset = 0;       // where its data lie in the file
};

// Every resource of `file`: nothing when it is no PE image or has no resource
// section. Throws platform::Exception naming the first check a damaged section
// fails (an offset outside the section, data outside the file, a tree deeper than
// type / name / language).
std::vector<PeResource> ListPeResources(std::span<const std::uint8_t> file);

// The data of resource `type` / `id` (its first language); nothing when absent.
std::optional<std::span<const std::uint8_t>> FindPeResource(std::span<const std::uint8_t> file, std::uint16_t type,
                                                             std::uint16_t id);

struct PeResourceEdit {
  std::uint16_t type = 0;
  std::uint16_t id = 0;
  std::vector<std::uint8_t> data;
};

// Whether `file` is a PE image with the room that RewritePeResources needs.
bool HasResourceRoom(std::span<const std::uint8_t> file);

// Gives each resource `type` / `id` of `edits` (every language of it) the edit's
// data, written into the room, back to back at 8-byte boundaries, together with
// the resources that earlier rewrites put there and `edits` leave as they are; the
// rest of the room is cleared. Throws platform::Exception, leaving `file` unchanged, when the
// file has no room, an edited resource does not exist, or the data do not fit.
void RewritePeResources(std::vector<std::uint8_t>& file, const std::vector<PeResourceEdit>& edits);

}  // namespace packsmith
