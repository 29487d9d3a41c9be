// Reading files.xml: the grammar the reader accepts, the entries it drops, and the
// boxes and exceptions for lists it refuses.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Framework/Exception.h"
#include "Framework/MessageBox.h"
#include "Tests/support/ListReading.h"
#include "Engine/List/FileListReader.h"

namespace {

using platform::MessageBoxRecorder;
using platform::MessageIcon;

// Both halves hold the same digits in opposite order, so a digest read from the wrong end or with
// its halves swapped does not match the bytes below.
constexpr const char* kHash = "0123456789abcdeffedcba9876543210";
// kHash as bytes, two digits each with the high one first: "01" gives 0x01, "23" gives 0x23.
constexpr std::array<std::uint8_t, 16> kDigestBytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                                       0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// Copies the characters, so the result does not depend on the text it came from.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// One ordinary entry element with the usual attributes and `extra` ones.
std::string Entry(std::string_view path, std::string_view extra = "", std::string_view element = "normal") {
  // The size is fixed at 10 and the hash is well formed, so tests of those two attributes write
  // their elements out themselves. The space after the hash separates `extra`, which needs none of
  // its own.
  return "<" + std::string(element) + " path=\"" + std::string(path) + "\" size=\"10\" hash=\"" + kHash + "\" " +
         std::string(extra) + "/>";
}

// Adds no white space between the children, as any other text there would be read as an entry.
std::string List(std::string_view children) { return "<files>" + std::string(children) + "</files>"; }

// What one call of ParseFileList left behind: its answer, the caller's set and launcher entry, and
// the boxes it showed. An exception is not held here but passes through Parse; ParseError is the
// helper for lists that raise one.
struct Parsed {
  bool accepted = false;
  FileSet entries;
  File launcher;
  std::vector<platform::MessageBoxRequest> boxes;

  // The paths come in the set's order, which ignores letter case: "one.pak" stands before
  // "ZERO.pak", although 'Z' sorts before 'o' by byte value.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const File& entry : entries) paths.push_back(entry.path);
    return paths;
  }
  // The one entry of the set (a default File, after a failure, when there is none).
  const File& Only() const {
    // Static, so that the returned reference stays valid. The other result refers into `entries`,
    // so on a temporary Parsed it may only be used within the same expression.
    static const File none;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? none : *entries.begin();
  }
};

// Parses `list` into a set and launcher entry that already hold something, so that
// a reader that forgets to reset them is caught.
Parsed Parse(const std::vector<std::uint8_t>& list) {
  // Must exist before the list is read, so that the boxes land in it and can be compared.
  MessageBoxRecorder recorder;
  Parsed parsed;
  parsed.entries.insert(File(false, false, "stale.pak", kHash, 1, 0));
  parsed.launcher = File(true, true, "stale.exe", kHash, 2, 3);
  parsed.accepted = ParseFileList(list, parsed.entries, parsed.launcher);
  // Copied out now, since the recorder ends with this function.
  parsed.boxes = recorder.Boxes();
  return parsed;
}
Parsed Parse(std::string_view list) { return Parse(Bytes(list)); }

// Gives the message of the exception a list raises. When there is none, the text returned matches
// no expected message, so the comparison fails and shows why.
std::string ParseError(std::string_view list) {
  MessageBoxRecorder recorder;
  FileSet entries;
  File launcher;
  try {
    ParseFileList(Bytes(list), entries, launcher);
  } catch (const platform::Exception& e) {
    // The entries and the launcher read so far are discarded; only the message is compared.
    return e.Message();
  }
  return "(no exception)";
}

// Used for a launcher entry that was not given or not accepted. As Parse starts from "stale.exe",
// a default entry proves that the reader reset it. The optional sha256 and object are not
// compared.
void ExpectDefault(const File& entry) {
  EXPECT_FALSE(entry.critical);
  EXPECT_FALSE(entry.once);
  EXPECT_EQ(entry.path, "");
  EXPECT_EQ(entry.hash, (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(entry.size, 0u);
  EXPECT_EQ(entry.timestamp, 0u);
}

TEST(FileList, ReadsTheLauncherAndEveryEntryField) {
  // The launcher's hash is in capitals and the entries' in small letters, and both must give the
  // same bytes. The size of b.pak is the largest 64-bit value, which a signed or floating-point
  // conversion would spoil.
  const Parsed parsed = Parse(
      "<files>"
      "<self path=\"launcher\" size=\"123\" hash=\"0123456789ABCDEFFEDCBA9876543210\"/>"
      "<normal path=\"data\\b.pak\" size=\"18446744073709551615\" hash=\"0123456789abcdeffedcba9876543210\""
      " timestamp=\"40E0000000000000\"/>"
      "<critical path=\"game.exe\" size=\"20\" hash=\"0123456789abcdeffedcba9876543210\" once=\"once\"/>"
      "</files>");
  // ASSERT, because the lines below dereference the set's iterators.
  ASSERT_TRUE(parsed.accepted);
  EXPECT_TRUE(parsed.boxes.empty());

  EXPECT_EQ(parsed.launcher.path, "launcher");
  EXPECT_EQ(parsed.launcher.hash, kDigestBytes);
  EXPECT_EQ(parsed.launcher.size, 123u);
  EXPECT_FALSE(parsed.launcher.critical);

  ASSERT_EQ(parsed.Paths(), (std::vector<std::string>{"data\\b.pak", "game.exe"}));
  // The set is ordered by path, so "data\b.pak" comes before "game.exe".
  const File& pak = *parsed.entries.begin();
  EXPECT_FALSE(pak.critical);
  EXPECT_FALSE(pak.once);
  EXPECT_EQ(pak.hash, kDigestBytes);
  EXPECT_EQ(pak.size, std::numeric_limits<std::uint64_t>::max());
  // The pattern 40E0000000000000 has the exponent 0x40E, that is 1038 - 1023 = 15, and no fraction
  // bits: 2 to the power of 15 is 32768.
  EXPECT_EQ(pak.TimestampValue(), 32768.0);
  const File& game = *std::next(parsed.entries.begin());
  EXPECT_TRUE(game.critical);
  EXPECT_TRUE(game.once);
  EXPECT_EQ(game.size, 20u);
  EXPECT_EQ(game.timestamp, 0u);
}

// A document that is not a list of files, or a list that names no file of the
// game, is no release: read as one, it would have the run remove every installed
// file. Both readers refuse it before any entry is read (an error page's children
// are never taken for entries), and the caller's set and launcher entry stay.
TEST(FileList, AListThatNamesNoFileIsNoRelease) {
  const std::string no_file = "The list names no file of the game: it is not a release. Nothing was changed.";
  // Builds the expected text from the root element's name as the box shows it, so the case of a
  // long name passes the cut form.
  const auto not_files = [](std::string_view root) {
    return "The server's answer is not a list of files: its document element is <" + std::string(root) +
           ">, not <files>. Nothing was changed.";
  };
  // The cases cover both refusals. One goes by the document element alone: even a valid entry
  // under <Error> or <Files> does not save the list. The other applies to a <files> that leaves no
  // ordinary entry after reading; a launcher entry alone is not enough, nor are entries dropped
  // for their path or size. A root name of 100 letters is shown as its first 64 and "...".
  const struct {
    const char* name;
    std::string list;
    std::string text;
  } cases[] = {
      {"an error page without children", "<Error/>", not_files("Error")},
      {"an error page with children", "<Error><Code>AccessDenied</Code><Message path=\"x\"/></Error>",
       not_files("Error")},
      {"an error page shaped like a list", "<Error>" + Entry("a.pak") + "</Error>", not_files("Error")},
      {"a document element in other letter case", "<Files>" + Entry("a.pak") + "</Files>", not_files("Files")},
      {"an html page", "<html><body><p>Gateway</p></body></html>", not_files("html")},
      {"a long name is cut", "<" + std::string(100, 'n') + "/>", not_files(std::string(64, 'n') + "...")},
      {"an empty list", "<files/>", no_file},
      {"a list of whitespace", "<files>\n  \n</files>", no_file},
      {"only the launcher", List(Entry("launcher", "", "self")), no_file},
      {"only entries the launcher never installs",
       List(Entry("..\\outside.dll") + "<normal path=\"zero.pak\" size=\"0\" hash=\"" + kHash + "\"/>"), no_file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The two readers must agree on each refusal, so a list is never accepted by one and refused
    // by the other.
    for (const ListReader reader : {ListReader::ScanWhenPlain, ListReader::TreeOnly}) {
      const ListOutcome outcome = ReadWith(Bytes(c.list), reader);
      EXPECT_FALSE(outcome.accepted);
      EXPECT_EQ(outcome.exception, "");
      // A recorded box is given here as its caption, a colon and its text. Comparing the whole
      // vector also shows that there was exactly one.
      EXPECT_EQ(outcome.boxes, (std::vector<std::string>{"Error in XML file!: " + c.text}));
      // What the caller held stays.
      EXPECT_EQ(outcome.entries.size(), 1u);
      EXPECT_NE(outcome.launcher.find("stale.exe"), std::string::npos) << outcome.launcher;
    }
  }
}

// In the second place "self" is just another element name: the entry joins the set as an ordinary
// one that is not critical, and the launcher entry is reset to its default.
TEST(FileList, SelfCountsOnlyAsTheFirstChild) {
  const Parsed second = Parse(List(Entry("a.pak") + Entry("launcher", "", "self")));
  ExpectDefault(second.launcher);
  ASSERT_EQ(second.Paths(), (std::vector<std::string>{"a.pak", "launcher"}));
  // The last in the set's order is "launcher", the entry that came from the <self> element.
  EXPECT_FALSE(second.entries.rbegin()->critical);

  // A name that differs in case is an ordinary entry too.
  const Parsed capital = Parse(List(Entry("launcher", "", "Self")));
  ExpectDefault(capital.launcher);
  EXPECT_EQ(capital.Only().path, "launcher");
}

// A missing size reads as all bits set, 18446744073709551615, so the launcher entry is kept. For
// an ordinary entry a missing size counts as zero and drops it.
TEST(FileList, LauncherEntryWithoutSizeHasAllBitsSet) {
  const Parsed parsed =
      Parse(List(std::string("<self path=\"launcher\" hash=\"") + kHash + "\"/>" + Entry("a.pak")));
  ASSERT_TRUE(parsed.accepted);
  EXPECT_EQ(parsed.launcher.size, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parsed.Paths(), std::vector<std::string>{"a.pak"});
}

// The launcher's rule is stricter than the one for ordinary entries, where digits after the 32nd
// are ignored: here 32 + 8 = 40 digits are refused. A missing hash is treated as an empty one, so
// nothing follows the colon in the message.
TEST(FileList, LauncherEntryNeedsExactly32DigitHash) {
  const std::string hash40 = std::string(kHash) + "01234567";
  EXPECT_EQ(ParseError(List("<self path=\"launcher\" hash=\"" + hash40 + "\"/>")), "Invalid hash: " + hash40);
  EXPECT_EQ(ParseError(List("<self path=\"launcher\"/>")), "Invalid hash: ");
}

// The three timestamps tell the entries apart. A value of 1 shows that the first was kept whole,
// and not merely its spelling with a later entry's fields.
TEST(FileList, RepeatedPathKeepsTheFirstEntryInAnyCase) {
  const Parsed parsed = Parse(List(Entry("Data\\A.pak", "timestamp=\"1\"") + Entry("data\\a.pak", "timestamp=\"2\"") +
                                   Entry("DATA\\A.PAK", "timestamp=\"3\"")));
  EXPECT_EQ(parsed.Only().path, "Data\\A.pak");
  EXPECT_EQ(parsed.Only().timestamp, 1u);
}

// A path is refused for a drive, a leading separator of either kind, or a ".." that is a whole
// folder name. "a/../b" goes too, although it would end up inside, while "..x" and "x.." are
// ordinary names.
TEST(FileList, EntriesOutsideTheInstallationAreDropped) {
  struct Case {
    const char* path;
    bool kept;
  };
  const Case cases[] = {
      {"..\\outside.dll", false}, {"C:\\x.dll", false},      {"\\x.dll", false},
      {"/x.dll", false},          {"a/../b", false},          {"a\\..\\b", false},
      {"data\\..x\\a.pak", true}, {"data\\x..\\a.pak", true}, {"data\\a.pak", true},
  };
  for (const Case& c : cases) {
    // The second entry keeps the list valid when the first is dropped; alone, a dropped entry
    // would have the list refused as naming no file.
    const Parsed parsed = Parse(List(Entry(c.path) + Entry("inside.pak")));
    ASSERT_TRUE(parsed.accepted) << c.path;
    // The kept paths all begin with "data" and so stand before "inside.pak" in the set's order.
    const std::vector<std::string> expected =
        c.kept ? std::vector<std::string>{c.path, "inside.pak"} : std::vector<std::string>{"inside.pak"};
    EXPECT_EQ(parsed.Paths(), expected) << c.path;

    // The same path on the launcher entry leaves it default: no self-update.
    const Parsed self = Parse(List(Entry(c.path, "", "self") + Entry("inside.pak")));
    // An unusable launcher path is no reason to refuse the list: the entry is just left empty,
    // with no path and size 0.
    EXPECT_EQ(self.launcher.path, c.kept ? c.path : "") << c.path;
    EXPECT_EQ(self.launcher.size, c.kept ? 10u : 0u) << c.path;
  }
}

// A size that is missing or is not a number counts as zero, just like a written "0". The entries'
// hashes are valid, so the size alone decides.
TEST(FileList, EntriesOfSizeZeroAreDropped) {
  const std::string hash = std::string("hash=\"") + kHash + "\"";
  const Parsed parsed = Parse(List("<normal path=\"zero.pak\" size=\"0\" " + hash + "/>" +
                                   "<normal path=\"nosize.pak\" " + hash + "/>" +
                                   "<normal path=\"letters.pak\" size=\"many\" " + hash + "/>" +
                                   "<normal path=\"one.pak\" size=\"1\" " + hash + "/>" +
                                   "<normal path=\"ZERO.pak\" size=\"5\" " + hash + "/>"));
  ASSERT_TRUE(parsed.accepted);
  // A dropped entry holds no key: a later entry of the same path is read.
  EXPECT_EQ(parsed.Paths(), (std::vector<std::string>{"one.pak", "ZERO.pak"}));
}

// Only the first 32 characters must be digits. A hash that is one digit short, or has a 'g' in the
// 31st place, refuses the whole list with an exception, and the message quotes the complete
// attribute, including the part that was never needed.
TEST(FileList, OrdinaryEntryHashRules) {
  struct Case {
    std::string hash;
    std::string error;  // empty: accepted with kDigestBytes
  };
  const Case cases[] = {
      {"0123456789ABCDEFFEDCBA9876543210", ""},
      {"0123456789abcdeffedcba9876543210ffffffff", ""},  // 40 digits: the first 32 count
      {"0123456789abcdeffedcba9876543210zz", ""},        // what follows the 32nd is ignored
      {"0123456789abcdeffedcba987654321", "Invalid hash: 0123456789abcdeffedcba987654321"},
      {"0123456789abcdeffedcba98765432g0ff", "Invalid hash: 0123456789abcdeffedcba98765432g0ff"},
      {"", "Invalid hash: "},
  };
  for (const Case& c : cases) {
    const std::string list = List("<normal path=\"a.pak\" size=\"1\" hash=\"" + c.hash + "\"/>");
    // An empty error text selects the accepted branch, where an exception would pass through Parse
    // and fail the test.
    if (c.error.empty()) {
      const Parsed parsed = Parse(list);
      EXPECT_EQ(parsed.Only().hash, kDigestBytes) << c.hash;
    } else {
      EXPECT_EQ(ParseError(list), c.error) << c.hash;
    }
  }
}

// Text or a CDATA section between entries is taken as an entry that has no hash, so it raises the
// same exception as one without the attribute. White space and comments are skipped.
TEST(FileList, EntriesWithoutHashAndTextBetweenEntriesAreRefused) {
  EXPECT_EQ(ParseError(List("<normal path=\"a.pak\" size=\"1\"/>")), "Invalid hash: ");
  EXPECT_EQ(ParseError(List(Entry("a.pak") + "stray text" + Entry("b.pak"))), "Invalid hash: ");
  EXPECT_EQ(ParseError(List(Entry("a.pak") + "<![CDATA[x]]>")), "Invalid hash: ");
}

// Only the exact element name "critical" sets that flag, and any other name makes an ordinary
// entry. For "once" the presence of the attribute counts and not its value, so once="0" sets it as
// well; "Once" is a different attribute and does nothing.
TEST(FileList, FlagsFollowExactNames) {
  struct Case {
    std::string element{};
    std::string extra{};
    bool critical{};
    bool once{};
  };
  const Case cases[] = {
      {"normal", "", false, false},
      {"critical", "", true, false},
      {"Critical", "", false, false},
      {"CRITICAL", "", false, false},
      {"anything", "", false, false},
      {"normal", "once=\"once\"", false, true},
      {"normal", "once=\"\"", false, true},
      {"normal", "once=\"0\"", false, true},
      {"normal", "Once=\"once\"", false, false},
      {"critical", "once=\"\"", true, true},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(List(Entry("a.pak", c.extra, c.element)));
    EXPECT_EQ(parsed.Only().critical, c.critical) << c.element << " " << c.extra;
    EXPECT_EQ(parsed.Only().once, c.once) << c.element << " " << c.extra;
  }
}

// The digits are put behind "0x" and converted as one integer, whose bits are then the double's.
// This is why the messages show the prefix twice for "0x40", and why an empty attribute is
// reported as '0x'. An attribute that is absent is no error and gives 0.
TEST(FileList, TimestampIsTheHexPatternOfADouble) {
  struct Case {
    std::string attribute;
    // The expected bits. 0 stands for no timestamp, both for an absent attribute and for a number
    // outside the range.
    std::uint64_t pattern;
    std::string error;
  };
  // A number that can be read but is no usable time becomes 0 without a word; one that cannot be
  // read refuses the list. BFF0000000000000 is -1.0 and becomes 0, while the pattern 1, the
  // smallest positive double, is kept. Seventeen digits with a leading 1 are 2 to the power of 64,
  // one more than 64 bits hold, so that is an error; leading zeros may go past sixteen digits.
  const Case cases[] = {
      {"timestamp=\"40E0000000000000\"", 0x40E0000000000000, ""},
      {"timestamp=\"40e0000000000000\"", 0x40E0000000000000, ""},
      {"", 0, ""},
      {"Timestamp=\"40E0000000000000\"", 0, ""},  // attribute names are case-sensitive
      {"timestamp=\"1\"", 1, ""},
      // A pattern that is no date's time (negative, past the end of 9999-12-31 in
      // seconds since 1970, NaN or infinite) reads as no timestamp.
      {"timestamp=\"FFFFFFFFFFFFFFFF\"", 0, ""},
      {"timestamp=\"7FE0000000000000\"", 0, ""},
      {"timestamp=\"7FF0000000000000\"", 0, ""},
      {"timestamp=\"BFF0000000000000\"", 0, ""},
      {"timestamp=\"8000000000000000\"", 0x8000000000000000, ""},  // -0.0 is day 0
      {"timestamp=\"41469240E0000000\"", 0x41469240E0000000, ""},  // 9999-12-31 18:00 in days
      {"timestamp=\"41DA50C160000000\"", 0x41DA50C160000000, ""},  // 2025 in seconds since 1970
      {"timestamp=\"424D7FFA20BF8000\"", 0x424D7FFA20BF8000, ""},  // 9999-12-31 23:59:59 in seconds
      {"timestamp=\"424D7FFA20C00000\"", 0, ""},                  // 10000-01-01 in seconds
      {"timestamp=\"000040E0000000000000\"", 0x40E0000000000000, ""},  // leading zeros add nothing
      {"timestamp=\"\"", 0, "'0x' is not a valid integer value"},
      {"timestamp=\"10000000000000000\"", 0, "'0x10000000000000000' is not a valid integer value"},
      {"timestamp=\"40E0g\"", 0, "'0x40E0g' is not a valid integer value"},
      {"timestamp=\"0x40\"", 0, "'0x0x40' is not a valid integer value"},
      {"timestamp=\" 40\"", 0, "'0x 40' is not a valid integer value"},
      {"timestamp=\"-1\"", 0, "'0x-1' is not a valid integer value"},
  };
  // As with the hashes, an empty error text means that the list must be accepted.
  for (const Case& c : cases) {
    const std::string list = List(Entry("a.pak", c.attribute));
    if (c.error.empty()) {
      EXPECT_EQ(Parse(list).Only().timestamp, c.pattern) << c.attribute;
    } else {
      EXPECT_EQ(ParseError(list), c.error) << c.attribute;
    }
  }
  // The same pattern seen as a number, through the accessor that turns the bits into a double.
  EXPECT_EQ(Parse(List(Entry("a.pak", "timestamp=\"40E0000000000000\""))).Only().TimestampValue(), 32768.0);
}

// Both lists hold the same three elements. The second adds a declaration, comments before and
// between them, and each of the three kinds of line end, none of which may become an entry or move
// <self> from its place as the first child.
TEST(FileList, DeclarationCommentsAndLineEndsReadTheSame) {
  const std::string plain = "<files>" + Entry("launcher", "", "self") + Entry("a.pak", "timestamp=\"5\"") +
                            Entry("b.pak", "once=\"\"", "critical") + "</files>";
  const std::string decorated = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- made by publish -->\r\n"
                                "<files>\r\n  " + Entry("launcher", "", "self") + "\r\n  <!-- data -->\r\n  " +
                                Entry("a.pak", "timestamp=\"5\"") + "\r  " +
                                Entry("b.pak", "once=\"\"", "critical") + "\n</files>\r\n";
  const Parsed a = Parse(plain);
  const Parsed b = Parse(decorated);
  ASSERT_TRUE(b.accepted);
  EXPECT_EQ(a.launcher.path, b.launcher.path);
  EXPECT_EQ(a.launcher.hash, b.launcher.hash);
  EXPECT_EQ(a.Paths(), b.Paths());
  // Both ends are tested because a difference in the paths above does not stop the test, and the
  // sets may then differ in length.
  for (auto x = a.entries.begin(), y = b.entries.begin(); x != a.entries.end() && y != b.entries.end(); ++x, ++y) {
    EXPECT_EQ(x->critical, y->critical);
    EXPECT_EQ(x->once, y->once);
    EXPECT_EQ(x->timestamp, y->timestamp);
  }
}

// XML first makes one line feed of any line end and then turns it into a space inside an
// attribute. "\r\n" therefore gives one space and not two.
TEST(FileList, LineEndsInsideValuesBecomeOneSpace) {
  for (const char* line_end : {"\r\n", "\n", "\r"}) {
    const Parsed parsed = Parse(List(Entry(std::string("a") + line_end + "b.pak")));
    EXPECT_EQ(parsed.Only().path, "a b.pak");
  }
}

// Paths are held as UTF-8 however they were written: the reference &#196; becomes the two bytes C3
// 84. A byte that is not valid UTF-8 is replaced by U+FFFD, which is EF BF BD, and the entry stays
// in the list.
TEST(FileList, PathsAreDecodedFromUtf8) {
  EXPECT_EQ(Parse(List(Entry("\xC3\x84"))).Only().path, "\xC3\x84");  // Ä
  EXPECT_EQ(Parse(List(Entry("&#196;&amp;.pak"))).Only().path, "\xC3\x84&.pak");
  EXPECT_EQ(Parse(List(Entry("a\xFF.pak"))).Only().path, "a\xEF\xBF\xBD.pak");  // invalid byte: U+FFFD
}

// `text` (ASCII and Ä only) as UTF-16 with a byte-order mark.
std::vector<std::uint8_t> Utf16WithMark(std::string_view text, bool big_endian) {
  // The mark is U+FEFF in the chosen byte order: FE FF for big-endian, FF FE for little-endian.
  std::vector<std::uint8_t> bytes = big_endian ? std::vector<std::uint8_t>{0xFE, 0xFF}
                                               : std::vector<std::uint8_t>{0xFF, 0xFE};
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Through unsigned char, as a plain char may be signed and would then widen to a wrong unit.
    char16_t unit = static_cast<unsigned char>(text[i]);
    // The two UTF-8 bytes of Ä make one unit, 00C4, and the extra step skips the second byte. At
    // the last character substr returns a single byte, which cannot match, so nothing is read past
    // the end.
    if (text.substr(i, 2) == "\xC3\x84") unit = 0x00C4, ++i;
    const std::uint8_t low = unit & 0xFF;
    const std::uint8_t high = unit >> 8;
    if (big_endian) {
      bytes.insert(bytes.end(), {high, low});
    } else {
      bytes.insert(bytes.end(), {low, high});
    }
  }
  return bytes;
}

// The declaration names no encoding, so the byte-order mark alone tells the reader how to decode
// the list.
TEST(FileList, ByteOrderMarksSelectTheEncoding) {
  const std::string list = "<?xml version=\"1.0\"?>\r\n" + List("\r\n" + Entry("data\\\xC3\x84.pak") + "\r\n");
  std::vector<std::uint8_t> utf8_with_mark = {0xEF, 0xBB, 0xBF};
  utf8_with_mark.insert(utf8_with_mark.end(), list.begin(), list.end());
  for (const auto& bytes : {Utf16WithMark(list, false), Utf16WithMark(list, true), utf8_with_mark}) {
    const Parsed parsed = Parse(bytes);
    // A refused list prints the parser's own description; without a box there is nothing to index,
    // hence the test for an empty vector.
    ASSERT_TRUE(parsed.accepted) << (parsed.boxes.empty() ? "" : parsed.boxes[0].text);
    EXPECT_EQ(parsed.Only().path, "data\\\xC3\x84.pak");
    EXPECT_EQ(parsed.Only().hash, kDigestBytes);
  }
}

// Malformed XML shows one box and returns false, whereas an invalid hash or timestamp raises an
// exception. The caller's set and launcher entry are replaced only once the document has been
// parsed.
TEST(FileList, MalformedListsAreRefusedWithTheParsersDescription) {
  struct Case {
    std::vector<std::uint8_t> list;
    std::string text;
  };
  // No bytes at all, a byte-order mark alone and a comment alone are all documents without a root
  // element. In the last case the quote of the path is never closed, so the error is in the
  // attribute and not in the tags.
  const Case cases[] = {
      {{}, "No document element found"},
      {{0xEF, 0xBB, 0xBF}, "No document element found"},
      {Bytes("\r\n<!-- only a comment -->\r\n"), "No document element found"},
      {Bytes("<files>"), "Start-end tags mismatch"},
      {Bytes("<files></list>"), "Start-end tags mismatch"},
      {Bytes("<files><normal path=\"a></files>"), "Error parsing element attribute"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.list);
    EXPECT_FALSE(parsed.accepted) << c.text;
    ASSERT_EQ(parsed.boxes.size(), 1u) << c.text;
    EXPECT_EQ(parsed.boxes[0].text, c.text);
    EXPECT_EQ(parsed.boxes[0].caption, "Error in XML file!");
    EXPECT_EQ(parsed.boxes[0].icon, MessageIcon::Error);
    // A refused list leaves what the caller held.
    EXPECT_EQ(parsed.Only().path, "stale.pak");
    EXPECT_EQ(parsed.launcher.path, "stale.exe");
  }
}

// The element is searched for at any depth and ahead of the other checks. As the root it gives
// this text and not the one about a missing <files>, and the list whose b.pak has no hash shows
// the box instead of raising "Invalid hash".
TEST(FileList, TimestampElementAnywhereRefusesTheList) {
  const std::string lists[] = {
      "<timestamp/>",
      List("<timestamp/>"),
      List(Entry("launcher", "", "self") + Entry("a.pak") + "<normal path=\"b.pak\"><x><timestamp/></x></normal>"),
      List(Entry("a.pak") + "<normal><timestamp>40E0</timestamp></normal>"),
  };
  for (const std::string& list : lists) {
    // Parse does not catch exceptions, so reading the entries before this check would end the test
    // with an error.
    const Parsed parsed = Parse(list);
    EXPECT_FALSE(parsed.accepted) << list;
    ASSERT_EQ(parsed.boxes.size(), 1u) << list;
    EXPECT_EQ(parsed.boxes[0].text, "Invalid XML (contains <timestamp />)!");
    EXPECT_EQ(parsed.boxes[0].caption, "Error in XML file!");
    EXPECT_EQ(parsed.boxes[0].icon, MessageIcon::Error);
    EXPECT_EQ(parsed.Only().path, "stale.pak") << list;
    EXPECT_EQ(parsed.launcher.path, "stale.exe") << list;
  }
  // Only elements count: a timestamp attribute or text does not refuse the list.
  EXPECT_TRUE(Parse(List(Entry("timestamp", "timestamp=\"1\""))).accepted);
}

// Of 5000 characters the first 4095 are kept. The warning quotes the path in full, and neither
// this entry nor the one after it is lost.
TEST(FileList, OverlongPathIsCutWithAWarningAndReadingGoesOn) {
  const std::string long_path(5000, 'a');
  const Parsed parsed = Parse(List(Entry(long_path) + Entry("b.pak")));
  ASSERT_TRUE(parsed.accepted);
  // The shortened path still begins with 'a' and so stands before "b.pak" in the set.
  EXPECT_EQ(parsed.Paths(), (std::vector<std::string>{std::string(4095, 'a'), "b.pak"}));
  ASSERT_EQ(parsed.boxes.size(), 1u);
  EXPECT_EQ(parsed.boxes[0].text, "Too long: \"" + long_path + "\"");
  EXPECT_EQ(parsed.boxes[0].caption, "Warning");
  EXPECT_EQ(parsed.boxes[0].icon, MessageIcon::Warning);
}

}  // namespace

namespace {

// Unlike the hash, a malformed sha256 does not refuse the list: it reads as absent and the entry
// stays, with its MD5 alone.
TEST(FileList, Sha256IsReadFromEntriesAndTheLauncherOnlyWhenWellFormed) {
  // 32 digits in small letters, then the same 32 in capitals, so both cases of a digit are read
  // within one value.
  const std::string digits = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
  std::array<std::uint8_t, 32> bytes{};
  // Multiplying by 0x11 repeats a digit: 1 gives 0x11 and 15 gives 0xFF. The two halves are equal
  // because only the case of their letters differs.
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = bytes[i + 16] = static_cast<std::uint8_t>(0x11 * i);
  const struct {
    const char* name;
    std::string attribute;
    std::optional<std::array<std::uint8_t, 32>> read;
  } cases[] = {
      {"absent", "", std::nullopt},
      {"64 digits in either case", "sha256=\"" + digits + "\"", bytes},
      {"63 digits", "sha256=\"" + digits.substr(1) + "\"", std::nullopt},
      {"65 digits", "sha256=\"" + digits + "0\"", std::nullopt},
      {"a character that is no digit", "sha256=\"" + digits.substr(1) + "g\"", std::nullopt},
      {"empty", "sha256=\"\"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The launcher and an ordinary entry get the same attribute, so the two are held to the same
    // rule.
    const Parsed parsed = Parse(List(Entry("launcher", c.attribute, "self") + Entry("a.pak", c.attribute)));
    ASSERT_TRUE(parsed.accepted);
    EXPECT_EQ(parsed.launcher.sha256, c.read);
    EXPECT_EQ(parsed.Only().sha256, c.read);
  }
}

}  // namespace

namespace {

// An address is taken only if it consists of plain characters and nonempty folder names, none of
// them "." or "..". Then it cannot leave the base address it is appended to. An address that
// breaks a rule reads as empty instead of refusing the list, which sends the download back to the
// entry's path.
TEST(FileList, ObjectAddressIsReadOnlyWhenPlainAndRelative) {
  // Holds a digest of 64 digits, the usual form of such an address; the next case shows that the
  // form is not required.
  const std::string object = "objects/0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.bz2";
  const struct {
    const char* name;
    std::string attribute;
    std::string read;  // empty: the entry is fetched from its path
  } cases[] = {
      {"absent", "", ""},
      {"a content address", "object=\"" + object + "\"", object},
      {"any plain relative address", "object=\"v2/Data-1_x~y.bz2\"", "v2/Data-1_x~y.bz2"},
      {"empty", "object=\"\"", ""},
      {"a scheme", "object=\"http://elsewhere/x.bz2\"", ""},
      {"a scheme without slashes", "object=\"file:x.bz2\"", ""},
      {"an address from the host's root", "object=\"/objects/x.bz2\"", ""},
      {"a network-path reference", "object=\"//elsewhere/x.bz2\"", ""},
      {"a parent folder", "object=\"objects/../files.xml\"", ""},
      {"a leading parent folder", "object=\"../x.bz2\"", ""},
      {"a parent folder at the end", "object=\"objects/..\"", ""},
      {"a dot folder", "object=\"./objects/x.bz2\"", ""},
      {"an empty folder name", "object=\"objects//x.bz2\"", ""},
      {"a trailing slash", "object=\"objects/\"", ""},
      {"a backslash", "object=\"objects\\x.bz2\"", ""},
      {"a query", "object=\"objects/x.bz2?v=1\"", ""},
      {"a fragment", "object=\"objects/x.bz2#a\"", ""},
      {"a percent escape", "object=\"objects/%2e%2e/x.bz2\"", ""},
      {"a space", "object=\"objects/x y.bz2\"", ""},
      {"a control character", "object=\"objects/x&#9;.bz2\"", ""},
      {"a non-ASCII letter", "object=\"objects/\xC3\xA4.bz2\"", ""},
      {"a longer address than any server needs", "object=\"" + std::string(1025, 'a') + "\"", ""},
  };
  // The attribute never changes the path: that is still where the file is installed, whatever
  // address it is fetched from.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(List(Entry("launcher", c.attribute, "self") + Entry("a.pak", c.attribute)));
    ASSERT_TRUE(parsed.accepted);
    EXPECT_EQ(parsed.launcher.object, c.read);
    EXPECT_EQ(parsed.Only().object, c.read);
    EXPECT_EQ(parsed.Only().path, "a.pak");
  }
}

// The expected result is built with a FileSet from the same paths, so the vector must agree with
// the set on the order, on which spellings count as equal, and on which of them stays.
TEST(FileList, ReadIntoAVectorGivesTheSetsOrderAndFirstEntries) {
  // Paths out of order, repeated in other letter cases, entries told apart by
  // their timestamps; among them some the reader drops.
  const char* paths[] = {"b.pak",    "A.pak",   "c\\x.pak", "a.PAK", "B.PAK",   "..\\out.pak", "C\\X.PAK",
                         "c\\a.pak", "\xC3\x84.pak", "d.pak", "a.pak", "\xC3\xA4.PAK", "c\\y.pak", "0.pak"};
  std::string children;
  FileSet expected;
  for (std::size_t i = 0; i < std::size(paths); ++i) {
    char timestamp[32];
    // An entry's number is its timestamp: the tenth is written as "a" and reads back as 10.
    std::snprintf(timestamp, sizeof timestamp, "timestamp=\"%zx\"", i + 1);  // hexadecimal, as lists give it
    children += Entry(paths[i], timestamp);
    File entry(false, false, paths[i], kHash, 10, i + 1);
    // Leaves out what the reader drops, here "..\out.pak". The set ignores an insert whose path it
    // already holds, so the first one stays.
    if (IsContainedPath(entry.path)) expected.insert(entry);
  }
  const std::string text = List(Entry("launcher", "", "self") + children);
  for (const ListReader reader : {ListReader::ScanWhenPlain, ListReader::TreeOnly}) {
    // Something is already in the vector, so a reader that appends without clearing it is caught.
    std::vector<File> entries = {File(false, false, "stale.pak", kHash, 1, 0)};
    File launcher;
    ASSERT_TRUE(ReadFileList(Bytes(text), entries, launcher, reader));
    EXPECT_EQ(launcher.path, "launcher");
    std::vector<std::string> read;
    // The path shows which spelling survived and the timestamp which entry it came from.
    for (const File& entry : entries) read.push_back(entry.path + " " + std::to_string(entry.timestamp));
    std::vector<std::string> wanted;
    for (const File& entry : expected) wanted.push_back(entry.path + " " + std::to_string(entry.timestamp));
    EXPECT_EQ(read, wanted);
    // The engine appends its end marker without growing the array.
    EXPECT_GT(entries.capacity(), entries.size());
  }
}

TEST(FileList, PathsNamingOneFileWithOtherSeparatorsAreOneEntryTheFirstListed) {
  // Each group names one file: the entries after the first would be checked and
  // fetched against the first's digest on every run.
  const struct {
    const char* path;
    bool kept;
  } listed[] = {{"data\\x.pak", true},  {"data/x.pak", false},     {"DATA/X.PAK", false},
                {"data\\.\\x.pak", false}, {"./data/x.pak", false}, {"data/y.pak", true},
                {"data\\Y.pak", false},  {"z.pak", true},           {"./z.pak", false}};
  std::string children;
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < std::size(listed); ++i) {
    char timestamp[32];
    std::snprintf(timestamp, sizeof timestamp, "timestamp=\"%zx\"", i + 1);
    children += Entry(listed[i].path, timestamp);
    // There are nine entries, so the hexadecimal number in the list and the decimal one here are
    // the same digit.
    if (listed[i].kept) wanted.push_back(std::string(listed[i].path) + " " + std::to_string(i + 1));
  }
  // Both sides are sorted by plain string comparison, so the test is about which entries remain
  // and not about their order.
  std::sort(wanted.begin(), wanted.end());
  for (const ListReader reader : {ListReader::ScanWhenPlain, ListReader::TreeOnly}) {
    std::vector<File> entries;
    File launcher;
    ASSERT_TRUE(ReadFileList(Bytes(List(children)), entries, launcher, reader));
    std::vector<std::string> read;
    for (const File& entry : entries) read.push_back(entry.path + " " + std::to_string(entry.timestamp));
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, wanted);
  }
}

// The launcher's own files are recognised in any spelling, and an entry that names one is left out
// with a box while the rest of the list is read. The exception is <self>, which may name the
// launcher itself but no other of its files.
TEST(FileList, EntriesNamingTheLaunchersOwnFilesAreLeftOutWithABox) {
  // Written with forward slashes, while the list below uses backslashes and a "." folder for the
  // same files.
  const std::vector<std::string> own = {"launcher", "launcher.lock", "update.sh", "game/data.dat",
                                        "game/files.last.xml"};
  const struct {
    const char* self;      // the launcher entry's path
    const char* launcher;  // the launcher entry read
  } selves[] = {{"launcher", "launcher"}, {"update.sh", ""}, {"game\\data.dat", ""}};
  for (const auto& self : selves) {
    SCOPED_TRACE(self.self);
    const std::string text =
        List(Entry(self.self, "", "self") + Entry("launcher.lock") + Entry("game\\data.dat") + Entry("game/./files.last.xml") +
             Entry("launcher") + Entry("data\\level.dat") + Entry("game\\tarnholt"));
    // A new recorder for each case, so that the boxes can be counted separately.
    MessageBoxRecorder boxes;
    std::vector<File> entries;
    File launcher;
    ASSERT_TRUE(ReadFileList(Bytes(text), entries, launcher, ListReader::ScanWhenPlain, own));
    // A <self> that names another of these files leaves the launcher entry without a path, and the
    // list is still accepted.
    EXPECT_EQ(launcher.path, self.launcher);
    std::vector<std::string> read;
    for (const File& entry : entries) read.push_back(entry.path);
    // An entry that only shares the folder "game" with the launcher's files stays.
    EXPECT_EQ(read, (std::vector<std::string>{"data\\level.dat", "game\\tarnholt"}));
    const auto shown = boxes.Boxes();
    // Four ordinary entries name such a file and give one box each; a refused <self> adds the
    // fifth.
    ASSERT_EQ(shown.size(), *self.launcher == '\0' ? 5u : 4u);
    for (const auto& box : shown) {
      EXPECT_NE(box.text.find("\" names the launcher's own file \""), std::string::npos) << box.text;
      EXPECT_EQ(box.caption, "Invalid path");
    }
    // Boxes come in the order of the list, so the last belongs to the ordinary entry "launcher".
    // That name is refused there even in the case where <self> was allowed to use it.
    EXPECT_EQ(shown.back().text, "\"launcher\" names the launcher's own file \"launcher\"; the entry is left out");
  }
}

}  // namespace
