/*
 * Turns a PE image's bytes into a flat list of its resources, and repoints chosen resources at new
 * data written into one reserved resource, the room. ReadLayout finds the resource directory and
 * the section table, Walk descends the tree from the root, and FileOffset turns each RVA met on
 * the way into a position in the file. Lookups and rewrites both start from that list, so damage
 * that the walk detects stops them before they use an offset. A rewrite changes only bytes of the
 * room and the data entries of the resources it places.
 */
#include "Tools/common/PeResources.h"

#include <algorithm>

#include "Framework/Exception.h"

namespace packsmith {
namespace {

// PE fields are little-endian. The result is widened to 32 bits so that callers can add two counts
// without wrapping.
std::uint32_t Get16(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 2 > b.size()) throw platform::Exception("the PE image ends inside its headers");
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 4 > b.size()) throw platform::Exception("the PE image ends inside its headers");
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Does no bounds check of its own: `at` must be a place already read with Get32, as the data
// entries recorded by Walk are.
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// ReadLayout fills this by position, and the file stores the virtual size (offset 8) before the
// RVA (offset 12), so the order of these fields matters.
struct Section {
  std::uint32_t rva = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawOffset = 0;
};

// The resource directory's place, and the sections to map RVAs with.
struct Layout {
  std::uint32_t resourceRva = 0;
  std::uint32_t resourceSize = 0;
  std::vector<Section> sections;
};

// Nothing when `file` is no PE image (no "MZ", no "PE\0\0") or has no resources.
std::optional<Layout> ReadLayout(std::span<const std::uint8_t> file) {
  if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') return std::nullopt;
  // The 0x40-byte minimum above makes this field, the offset of the PE signature, readable. The 24
  // bytes checked next are the signature and the file header.
  const std::size_t pe = Get32(file, 0x3C);
  if (pe + 24 > file.size() || file[pe] != 'P' || file[pe + 1] != 'E' || file[pe + 2] != 0 || file[pe + 3] != 0) {
    return std::nullopt;
  }
  const std::uint32_t section_count = Get16(file, pe + 6);
  const std::uint32_t optional_size = Get16(file, pe + 20);
  const std::size_t optional = pe + 24;
  const std::uint32_t magic = Get16(file, optional);
  if (magic != 0x10B && magic != 0x20B) throw platform::Exception("the PE image's optional header is of no known kind");
  // The 64-bit form (magic 0x20B) has wider fields, which moves the directory count from 92 to
  // 108. Resources are directory 2, so a count below 3 means the image has none.
  const std::size_t count_at = optional + (magic == 0x20B ? 108 : 92);
  const std::size_t directories = count_at + 4;
  if (Get32(file, count_at) < 3) return std::nullopt;
  Layout layout;
  layout.resourceRva = Get32(file, directories + 2 * 8);
  layout.resourceSize = Get32(file, directories + 2 * 8 + 4);
  if (layout.resourceRva == 0 || layout.resourceSize == 0) return std::nullopt;
  // The section table follows the optional header at the size the file states, not at a fixed
  // distance, because the number of directories varies.
  const std::size_t headers = optional + optional_size;
  for (std::uint32_t i = 0; i < section_count; ++i) {
    const std::size_t at = headers + i * 40;
    layout.sections.push_back(Section{Get32(file, at + 12), Get32(file, at + 8), Get32(file, at + 16),
                                      Get32(file, at + 20)});
  }
  return layout;
}

// The file offset of `length` bytes at `rva`, which must lie in one section's raw
// data and inside the file.
std::size_t FileOffset(const Layout& layout, std::span<const std::uint8_t> file, std::uint32_t rva,
                       std::uint32_t length, const char* what) {
  // With a section at RVA 0x5000 and raw offset 0x2000, RVA 0x5010 maps to 0x2010. The sums are
  // 64-bit so that a huge length cannot wrap past the checks. Raw size is the limit, since bytes
  // beyond it exist only in memory.
  for (const Section& section : layout.sections) {
    if (rva < section.rva) continue;
    const std::uint64_t into = rva - section.rva;
    if (into + length > section.rawSize) continue;
    const std::uint64_t offset = section.rawOffset + into;
    if (offset + length > file.size()) break;
    return static_cast<std::size_t>(offset);
  }
  throw platform::Exception(std::string("the resource section's ") + what + " lies outside the file's sections");
}

// Lists the tree below the directory at `directory` (an offset into the section),
// level 0 = types, 1 = names, 2 = languages.
void Walk(const Layout& layout, std::span<const std::uint8_t> file, std::size_t base, std::uint32_t directory,
          int level, PeResource path, std::vector<PeResource>& out) {
  // The directory header is 16 bytes, with the counts of named and numbered entries at 12 and 14,
  // and 8-byte entries follow. Offsets inside the tree are relative to the section, so they are
  // checked against resourceSize and then added to `base`.
  if (directory + 16 > layout.resourceSize) throw platform::Exception("a resource directory lies outside the section");
  const std::size_t at = base + directory;
  const std::uint32_t entries = Get16(file, at + 12) + Get16(file, at + 14);
  if (directory + 16 + std::uint64_t{entries} * 8 > layout.resourceSize) {
    throw platform::Exception("a resource directory's entries run outside the section");
  }
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::size_t entry = at + 16 + i * 8;
    const std::uint32_t name = Get32(file, entry), target = Get32(file, entry + 4);
    // Each entry starts from a fresh copy of the parent's path, so one sibling's identifier or
    // name never carries over to the next.
    PeResource item = path;
    if (level == 0 || level == 1) {
      std::optional<std::uint16_t> id;
      std::u16string text;
      // A set high bit makes the rest an offset to a UTF-16 text preceded by its length in units.
      // Otherwise the low 16 bits are the integer identifier.
      if ((name & 0x80000000u) != 0) {
        const std::uint32_t offset = name & 0x7FFFFFFFu;
        if (offset + 2 > layout.resourceSize) throw platform::Exception("a resource name lies outside the section");
        const std::uint32_t length = Get16(file, base + offset);
        if (offset + 2 + std::uint64_t{length} * 2 > layout.resourceSize) {
          throw platform::Exception("a resource name runs outside the section");
        }
        for (std::uint32_t c = 0; c < length; ++c) text += static_cast<char16_t>(Get16(file, base + offset + 2 + c * 2));
      } else {
        id = static_cast<std::uint16_t>(name);
      }
      if (level == 0) {
        // Types with text names are no standard type: kept out of the list.
        if (!id) continue;
        item.type = *id;
      } else {
        item.id = id;
        item.name = text;
      }
    } else {
      item.language = static_cast<std::uint16_t>(name);
    }
    const bool subdirectory = (target & 0x80000000u) != 0;
    // Directories are accepted only above level 2, which limits the recursion to three levels even
    // when a damaged entry points back at its own parent.
    if (level < 2) {
      if (!subdirectory) throw platform::Exception("a resource type or name holds data instead of a directory");
      Walk(layout, file, base, target & 0x7FFFFFFFu, level + 1, item, out);
      continue;
    }
    if (subdirectory) throw platform::Exception("the resource tree is deeper than type, name and language");
    if (target + 16 > layout.resourceSize) throw platform::Exception("a resource data entry lies outside the section");
    item.dataEntry = base + target;
    // Unlike the offsets of the tree, this is an RVA of the whole image, so it has to go through
    // FileOffset.
    item.rva = Get32(file, item.dataEntry);
    item.size = Get32(file, item.dataEntry + 4);
    item.fileOffset = FileOffset(layout, file, item.rva, item.size, "data");
    out.push_back(item);
  }
}

// The result points into `resources`, so that vector must outlive it unchanged. Null means there
// is no room.
const PeResource* FindRoom(const std::vector<PeResource>& resources) {
  const std::u16string room(kResourceRoomName, kResourceRoomName + std::char_traits<char>::length(kResourceRoomName));
  for (const PeResource& resource : resources) {
    if (resource.type == kPeRcDataType && !resource.id && resource.name == room) return &resource;
  }
  return nullptr;
}

}  // namespace

std::vector<PeResource> ListPeResources(std::span<const std::uint8_t> file) {
  std::vector<PeResource> resources;
  const auto layout = ReadLayout(file);
  if (!layout) return resources;
  // Walk adds section offsets to a single base, so the full stated size, not just the root's 16
  // bytes, must lie in one piece from that same place.
  const std::size_t base = FileOffset(*layout, file, layout->resourceRva, 16, "root directory");
  if (FileOffset(*layout, file, layout->resourceRva, layout->resourceSize, "directory") != base) {
    throw platform::Exception("the resource section's directory lies outside the file's sections");
  }
  Walk(*layout, file, base, 0, 0, PeResource{}, resources);
  return resources;
}

std::optional<std::span<const std::uint8_t>> FindPeResource(std::span<const std::uint8_t> file, std::uint16_t type,
                                                             std::uint16_t id) {
  for (const PeResource& resource : ListPeResources(file)) {
    // A resource named by text has an empty id, which equals no integer. The returned span views
    // the caller's bytes and is valid only as long as they are.
    if (resource.type == type && resource.id == id) return file.subspan(resource.fileOffset, resource.size);
  }
  return std::nullopt;
}

// A damaged image throws out of ListPeResources here instead of answering false.
bool HasResourceRoom(std::span<const std::uint8_t> file) { return FindRoom(ListPeResources(file)) != nullptr; }

void RewritePeResources(std::vector<std::uint8_t>& file, const std::vector<PeResourceEdit>& edits) {
  const std::vector<PeResource> resources = ListPeResources(file);
  const PeResource* room = FindRoom(resources);
  if (room == nullptr) {
    throw platform::Exception(std::string("the executable has no room for its own resources (RCDATA ") +
                              kResourceRoomName + "); it was built without it");
  }
  // Everything is checked and placed before a byte changes.
  struct Placed {
    // `offset` counts from the start of the room and becomes an RVA only when the entries are
    // written.
    std::size_t dataEntry;
    std::uint32_t offset;
    std::uint32_t size;
  };
  std::vector<Placed> placed;
  std::vector<std::uint8_t> content;
  // What earlier rewrites put into the room stays: it is laid out afresh with the
  // new data, since the room is cleared.
  std::vector<PeResourceEdit> all = edits;
  for (const PeResource& resource : resources) {
    if (&resource == room || !resource.id) continue;
    const bool inside = resource.fileOffset >= room->fileOffset &&
                        resource.fileOffset + resource.size <= room->fileOffset + room->size;
    const bool edited = std::any_of(edits.begin(), edits.end(), [&](const PeResourceEdit& edit) {
      return edit.type == resource.type && edit.id == resource.id;
    });
    // An earlier rewrite gave every language of an identifier the same data, so the first
    // language's copy is enough and the others must not take up room again.
    const bool carried = std::any_of(all.begin(), all.end(), [&](const PeResourceEdit& edit) {
      return edit.type == resource.type && edit.id == resource.id;
    });
    if (!inside || edited || carried) continue;
    const auto data = std::span<const std::uint8_t>(file).subspan(resource.fileOffset, resource.size);
    // The bytes are copied out because the room they lie in is about to be overwritten.
    all.push_back(PeResourceEdit{resource.type, *resource.id, std::vector<std::uint8_t>(data.begin(), data.end())});
  }
  for (const PeResourceEdit& edit : all) {
    const std::uint32_t offset = static_cast<std::uint32_t>(content.size());
    bool found = false;
    for (const PeResource& resource : resources) {
      if (resource.type != edit.type || resource.id != edit.id) continue;
      found = true;
      // There is no early exit: each language has its own data entry, and all of them are pointed
      // at the one copy. The room's own entry is never among them, as its name is a text.
      placed.push_back(Placed{resource.dataEntry, offset, static_cast<std::uint32_t>(edit.data.size())});
    }
    if (!found) {
      throw platform::Exception("the executable has no resource of type " + std::to_string(edit.type) + " named " +
                                std::to_string(edit.id) + " to rewrite");
    }
    content.insert(content.end(), edit.data.begin(), edit.data.end());
    // Thirteen bytes of data grow to (13 + 7) / 8 * 8 = 16, so the next resource starts at offset
    // 16, while the recorded size stays 13. The padding counts towards the room's limit.
    content.resize((content.size() + 7) / 8 * 8, 0);
  }
  if (content.size() > room->size) {
    throw platform::Exception("the executable's new resources take " + std::to_string(content.size()) +
                              " bytes; its room holds " + std::to_string(room->size));
  }
  // `room` points into the list made earlier, not into `file`, so its position and size stay valid
  // while these bytes change.
  std::copy(content.begin(), content.end(), file.begin() + static_cast<std::ptrdiff_t>(room->fileOffset));
  std::fill(file.begin() + static_cast<std::ptrdiff_t>(room->fileOffset + content.size()),
            file.begin() + static_cast<std::ptrdiff_t>(room->fileOffset + room->size), std::uint8_t{0});
  for (const Placed& p : placed) {
    Put32(file, p.dataEntry, room->rva + p.offset);
    Put32(file, p.dataEntry + 4, p.size);
  }
}

}  // namespace packsmith
