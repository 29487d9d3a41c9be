// The reference update server (Server/ under php -S) serving what publish wrote:
// batch replies of download.php in the launcher's wire format, "Missing" replies,
// names that would leave the served folder, and static files under the
// percent-encoded paths the launcher requests.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Builds the string from the byte range, not from a C string, so zero bytes in a bzip2 copy
// survive and the result can be compared directly with a reply body.
std::string ReadText(const fs::path& path) {
  const auto bytes = ReadBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

// Percent-encoding as the launcher writes it: RFC 3986 unreserved characters kept,
// every other byte as "%" and two upper-case hexadecimal digits.
std::string PercentEncode(std::string_view bytes) {
  // Both halves of a byte index this table, so its order is the digit values 0 to 15.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : bytes) {
    // Plain char may be signed: without the cast, a UTF-8 byte such as 0xC3 could reach
    // std::isalnum as a negative value, which is undefined, and the shift below would give a
    // negative index.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      // High half first: 0xC3 gives index 12, "C", then index 3, "3", so the byte is written
      // "%C3".
      encoded += kDigits[byte >> 4];
      encoded += kDigits[byte & 15];
    }
  }
  return encoded;
}

// Names are separated by "*", with none before the first. An empty last name still adds its
// separator: {"top.txt.bz2", ""} becomes "top.txt.bz2*", which is how a test asks for an empty
// name. An empty name at the front would vanish, because the list is still empty when the next one
// is added.
std::string Joined(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : "*") + name;
  return list;
}

// The published folder is made once and shared by the tests of the suite, while googletest builds
// a new fixture object, and with it a new server and client, for each test. A test that adds files
// to the served folder must therefore remove them again.
class ReferenceServerE2e : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come first: Served() and Copy() dereference this pointer, and so does the initializer
    // of server_ when each fixture object is built.
    folders_ = new testing_support::TempFolder;
    const fs::path game = folders_->Path() / "game";
    for (const auto& [relative, content] : kFiles) {
      fs::create_directories((game / relative).parent_path());
      WriteBytes((game / relative).string(), content);
    }
    // The game folder is the input and the served folder the output. A failed publish returns
    // here, before the link is made, with the program's error text in the message.
    const auto published = e2e::RunProgram({PUBLISH_PATH, game.string(), Served().string()});
    ASSERT_EQ(published.status, 0) << published.err;
    // Outside the served folder, and a link in it that leads there.
    WriteBytes((folders_->Path() / "secret.bz2").string(), "not to be served");
    // The link's own name is inside the served folder and ends in ".bz2", so only resolving it
    // shows that it leads outside. Both the batch and the static tests request it.
    fs::create_symlink(folders_->Path() / "secret.bz2", Served() / "link out.bz2");
  }
  static void TearDownTestSuite() {
    delete folders_;
    folders_ = nullptr;
  }
  static fs::path Served() { return folders_->Path() / "served"; }
  // Takes the path of the original file with "/" separators and returns the published, still
  // compressed bytes, which is what the server is expected to send unchanged.
  static std::string Copy(const std::string& relative) { return ReadText(Served() / (relative + ".bz2")); }

  // Joins, compresses, then percent-encodes. Names go in as the launcher would list them, with the
  // ".bz2" ending included.
  httplib::Result PostBatch(const std::vector<std::string>& names) {
    return PostField(PercentEncode(testing_support::Bzip2Compress(Joined(names))));
  }
  // The value must already be percent-encoded: bzip2 output can hold bytes such as "&" or "+",
  // which have a meaning of their own in a form body. Tests of malformed lists call this directly.
  httplib::Result PostField(const std::string& encoded) {
    return Client().Post("/download.php", "files=" + encoded, "application/x-www-form-urlencoded");
  }
  // Requests should go through here and not through client_, since the encoding setting is applied
  // on this call. Repeating it is harmless.
  httplib::Client& Client() {
    client_.set_url_encode(false);  // paths are sent exactly as the tests encode them
    return client_;
  }

  // The paths cover a plain subfolder, non-ASCII letters, spaces and the top folder. The range
  // tests cut the copy of data/a.pak at offset 100, so its compressed form has to stay longer than
  // that.
  static inline const std::vector<std::pair<std::string, std::string>> kFiles = {
      {"data/a.pak", testing_support::VariedContent(200000, 1)},
      {"Ünïcode dir/ñame.dat", "unicode"},
      {"with space/file one.dat", "spaced"},
      {"top.txt", "top"},
  };
  static inline testing_support::TempFolder* folders_ = nullptr;

  // Declared before client_ because members are initialized in this order and the client needs the
  // server's port. Destruction runs the other way, so the client goes before the server.
  testing_support::ReferenceServer server_{Served()};
  httplib::Client client_{"127.0.0.1", server_.Port()};
};

TEST_F(ReferenceServerE2e, BatchReturnsTheNamedCopiesBackToBack) {
  const auto reply = PostBatch({"data\\a.pak.bz2", "Ünïcode dir\\ñame.dat.bz2", "with space\\file one.dat.bz2",
                                "top.txt.bz2"});
  ASSERT_TRUE(reply) << server_.Log();
  EXPECT_EQ(reply->status, 200);
  // The copies follow the order of the request, with no separator or length between them.
  EXPECT_EQ(reply->body,
            Copy("data/a.pak") + Copy("Ünïcode dir/ñame.dat") + Copy("with space/file one.dat") + Copy("top.txt"));
}

TEST_F(ReferenceServerE2e, FirstMissingNameEndsTheReplyAfterTheEarlierCopies) {
  // The third name exists, yet its copy must not appear: the reply stops at the first missing
  // name.
  const auto reply = PostBatch({"top.txt.bz2", "data\\gone.pak.bz2", "data\\a.pak.bz2"});
  ASSERT_TRUE(reply) << server_.Log();
  EXPECT_EQ(reply->body, Copy("top.txt") + "Missing data\\gone.pak.bz2");
}

TEST_F(ReferenceServerE2e, NamesLeavingTheServedFolderAnswerAsMissing) {
  struct Case {
    std::string name;
    std::string shown;  // as the "Missing" reply echoes it
  };
  // The length 13 keeps the zero byte inside the name: 11 characters of "top.txt.bz2", the zero,
  // then "x". Cut at the zero it would name a real file. "data" is an existing folder and the last
  // name is empty; both must answer like an absent file.
  const Case cases[] = {{"..\\..\\etc\\passwd", "..\\..\\etc\\passwd"}, {"..\\secret.bz2", "..\\secret.bz2"},
                        {"/etc/passwd", "/etc/passwd"}, {"\\etc\\passwd", "\\etc\\passwd"},
                        {"data\\..\\..\\secret.bz2", "data\\..\\..\\secret.bz2"}, {"link out.bz2", "link out.bz2"},
                        {std::string("top.txt.bz2\0x", 13), "top.txt.bz2%00x"}, {"data", "data"}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = PostBatch({"top.txt.bz2", c.name});
    ASSERT_TRUE(reply) << server_.Log();
    // The copy of top.txt in front shows that the list itself was accepted and only the second
    // name was turned down.
    EXPECT_EQ(reply->body, Copy("top.txt") + "Missing " + c.shown);
  }
}

TEST_F(ReferenceServerE2e, FilesFieldThatIsNotBzip2IsABadRequest) {
  // The first value decodes to a plain name that was never compressed; the second sends the field
  // with nothing in it. The request after the loop leaves the field out altogether.
  for (const std::string& field : {PercentEncode("data\\a.pak.bz2"), std::string("")}) {
    const auto reply = PostField(field);
    ASSERT_TRUE(reply) << server_.Log();
    EXPECT_EQ(reply->status, 400);
    // rfind with position 0 tests for a prefix, so a charset after the type is allowed.
    EXPECT_EQ(reply->get_header_value("Content-Type").rfind("text/plain", 0), 0u);
  }
  const auto without_field = Client().Post("/download.php", "other=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(without_field);
  EXPECT_EQ(without_field->status, 400);
}

TEST_F(ReferenceServerE2e, NameListsBeyondAnyRealBatchAreRefusedBeforeTheReply) {
  // Files far larger than a batch: sparse, so they cost no disk.
  for (const char* name : {"huge one.bz2", "huge two.bz2", "huge three.bz2"}) {
    // Each file is 30 MiB, 31457280 bytes. Two make 62914560, under the 67108864 limit, and three
    // make 94371840, over it, so the test needs all three.
    const fs::path path = Served() / name;
    if (!fs::exists(path)) {
      WriteBytes(path.string(), "");
      fs::resize_file(path, std::uintmax_t{30} << 20);
    }
  }
  const std::string compressed = testing_support::Bzip2Compress("top.txt.bz2*top.txt.bz2");
  std::string many_names;
  // One name over the limit of 200000. The numbers keep the names distinct, so the duplicate check
  // cannot answer first, and the list stays near 1.5 million bytes, well below the length limit.
  for (int i = 0; i < 200001; ++i) many_names += (i == 0 ? "n" : "*n") + std::to_string(i);
  struct Case {
    const char* what;
    std::string field{};  // percent-encoded
    int status{};
    std::string text{};
  };
  // A thousand times 30 MiB would also pass the size limit, but the repeated name is what must be
  // reported, with 400 and not 413. The 20 MiB list is 20971520 bytes against a limit of 16777216.
  const Case cases[] = {
      {"a name list cut short", PercentEncode(compressed.substr(0, compressed.size() - 5)), 400,
       "The form field \"files\" is not complete bzip2 data\n"},
      {"a name given twice", PercentEncode(compressed), 400, "The name list names top.txt.bz2 more than once\n"},
      {"a large file named a thousand times",
       PercentEncode(testing_support::Bzip2Compress(Joined(std::vector<std::string>(1000, "huge one.bz2")))), 400,
       "The name list names huge one.bz2 more than once\n"},
      // A few hundred bytes that decompress to 20 MiB.
      {"a list that decompresses past its bound",
       PercentEncode(testing_support::Bzip2Compress(std::string(std::size_t{20} << 20, 'a'))), 413,
       "The name list is longer than 16777216 bytes\n"},
      {"more names than any batch", PercentEncode(testing_support::Bzip2Compress(many_names)), 413,
       "The name list holds more than 200000 names\n"},
      {"files adding up past the reply's bound",
       PercentEncode(testing_support::Bzip2Compress("top.txt.bz2*huge one.bz2*huge two.bz2*huge three.bz2")), 413,
       "The named files add up to more than 67108864 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = PostField(c.field);
    ASSERT_TRUE(reply) << server_.Log();
    EXPECT_EQ(reply->status, c.status);
    // Comparing the whole body also shows that no bytes of a copy were sent ahead of the message.
    EXPECT_EQ(reply->body, c.text);
  }
  // Within the bounds, the large files are still served.
  const auto reply = PostBatch({"top.txt.bz2", "huge one.bz2"});
  ASSERT_TRUE(reply) << server_.Log();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body.size(), Copy("top.txt").size() + (std::size_t{30} << 20));
  // The served folder is shared with the other tests, so the large files go once they have been
  // used.
  fs::remove(Served() / "huge one.bz2");
  fs::remove(Served() / "huge two.bz2");
  fs::remove(Served() / "huge three.bz2");
}

// Names are judged as paths: every spelling of one path is one name, so a short
// request cannot ask for one file many times over; what a "Missing" reply echoes
// of a name is short and printable; the name list is one bzip2 stream that names
// something.
TEST_F(ReferenceServerE2e, NamesAreJudgedAsPathsAndTheListIsOneStreamThatNamesSomething) {
  const std::string list = testing_support::Bzip2Compress("top.txt.bz2");
  // 100004 bytes long. The expected echo keeps the first 120 and the last 40 (36 "n" and ".bz2")
  // around "...", 163 bytes in all.
  const std::string long_name = std::string(100'000, 'n') + ".bz2";
  struct Case {
    const char* what;
    std::string field{};  // the compressed name list (percent-encoded when sent)
    int status{};
    std::string body{};
  };
  const auto names = [](const std::string& joined) { return testing_support::Bzip2Compress(joined); };
  // A duplicate is reported in its later spelling, as it was sent. In an echoed name "%" itself
  // becomes "%25", so it cannot be confused with an escaped byte, while valid UTF-8 letters pass
  // unchanged.
  const Case cases[] = {
      {"a \".\" folder names the same file", names("data\\a.pak.bz2*data\\.\\a.pak.bz2"), 400,
       "The name list names data\\.\\a.pak.bz2 more than once\n"},
      {"an empty folder names the same file", names("data\\a.pak.bz2*data\\\\a.pak.bz2"), 400,
       "The name list names data\\\\a.pak.bz2 more than once\n"},
      {"\"/\" and \"\\\" are one separator", names("top.txt.bz2*data/a.pak.bz2*.\\data\\a.pak.bz2"), 400,
       "The name list names .\\data\\a.pak.bz2 more than once\n"},
      {"a spelling of its own is served", names("./top.txt.bz2*data\\.\\\\a.pak.bz2"), 200,
       Copy("top.txt") + Copy("data/a.pak")},
      {"an empty list", names(""), 400, "The name list is empty\n"},
      {"a byte after the stream", list + "x", 400, "The form field \"files\" holds more than one bzip2 stream\n"},
      {"a second stream", list + names("data\\a.pak.bz2"), 400,
       "The form field \"files\" holds more than one bzip2 stream\n"},
      {"an empty second stream", list + names(""), 400,
       "The form field \"files\" holds more than one bzip2 stream\n"},
      {"a long missing name: its start and its end", names("top.txt.bz2*" + long_name), 200,
       Copy("top.txt") + "Missing " + std::string(120, 'n') + "..." + std::string(36, 'n') + ".bz2"},
      {"control characters and bytes that are not UTF-8", names(std::string("dir\\a\x01\xFF\n%\x7F.bz2")), 200,
       "Missing dir\\a%01%FF%0A%25%7F.bz2"},
      {"letters of any language stay", names("Ünïcode dir\\gone €.bz2"), 200, "Missing Ünïcode dir\\gone €.bz2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = PostField(PercentEncode(c.field));
    ASSERT_TRUE(reply) << server_.Log();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
  }
}

TEST_F(ReferenceServerE2e, StaticFilesUnderPercentEncodedPaths) {
  struct Case {
    std::string target;
    std::string relative;  // the file served
  };
  // In the encoded folder name "%C3%9C" is the UTF-8 form of "Ü", so these paths reach the files
  // by their bytes on disk.
  const Case cases[] = {
      {"/files.xml", "files.xml"},
      // The launcher's single-file request: folders as "/", the rest encoded.
      {"/with%20space/file%20one.dat.bz2", "with space/file one.dat.bz2"},
      {"/%C3%9Cn%C3%AFcode%20dir/%C3%B1ame.dat.bz2", "Ünïcode dir/ñame.dat.bz2"},
      // The launcher's request for its own file: "/" encoded too.
      {"/data%2Fa.pak.bz2", "data/a.pak.bz2"},
  };
  for (const Case& request : cases) {
    SCOPED_TRACE(request.target);
    const auto reply = Client().Get(request.target.c_str());
    ASSERT_TRUE(reply) << server_.Log();
    EXPECT_EQ(reply->status, 200);
    const std::string expected = ReadText(Served() / request.relative);
    EXPECT_EQ(reply->body, expected);
    EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(expected.size()));
  }
  // The first two lead to a file that does exist outside the served folder, the third is a folder
  // and the last is absent. All get the same 404.
  for (const char* outside : {"/..%2Fsecret.bz2", "/link%20out.bz2", "/data", "/nothing.bz2"}) {
    SCOPED_TRACE(outside);
    const auto reply = Client().Get(outside);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
  }
}

TEST_F(ReferenceServerE2e, StaticFilesAnswerOneByteRange) {
  const std::string copy = Copy("data/a.pak");
  const std::string size = std::to_string(copy.size());
  const std::size_t n = copy.size();
  struct Case {
    std::string range{};  // the Range header; empty: none
    int status{};
    std::string body{};
    std::string content_range{};
  };
  // Both ends of a range are inclusive, so "0-9" is ten bytes and the last valid position is n -
  // 1. An end past the file is cut to n - 1; a start at n has nothing to send and gives 416 with
  // only the size in Content-Range.
  const Case cases[] = {
      {"", 200, copy, ""},
      {"bytes=0-9", 206, copy.substr(0, 10), "bytes 0-9/" + size},
      {"bytes=100-", 206, copy.substr(100), "bytes 100-" + std::to_string(n - 1) + "/" + size},
      {"bytes=-5", 206, copy.substr(n - 5), "bytes " + std::to_string(n - 5) + "-" + std::to_string(n - 1) + "/" + size},
      {"bytes=5-99999999999", 206, copy.substr(5), "bytes 5-" + std::to_string(n - 1) + "/" + size},
      {"bytes=" + std::to_string(n - 1) + "-", 206, copy.substr(n - 1),
       "bytes " + std::to_string(n - 1) + "-" + std::to_string(n - 1) + "/" + size},
      // Past the end: nothing to send.
      {"bytes=" + size + "-", 416, "", "bytes */" + size},
      {"bytes=-0", 416, "", "bytes */" + size},
      // Several ranges, or a header that is no byte range: the whole file.
      {"bytes=0-1,5-6", 200, copy, ""},
      {"bytes=9-3", 200, copy, ""},
      {"lines=1-2", 200, copy, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    httplib::Headers headers;
    // With an empty range no header is sent at all, which differs from sending an empty one.
    if (!c.range.empty()) headers.emplace("Range", c.range);
    const auto reply = Client().Get("/data/a.pak.bz2", headers);
    ASSERT_TRUE(reply) << server_.Log();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body, c.body);
    // get_header_value gives an empty string for an absent header, so the cases answered with 200
    // also check that no range is announced.
    EXPECT_EQ(reply->get_header_value("Content-Range"), c.content_range);
    // The length is that of the part sent, not of the file: "10" for the first ten bytes and "0"
    // with 416.
    EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(c.body.size()));
    EXPECT_EQ(reply->get_header_value("Accept-Ranges"), "bytes");
  }
}

}  // namespace
