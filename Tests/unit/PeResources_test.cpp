// The resource section of a Windows executable, read and rewritten in place:
// on a small PE image built here, with a resource tree as the resource compiler
// lays it out (type, name, language, data entry).
#include <gtest/gtest.h>

#include <variant>

#include "Framework/Exception.h"
#include "Tools/common/PeResources.h"

namespace {

using packsmith::PeResourceEdit;

// The alternative held by name decides which kind of directory entry PeImage writes: a number or a
// text. The type is a number in either case.
struct Item {
  std::uint16_t type;
  std::variant<std::uint16_t, std::u16string> name;
  std::vector<std::uint8_t> data;
};

// Writes the lowest bytes first and grows the buffer with zeros when needed, so fields can be set
// in any order and those left out read as zero. For example, 0x8664 in two bytes becomes 64 86.
void Put(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t value, int bytes) {
  if (b.size() < at + bytes) b.resize(at + bytes);
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The section's address in memory and its place in the file differ on purpose: address 0x1010 is
// found at file offset 0x210. A reader that mixes up the two fails on these images.
constexpr std::uint32_t kSectionRva = 0x1000, kSectionFile = 0x200;

// A PE32+ image with one section, .rsrc, holding `items` (one language each).
std::vector<std::uint8_t> PeImage(const std::vector<Item>& items) {
  // The section: root directory, per item a name directory, a language directory
  // and a data entry, then the text names, then the data.
  std::vector<std::uint8_t> s;
  // A directory is a 16-byte header and one 8-byte entry, 24 bytes; the name and language
  // directories and the 16-byte data entry make 64 bytes per item.
  const std::size_t root = 0, per_item = 24 + 24 + 16;
  // The names follow the root and the per-item blocks. With two items that is 16 + 16 + 128 = 160.
  std::size_t names_at = 16 + items.size() * 8 + items.size() * per_item;
  std::size_t data_at = names_at;
  for (const Item& item : items) {
    // A text name is a two-byte length and two bytes per UTF-16 unit. RESOURCEROOM takes 2 + 24 =
    // 26, so with two items the names end at 186 and the data begins at 192 after rounding up to
    // 8.
    if (const auto* text = std::get_if<std::u16string>(&item.name)) data_at += 2 + text->size() * 2;
  }
  data_at = (data_at + 7) / 8 * 8;
  Put(s, root + 14, items.size(), 2);  // id entries only (types)
  std::size_t names = names_at, data = data_at;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const std::size_t name_dir = 16 + items.size() * 8 + i * per_item, lang_dir = name_dir + 24,
                      entry = lang_dir + 24;
    Put(s, root + 16 + i * 8, item.type, 4);
    // The top bit says that the entry leads to another directory; the remaining bits are its
    // offset from the start of the section.
    Put(s, root + 16 + i * 8 + 4, 0x80000000u | name_dir, 4);
    if (const auto* id = std::get_if<std::uint16_t>(&item.name)) {
      Put(s, name_dir + 14, 1, 2);
      Put(s, name_dir + 16, *id, 4);
    } else {
      const auto& text = std::get<std::u16string>(item.name);
      // Text entries are counted at offset 12 and number entries at 14. The name field then has
      // its top bit set and points to the string instead of holding an id.
      Put(s, name_dir + 12, 1, 2);
      Put(s, name_dir + 16, 0x80000000u | names, 4);
      Put(s, names, text.size(), 2);
      for (std::size_t c = 0; c < text.size(); ++c) Put(s, names + 2 + c * 2, text[c], 2);
      names += 2 + text.size() * 2;
    }
    Put(s, name_dir + 20, 0x80000000u | lang_dir, 4);
    Put(s, lang_dir + 14, 1, 2);
    Put(s, lang_dir + 16, 1033, 4);
    // Without the top bit the offset leads to a data entry, which ends the descent.
    Put(s, lang_dir + 20, entry, 4);
    // The data entry holds an address in the image, unlike the offsets in the directories, hence
    // the added kSectionRva.
    Put(s, entry, kSectionRva + data, 4);
    Put(s, entry + 4, item.data.size(), 4);
    // The copy below does not grow the vector, so the space has to exist first.
    s.resize(std::max(s.size(), data + item.data.size()));
    std::copy(item.data.begin(), item.data.end(), s.begin() + static_cast<std::ptrdiff_t>(data));
    data = (data + item.data.size() + 7) / 8 * 8;
  }
  // Pads to whole 512-byte blocks. The slack lies after the data and belongs to no resource.
  s.resize((s.size() + 511) / 512 * 512);

  std::vector<std::uint8_t> file(kSectionFile, 0);
  file[0] = 'M', file[1] = 'Z';
  Put(file, 0x3C, 0x40, 4);
  file[0x40] = 'P', file[0x41] = 'E';
  Put(file, 0x44, 0x8664, 2);       // machine
  Put(file, 0x46, 1, 2);            // sections
  Put(file, 0x54, 240, 2);          // optional header size
  // The PE signature at 0x40 takes 4 bytes and the file header 20, which gives 0x58.
  const std::size_t optional = 0x58;
  Put(file, optional, 0x20B, 2);    // PE32+
  Put(file, optional + 108, 16, 4); // data directories
  // The resource table is directory number 2, at 8 bytes per directory.
  Put(file, optional + 112 + 2 * 8, kSectionRva, 4);
  Put(file, optional + 112 + 2 * 8 + 4, s.size(), 4);
  // 0x58 + 240 = 0x148. The 40-byte section header ends at 0x170, before the section's data at
  // 0x200.
  const std::size_t section = optional + 240;
  std::copy_n(".rsrc", 5, file.begin() + static_cast<std::ptrdiff_t>(section));
  Put(file, section + 8, s.size(), 4);
  Put(file, section + 12, kSectionRva, 4);
  Put(file, section + 16, s.size(), 4);
  Put(file, section + 20, kSectionFile, 4);
  file.insert(file.end(), s.begin(), s.end());
  return file;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The marker keeps a missing resource apart from one that is present but empty.
std::string Resource(const std::vector<std::uint8_t>& file, std::uint16_t type, std::uint16_t id) {
  const auto data = packsmith::FindPeResource(file, type, id);
  return data ? std::string(data->begin(), data->end()) : "<none>";
}

// The room is an ordinary RCDATA resource found by its name. Its 64 bytes are the space that the
// rewrites below must fit into.
const Item kRoom{packsmith::kPeRcDataType, u"RESOURCEROOM", std::vector<std::uint8_t>(64, 0)};

TEST(PeResources, ListsTheTreeAndFindsResourcesByTypeAndId) {
  const auto file = PeImage({{packsmith::kPeIconType, std::uint16_t{1}, Bytes("icon")},
                             {packsmith::kPeVersionType, std::uint16_t{1}, Bytes("version")}, kRoom});
  const auto resources = packsmith::ListPeResources(file);
  ASSERT_EQ(resources.size(), 3u);
  // Resources come back in the order of the tree. One named by text has a name and no id.
  EXPECT_EQ(resources[2].name, u"RESOURCEROOM");
  EXPECT_FALSE(resources[2].id.has_value());
  EXPECT_EQ(resources[1].language, 1033);
  EXPECT_EQ(Resource(file, packsmith::kPeVersionType, 1), "version");
  EXPECT_EQ(Resource(file, packsmith::kPeIconType, 1), "icon");
  EXPECT_EQ(Resource(file, packsmith::kPeIconType, 2), "<none>");
  EXPECT_TRUE(packsmith::HasResourceRoom(file));
  // A file that is no PE image has no resources to list.
  EXPECT_TRUE(packsmith::ListPeResources(Bytes("\x7f" "ELF and more bytes than a header needs........."
                                               "..........................")).empty());
}

// Rewrites go into the room; a later rewrite of another resource keeps what an
// earlier one put there, and the file keeps its size.
TEST(PeResources, RewritesInPlaceAndKeepsEarlierRewrites) {
  auto file = PeImage({{packsmith::kPeIconType, std::uint16_t{1}, Bytes("icon")},
                       {packsmith::kPeVersionType, std::uint16_t{1}, Bytes("version")}, kRoom});
  const std::size_t size = file.size();
  // These 29 bytes cannot replace the 7 of "version" where they stand, so they need the room.
  // Rounded up to 8 they take 32, and the 17 bytes of the icon below take 24: 56 of 64 when both
  // are in.
  packsmith::RewritePeResources(file, {{packsmith::kPeVersionType, 1, Bytes("a longer version of the names")}});
  EXPECT_EQ(Resource(file, packsmith::kPeVersionType, 1), "a longer version of the names");
  EXPECT_EQ(Resource(file, packsmith::kPeIconType, 1), "icon");
  packsmith::RewritePeResources(file, {{packsmith::kPeIconType, 1, Bytes("the studio's icon")}});
  EXPECT_EQ(Resource(file, packsmith::kPeIconType, 1), "the studio's icon");
  EXPECT_EQ(Resource(file, packsmith::kPeVersionType, 1), "a longer version of the names");
  // Shrinking one resource must not disturb the other one already in the room.
  packsmith::RewritePeResources(file, {{packsmith::kPeVersionType, 1, Bytes("short")}});
  EXPECT_EQ(Resource(file, packsmith::kPeVersionType, 1), "short");
  EXPECT_EQ(Resource(file, packsmith::kPeIconType, 1), "the studio's icon");
  EXPECT_EQ(file.size(), size);
}

TEST(PeResources, RefusalsLeaveTheFileAsItWas) {
  const auto with_room = PeImage({{packsmith::kPeVersionType, std::uint16_t{1}, Bytes("version")}, kRoom});
  const auto without_room = PeImage({{packsmith::kPeVersionType, std::uint16_t{1}, Bytes("version")}});
  // Sizes are counted in multiples of 8: the 65 bytes of the second case are reported as 72. The
  // messages are compared in full, so a change of wording has to be made here too.
  const struct {
    const char* what;
    std::vector<std::uint8_t> file;
    std::vector<PeResourceEdit> edits;
    std::string message;
  } cases[] = {
      {"no room", without_room, {{packsmith::kPeVersionType, 1, Bytes("v")}},
       "the executable has no room for its own resources (RCDATA RESOURCEROOM); it was built without it"},
      {"more than the room holds", with_room, {{packsmith::kPeVersionType, 1, std::vector<std::uint8_t>(65, 1)}},
       "the executable's new resources take 72 bytes; its room holds 64"},
      {"a resource the file lacks", with_room, {{packsmith::kPeIconType, 1, Bytes("icon")}},
       "the executable has no resource of type 3 named 1 to rewrite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy is edited and then compared with the original, which shows that a refusal comes
    // before the first byte is written.
    auto file = c.file;
    try {
      packsmith::RewritePeResources(file, c.edits);
      ADD_FAILURE() << "not refused";
    } catch (const platform::Exception& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_TRUE(file == c.file);
  }
  EXPECT_FALSE(packsmith::HasResourceRoom(without_room));
}

TEST(PeResources, ADamagedTreeIsNamedNotFollowed) {
  // The field overwritten below lies 16 + 16 + 48 = 80 bytes into the section, at file offset
  // 0x250.
  auto file = PeImage({{packsmith::kPeVersionType, std::uint16_t{1}, Bytes("version")}, kRoom});
  // The version's data entry (after the root, a name and a language directory)
  // points far past the section.
  Put(file, kSectionFile + 16 + 2 * 8 + 48, 0x7FFF0000, 4);
  EXPECT_THROW(packsmith::ListPeResources(file), platform::Exception);
  // A subdirectory offset outside the section.
  file = PeImage({{packsmith::kPeVersionType, std::uint16_t{1}, Bytes("version")}});
  // Overwrites the second half of the root's first entry. The top bit stays set, so it still
  // claims to be a directory, but its offset is far beyond the 512-byte section. The image was
  // built anew above, so this is its one defect.
  Put(file, kSectionFile + 16 + 4, 0x80000000u | 0x7FFFFF, 4);
  EXPECT_THROW(packsmith::ListPeResources(file), platform::Exception);
}

}  // namespace
