// The plain-form list scanner against pugixml's tree: for every list the scanner
// accepts, the entries and the launcher entry are those the tree reader gives, and
// every list outside the plain form is left to the tree reader (same boxes, same
// exceptions).

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "Framework/Exception.h"
#include "Framework/MessageBox.h"
#include "Tests/support/ListReading.h"
#include "Engine/List/FileListReader.h"
#include "Engine/List/PlainListScanner.h"

namespace {

// 32 hexadecimal digits, a form the readers accept, so that a case fails for its own reason and
// not for its hash.
constexpr const char* kHash = "0123456789abcdeffedcba9876543210";

// Puts the pieces together without escaping them, which lets a case place entities, raw control
// characters or broken markup inside a value. Entry("a.pak") gives a normal element with that
// path, size 10 and kHash. The space before extra is supplied here; several attributes in extra
// need their own spaces between them.
std::string Entry(std::string_view path, std::string_view extra = "", std::string_view element = "normal") {
  return "<" + std::string(element) + " path=\"" + std::string(path) + "\" size=\"10\" hash=\"" + kHash + "\" " +
         std::string(extra) + "/>";
}
std::string List(std::string_view children) { return "<files>" + std::string(children) + "</files>"; }

// Whether the scanner reads `list` itself, after the text is made as the reader
// makes it.
bool IsPlain(std::string_view list) {
  // MakeListText changes the text in place, so it works on a copy and the caller's list stays as
  // it was.
  std::vector<std::uint8_t> text(list.begin(), list.end());
  MakeListText(text);
  // The visitor does nothing because the answer lies in the return value: true when the scanner
  // read the list to its end, false when it gave up.
  return ScanPlainList({reinterpret_cast<const char*>(text.data()), text.size()}, [](const ListElement&) {});
}

// Each case checks two things: which reader takes the list, and that the choice makes no
// difference to the result. The first matters because a scanner that gave up on everything would
// still agree with the tree reader. The second matters because a scanner that accepts too much
// could return different entries.
TEST(PlainListScanner, ReadsEveryListAsTheTreeReaderDoes) {
  // One mark at the start is skipped. A second one is stray text before the document element, so
  // that list goes to the tree reader.
  const std::string utf8_mark = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    // A std::string and not a character pointer, because some lists contain zero bytes. Those
    // pieces are built with an explicit length, such as 8 for the zero byte and the seven
    // characters after it; without it the text would end at the zero.
    std::string list;
    // Plain describes the markup, not whether the content is acceptable. A bad hash, a bad
    // timestamp or a path leading out of the installation is still plain, and both readers must
    // then treat it alike. Small differences in form decide: &#x41; is plain and &#X41; is not; a
    // zero byte after the list is accepted, one inside a comment is not.
    bool plain;  // whether the scanner reads it rather than the tree reader
  } cases[] = {
      {"a list as publish writes it",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n  " + Entry("launcher", "", "self") + "\n  " +
           Entry("data\\a.pak", "timestamp=\"40E0000000000000\" length=\"20\"") + "\n  " +
           Entry("game.exe", "once=\"\"", "critical") + "\n</files>\n",
       true},
      {"an empty document element", "<files/>", true},
      {"an empty document element with a closing tag", "<files ></files >", true},
      {"attributes on the document element", "<files version='2' x = \"y\">" + Entry("a.pak") + "</files>", true},
      {"the five named entities", List(Entry("&amp;&lt;&gt;&quot;&apos;.pak")), true},
      {"character references", List(Entry("&#196;&#x41;&#x10FFFF;&#0065;&#xe4;.pak")), true},
      {"a character reference to a tab stays a tab", List(Entry("a&#9;b&#10;c.pak")), true},
      {"an unknown entity", List(Entry("a&nbsp;b.pak")), false},
      {"a lone ampersand", List(Entry("a & b.pak")), false},
      {"a reference without digits", List(Entry("a&#;b.pak")), false},
      {"a reference with a capital X", List(Entry("a&#X41;b.pak")), false},
      {"a reference to zero", List(Entry("a&#0;b.pak")), false},
      {"a reference to a surrogate", List(Entry("a&#xD800;b.pak")), false},
      {"a reference past the last code point", List(Entry("a&#x110000;b.pak")), false},
      {"an unfinished reference", List(Entry("a&#65b.pak")), false},
      {"single quotes", "<files><normal path='it\"s.pak' size='5' hash='" + std::string(kHash) + "'/></files>", true},
      {"whitespace in values", List(Entry("a\tb\nc  d.pak", "length=\"\t1\"")), true},
      {"whitespace in a timestamp", List(Entry("a.pak", "timestamp=\"\t1\"")), true},
      {"line ends in values", List(Entry("a\r\nb\rc.pak")), true},
      {"whitespace around the equals sign", "<files><normal path = \"a.pak\"\n size\t=\t'3' hash=\"" +
                                                std::string(kHash) + "\"/></files>",
       true},
      {"comments everywhere", "<!-- a -->\n<files><!---->" + Entry("a.pak") + "<!-- - -- b -->\n</files><!--c-->",
       true},
      {"a UTF-8 byte-order mark", utf8_mark + List(Entry("a.pak")), true},
      {"two UTF-8 byte-order marks", utf8_mark + utf8_mark + List(Entry("a.pak")), false},
      {"CR LF line ends", "<?xml version=\"1.0\"?>\r\n<files>\r\n" + Entry("a.pak") + "\r\n</files>\r\n", true},
      {"self not first", List(Entry("a.pak") + Entry("launcher", "", "self")), true},
      {"self with another case", List(Entry("launcher", "", "Self")), true},
      {"self twice", List(Entry("launcher", "", "self") + Entry("other", "", "self")), true},
      {"duplicates in any letter case",
       List(Entry("Data\\A.pak", "timestamp=\"1\"") + Entry("data\\a.pak", "timestamp=\"2\"") + Entry("DATA\\A.PAK")),
       true},
      {"a repeated attribute", List("<normal path=\"a.pak\" path=\"b.pak\" size=\"1\" hash=\"" + std::string(kHash) +
                                    "\" size=\"2\"/>"),
       true},
      {"sizes as pugixml reads them", List(Entry("a", "", "n") + "<n path=\"b\" size=\" +12x\" hash=\"" + kHash +
                                           "\"/><n path=\"c\" size=\"0x1F\" hash=\"" + kHash +
                                           "\"/><n path=\"d\" size=\"99999999999999999999\" hash=\"" + kHash +
                                           "\"/><n path=\"e\" size=\"-3\" hash=\"" + kHash + "\"/>"),
       true},
      {"names with digits, dots, dashes and colons", List(Entry("a.pak", "x-1.y:z=\"\"", "ns:file-2.x")), true},
      {"a timestamp element", List(Entry("a.pak") + "<timestamp/>"), false},
      {"a timestamp document element", "<timestamp/>", false},
      {"text between entries", List(Entry("a.pak") + "stray" + Entry("b.pak")), false},
      {"CDATA", List(Entry("a.pak") + "<![CDATA[x]]>"), false},
      {"a DOCTYPE", "<!DOCTYPE files>" + List(Entry("a.pak")), false},
      {"a nested element", List("<normal path=\"a.pak\" size=\"1\" hash=\"" + std::string(kHash) + "\"><x/></normal>"),
       false},
      {"an entry with a closing tag", List("<normal path=\"a.pak\" size=\"1\" hash=\"" + std::string(kHash) +
                                           "\"></normal>"),
       false},
      {"a processing instruction after the document element", List(Entry("a.pak")) + "<?x y?>", false},
      {"a declaration not first", "\n<?xml version=\"1.0\"?>" + List(Entry("a.pak")), false},
      {"two document elements", List(Entry("a.pak")) + "<more/>", false},
      {"a less-than sign in a value", List(Entry("a<b.pak")), false},
      {"a control character in a value", List(Entry("a\x01" "b.pak")), false},
      {"a non-ASCII element name", List(Entry("a.pak", "", "\xC3\xA4")), false},
      {"a zero byte after the list", List(Entry("a.pak")) + std::string("\0<broken", 8), true},
      {"a zero byte in a comment", "<!-- a" + std::string("\0", 1) + " -->" + List(Entry("a.pak")), false},
      {"attributes without whitespace between them", List("<normal path=\"a.pak\"size=\"1\"/>"), false},
      {"an unclosed comment", List(Entry("a.pak")) + "<!-- x", false},
      {"an unclosed document element", "<files>" + Entry("a.pak"), false},
      {"a mismatched closing tag", "<files>" + Entry("a.pak") + "</filesx>", false},
      {"an unclosed value", "<files><normal path=\"a></files>", false},
      {"nothing", "", false},
      {"only a comment", "<!-- only -->", false},
      {"an invalid hash", List("<normal path=\"a.pak\" size=\"1\" hash=\"xyz\"/>"), true},
      {"an invalid timestamp", List(Entry("a.pak", "timestamp=\"0x1\"")), true},
      {"an invalid launcher hash", List("<self path=\"l\" hash=\"12\"/>"), true},
      {"a path outside the installation", List(Entry("..\\up.pak") + Entry("a.pak")), true},
      {"invalid UTF-8 in a value", List(Entry("a\xFF.pak")), true},
      {"SHA-256 and length", List(Entry("launcher", "sha256=\"" + std::string(64, 'a') + "\" length=\"7\"", "self") +
                                  Entry("a.pak", "sha256=\"" + std::string(64, 'B') + "\" length=\"x\"")),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A failure here with equal outcomes below means that the plain form has become narrower or
    // wider, not that a list is read wrongly.
    EXPECT_EQ(IsPlain(c.list), c.plain);
    const std::vector<std::uint8_t> bytes(c.list.begin(), c.list.end());
    // For a list outside the plain form this call ends up in the tree reader too. The comparison
    // then shows that the abandoned scan left nothing behind in the outcome.
    const ListOutcome scanned = ReadWith(bytes, ListReader::ScanWhenPlain);
    const ListOutcome tree = ReadWith(bytes, ListReader::TreeOnly);
    // An outcome covers failures as well as entries, so a list that one reader refuses has to be
    // refused by the other in the same way.
    EXPECT_EQ(scanned, tree);
    // The kept list's reader, which scans the bytes where they lie.
    EXPECT_EQ(DescribeElements(bytes, ListReader::ScanWhenPlain), DescribeElements(bytes, ListReader::TreeOnly));
  }
}

TEST(PlainListScanner, ReadsUnsignedValuesAsPugixmlDoes) {
  // The values sit around the edges of the conversion: signs, leading whitespace, trailing text,
  // and a 0x with no digit after it. 18446744073709551615 is the largest 64-bit value and the next
  // one overflows. The long runs of zeros stand for small numbers, 18 in decimal and 1 in
  // hexadecimal, so the count of digits alone cannot decide whether a value overflows.
  const char* values[] = {
      "",      "0",        "12",       " \t12",    "+12",       "-12",  "-0",  "12abc",  "abc",
      "0x",    "0x1F",     "0X1f",     "0x00001f", "-0x5",      "0xg",  "00012",
      "18446744073709551615",          "18446744073709551616",  "99999999999999999999",
      "000000000000000000000000018",   "0xFFFFFFFFFFFFFFFF",    "0x10000000000000000",
      "0x0000000000000000000000001",   "1 2",      "\n 7",
  };
  pugi::xml_document document;
  // The attribute is a handle into the document, so the document has to outlive the loop. Setting
  // the value directly bypasses the parser, which would turn a tab or line end into a space before
  // the conversion saw it.
  pugi::xml_attribute attribute = document.append_child("e").append_attribute("v");
  for (const char* value : values) {
    attribute.set_value(value);
    // The expected number comes from pugixml itself and is not written down here, so the test
    // holds the scanner to the library's own treatment of overflow, signs and stray characters.
    EXPECT_EQ(UnsignedValue(value), attribute.as_ullong()) << "\"" << value << "\"";
  }
}

// The scanner has to check the whole list before it hands out the first element. If it visited
// elements while still reading, a caller that turns to the tree reader after a false would receive
// a.pak and b.pak twice.
TEST(PlainListScanner, VisitsNothingOfAListItGivesUpOn) {
  // The break comes after the first entries: they must not be visited.
  const std::string list = List(Entry("a.pak") + Entry("b.pak") + "<x>text</x>");
  // Counts calls to the visitor. The two good entries would make it 2 if they were passed on
  // before the text inside x was reached.
  int visited = 0;
  EXPECT_FALSE(ScanPlainList(list, [&](const ListElement&) { ++visited; }));
  EXPECT_EQ(visited, 0);
}

}  // namespace
