// publish run as a maker runs it: the list it writes is read back by the
// launcher's own reader, every .bz2 copy is one bzip2 stream of the file, a
// republish keeps the timestamps of unchanged files, and refused input leaves the
// earlier output exactly as it was.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "Framework/MessageBox.h"
#include "Tests/e2e/RunProgram.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/TempFolder.h"
#include "Engine/List/FileListReader.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunProgram;
using testing_support::Md5Hex;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Keeps zero bytes and the exact length, so compressed copies can be compared as strings too.
std::string ReadText(const fs::path& path) {
  const auto bytes = ReadBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

std::string HashHex(const File& entry) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : entry.hash) {
    // The high half of the byte goes first, so 0xAF gives "af". The digits are lower case to
    // compare equal with Md5Hex and with the form the list uses.
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// Decompresses one bzip2 stream; fails the test when `data` is not exactly one
// complete stream.
std::string Bunzip2(const std::string& data) {
  // The zeroed struct leaves the allocator pointers null, which makes bzlib use malloc and free.
  bz_stream stream{};
  EXPECT_EQ(BZ2_bzDecompressInit(&stream, 0, 0), BZ_OK);
  // bzlib declares next_in without const but does not write through it.
  stream.next_in = const_cast<char*>(data.data());
  stream.avail_in = static_cast<unsigned>(data.size());
  std::string result;
  char block[65536];
  int status = BZ_OK;
  while (status == BZ_OK) {
    stream.next_out = block;
    stream.avail_out = sizeof block;
    status = BZ2_bzDecompress(&stream);
    // avail_out is what the call left unused of the block, so the difference is what it produced,
    // which may be nothing.
    result.append(block, sizeof block - stream.avail_out);
    // With the input used up and room left in the block, another call could make no progress, so a
    // stream cut short would loop for good. A full block is different: more output may still be
    // waiting, and the loop goes on.
    if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  // A cut stream leaves the loop with BZ_OK and damaged data with an error code, so both fail
  // here.
  EXPECT_EQ(status, BZ_STREAM_END) << "not one complete bzip2 stream";
  // Decompression stops at the end of the first stream; input left over means a second stream or
  // stray bytes.
  EXPECT_EQ(stream.avail_in, 0u) << "bytes after the bzip2 stream";
  BZ2_bzDecompressEnd(&stream);
  return result;
}

// What the launcher's reader makes of a published list, with the message boxes raised while it
// read.
struct ReadList {
  bool accepted = false;
  // The keys hold backslashes, as the list does: "data\\a.pak" and not "data/a.pak".
  std::map<std::string, File> entries;  // by listed path
  File launcher;
  std::vector<platform::MessageBoxRequest> boxes;
};

// Does not fail the test on a refused list; a caller that depends on acceptance checks `accepted`,
// and others meet a missing entry through at(), which throws.
ReadList ReadBack(const fs::path& out) {
  // Made before the parse and read after it, so that boxes raised in between are recorded.
  platform::MessageBoxRecorder recorder;
  const auto bytes = ReadBytes((out / "files.xml").string());
  FileSet set;
  ReadList list;
  list.accepted = ParseFileList(bytes, set, list.launcher);
  for (const File& entry : set) list.entries[entry.path] = entry;
  list.boxes = recorder.Boxes();
  return list;
}

// Every file below `folder` with its bytes, by relative path; folders too, so that
// a leftover folder shows.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string relative = entry.path().lexically_relative(folder).string();
    // Names and bytes are compared, not modes or file times, so a rewrite with equal content
    // counts as unchanged.
    tree[relative] = entry.is_regular_file() ? ReadText(entry.path()) : "<folder>";
  }
  return tree;
}

// Gives each test its own temporary root with the game folder and the output side by side. The
// output folder does not exist until a publish, or the test itself, makes it.
class PublishE2e : public ::testing::Test {
 protected:
  void Write(const std::string& relative, const std::string& content) {
    fs::create_directories((game_ / relative).parent_path());
    WriteBytes((game_ / relative).string(), content);
  }
  // Runs the real program with the options after the two folders, and leaves judging the exit
  // status to the caller, since many tests expect a refusal.
  ProgramResult Publish(std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {PUBLISH_PATH, game_.string(), out_.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    return RunProgram(argv);
  }
  // Staging folders left beside the output.
  std::vector<std::string> LeftBehind() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out_.parent_path())) {
      const std::string name = entry.path().filename().string();
      // rfind with position 0 tests for a prefix. The output "served" has no leading dot and is
      // not counted, but ".served2.publish-Other1" is, which the staging folder test relies on.
      if (name.rfind(".served", 0) == 0) names.push_back(name);
    }
    return names;
  }

  // Has to stay first: members are initialised in the order they are declared, and the two paths
  // below are built from this one. The space in "game folder" also tests that paths with spaces
  // get through.
  testing_support::TempFolder root_;
  fs::path game_ = root_.Path() / "game folder";
  fs::path out_ = root_.Path() / "served";
};

TEST_F(PublishE2e, ListReadsBackThroughTheLaunchersReaderAndCopiesDecompressToTheFiles) {
  // The names try what a list must carry unharmed: letters outside ASCII, spaces, and characters
  // that XML escapes. The large file spans several output blocks in Bunzip2, and the empty one
  // must still have a valid stream.
  const std::map<std::string, std::string> files = {
      {"game/tarnholt", "#!/bin/sh\necho ran > ran.marker\n"},
      {"Ünïcode dir/ñame.dat", testing_support::VariedContent(300000, 1)},
      {"docs/with space/a&b <c> \"d\".txt", "escaped in the list\n"},
      {"settings.cfg", "volume=7\n"},
      {"empty.dat", ""},
  };
  for (const auto& [relative, content] : files) Write(relative, content);
  const fs::path launcher = root_.Path() / "tarnholt-launcher";
  // Plain text and no launcher program, which is why the run below needs --allow-unbranded-self.
  WriteBytes(launcher.string(), "launcher build 2");

  const ProgramResult result =
      Publish({"--critical", "game/tarnholt", "--once", "settings.cfg", "--self", launcher.string(),
               "--allow-unbranded-self"});
  ASSERT_EQ(result.status, 0) << result.err;

  const ReadList list = ReadBack(out_);
  ASSERT_TRUE(list.accepted);
  EXPECT_TRUE(list.boxes.empty());
  // The launcher is not among the entries, because the reader hands it over separately, so the
  // counts match exactly.
  ASSERT_EQ(list.entries.size(), files.size());
  for (const auto& [relative, content] : files) {
    SCOPED_TRACE(relative);
    std::string listed = relative;
    // The list writes "game\\tarnholt" where the disk has "game/tarnholt". The copies in the
    // output keep the slash form, so both spellings are needed.
    std::replace(listed.begin(), listed.end(), '/', '\\');
    ASSERT_EQ(list.entries.count(listed), 1u);
    const File& entry = list.entries.at(listed);
    const std::string copy = ReadText(out_ / (relative + ".bz2"));
    // The size describes the compressed copy that is downloaded, while the hash describes the file
    // after decompression.
    EXPECT_EQ(entry.size, copy.size());
    EXPECT_EQ(HashHex(entry), Md5Hex(content));
    EXPECT_EQ(Bunzip2(copy), content);
    // The comparison also proves that files not named in the options carry no flag.
    EXPECT_EQ(entry.critical, relative == "game/tarnholt");
    EXPECT_EQ(entry.once, relative == "settings.cfg");
    EXPECT_GT(entry.TimestampValue(), 0.0);
  }

  // The launcher is listed by its bare file name, and its copy lies at the top of the output.
  EXPECT_EQ(list.launcher.path, "tarnholt-launcher");
  const std::string launcher_copy = ReadText(out_ / "tarnholt-launcher.bz2");
  EXPECT_EQ(list.launcher.size, launcher_copy.size());
  EXPECT_EQ(HashHex(list.launcher), Md5Hex("launcher build 2"));
  EXPECT_EQ(Bunzip2(launcher_copy), "launcher build 2");

  // The writer's own form: self first, attributes in their order, " />" endings.
  const std::string text = ReadText(out_ / "files.xml");
  // Starting the pattern at "<files>" pins the self entry as the first one. The length 16 is that
  // of "launcher build 2".
  EXPECT_TRUE(std::regex_search(text, std::regex("<files>\n  <self path=\"tarnholt-launcher\" size=\"[0-9]+\" "
                                                 "hash=\"[0-9a-f]{32}\" length=\"16\" "
                                                 "object=\"objects/[0-9a-f]{64}\\.bz2\" />\n")));
  // The length 9 counts the line end: "volume=7" is 8 characters and the newline one more.
  EXPECT_TRUE(std::regex_search(text, std::regex("<normal path=\"settings.cfg\" size=\"[0-9]+\" hash=\"[0-9a-f]{32}\" "
                                                 "timestamp=\"[0-9A-F]{16}\" once=\"once\" length=\"9\" "
                                                 "object=\"objects/[0-9a-f]{64}\\.bz2\" />")));
  // Every entry carries its file's uncompressed length (the empty file too).
  pugi::xml_document document;
  // The attributes are read straight from the XML here, so this check does not depend on what the
  // launcher's reader keeps of them.
  ASSERT_TRUE(document.load_string(text.c_str()));
  std::map<std::string, std::string> lengths;
  for (const pugi::xml_node entry : document.document_element().children()) {
    lengths[entry.attribute("path").value()] = entry.attribute("length").value();
  }
  for (const auto& [relative, content] : files) {
    std::string listed = relative;
    std::replace(listed.begin(), listed.end(), '/', '\\');
    // A missing entry or attribute yields an empty string, which differs even from the "0"
    // expected for the empty file.
    EXPECT_EQ(lengths[listed], std::to_string(content.size())) << relative;
  }
  EXPECT_TRUE(LeftBehind().empty());
  // A web server running as another user can read the output.
  struct stat info{};
  ASSERT_EQ(::stat(out_.c_str(), &info), 0);
  // The mask demands read and search rights for group and others besides the owner's full rights,
  // and tolerates further bits.
  EXPECT_EQ(info.st_mode & 0755, 0755u);
}

TEST_F(PublishE2e, RepublishKeepsTimestampsOfUnchangedFilesAndDatesChangedOnesAfterEveryEarlierOne) {
  Write("data/kept.pak", "kept");
  Write("data/changed.pak", "first version");
  Write("game/tarnholt", "#!/bin/sh\n");
  ASSERT_EQ(Publish().status, 0);
  const ReadList first = ReadBack(out_);

  Write("data/changed.pak", "second version");
  Write("data/new.pak", "new");
  // Besides the changed and the new file, this run marks an unchanged file as critical, to show
  // that a flag leaves its timestamp alone.
  const ProgramResult second_run = Publish({"--critical", "game/tarnholt"});
  ASSERT_EQ(second_run.status, 0) << second_run.err;
  const ReadList second = ReadBack(out_);

  double newest_before = 0;
  // The newest time of the first list stands for what an up to date player has stored.
  for (const auto& [path, entry] : first.entries) newest_before = std::max(newest_before, entry.TimestampValue());
  EXPECT_EQ(second.entries.at("data\\kept.pak").timestamp, first.entries.at("data\\kept.pak").timestamp);
  // A flag change alone is no new content.
  EXPECT_EQ(second.entries.at("game\\tarnholt").timestamp, first.entries.at("game\\tarnholt").timestamp);
  // Later than the file's own old time would not do: a player who already stored the newest time
  // would then never fetch the change.
  EXPECT_GT(second.entries.at("data\\changed.pak").TimestampValue(), newest_before);
  EXPECT_GT(second.entries.at("data\\new.pak").TimestampValue(), newest_before);
  // A player whose stored time is the earlier newest timestamp fetches exactly these.
  std::vector<std::string> fetched;
  for (const auto& [path, entry] : second.entries) {
    if (entry.TimestampValue() > newest_before) fetched.push_back(path);
  }
  // The map is walked in path order, so the expected names can be given as a sorted list.
  EXPECT_EQ(fetched, (std::vector<std::string>{"data\\changed.pak", "data\\new.pak"}));

  // Nothing changed: the list is the same, byte for byte.
  const std::string list_before = ReadText(out_ / "files.xml");
  // The options repeat those of the run before, since dropping the flag would itself change the
  // list.
  ASSERT_EQ(Publish({"--critical", "game/tarnholt"}).status, 0);
  EXPECT_EQ(ReadText(out_ / "files.xml"), list_before);
}

// One reason for publish to refuse: `spoil` damages the game folder after a good first publish,
// and `options` go to the second one.
struct RefusalCase {
  const char* name;
  std::function<void(const fs::path& game, const fs::path& root)> spoil;
  std::vector<std::string> options;
  std::string message;  // what the error names
};

// GoogleTest finds this by its name and prints the case's name with it instead of the raw bytes of
// the struct.
void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

class PublishRefusal : public PublishE2e, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PublishRefusal, NamesTheFaultAndLeavesTheEarlierOutputIntact) {
  const RefusalCase& refusal = GetParam();
  // The spoiling steps write into "data" without creating it, so this file has to be there first.
  // It is also the name that data/A.PAK clashes with.
  Write("data/a.pak", "a");
  Write("Ünïcode dir/ñame.dat", "b");
  ASSERT_EQ(Publish().status, 0);
  // Taken after the good publish and before the spoiling, so that it holds the output a refused
  // run has to leave alone.
  const auto before = Snapshot(out_);

  refusal.spoil(game_, root_.Path());
  const ProgramResult result = Publish(refusal.options);
  EXPECT_EQ(result.status, 1);
  // Matches part of the error text, so the cases pin how a fault is named and not the whole
  // wording.
  EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
  EXPECT_EQ(Snapshot(out_), before);
  EXPECT_TRUE(LeftBehind().empty());
}

// Bytes that cannot be shown are expected in escaped form: a newline in a name appears as \x0A and
// a stray 0xFF byte as \xFF. The last case leaves the folder alone, because its fault lies in the
// options.
const RefusalCase kRefusals[] = {
    {"MissingGameFolder", [](const fs::path& game, const fs::path&) { fs::remove_all(game); }, {}, "no such folder"},
    {"ControlCharacter", [](const fs::path& game, const fs::path&) { WriteBytes((game / "bad\nname").string(), "x"); },
     {}, "bad\\x0Aname"},
    {"InvalidUtf8", [](const fs::path& game, const fs::path&) { WriteBytes((game / "bad\xFF.dat").string(), "x"); },
     {}, "bad\\xFF.dat"},
    {"BackslashInName", [](const fs::path& game, const fs::path&) { WriteBytes((game / "a\\b.dat").string(), "x"); },
     {}, "a\\b.dat"},
    {"BatchSeparatorInName", [](const fs::path& game, const fs::path&) { WriteBytes((game / "a*b.dat").string(), "x"); },
     {}, "\"a*b.dat\": the name holds a \"*\""},
    {"DriveLikeName", [](const fs::path& game, const fs::path&) { WriteBytes((game / "C:x.dat").string(), "x"); },
     {}, "C:x.dat"},
    {"NamesEqualButForCase",
     [](const fs::path& game, const fs::path&) { WriteBytes((game / "data" / "A.PAK").string(), "x"); }, {},
     "differ only in letter case"},
    {"LinkLeavingTheFolder",
     [](const fs::path& game, const fs::path& root) {
       // The target really exists, so the refusal is about where the link leads and not about a
       // broken link.
       WriteBytes((root / "outside.dat").string(), "secret");
       fs::create_symlink(root / "outside.dat", game / "data" / "link.dat");
     },
     {}, "data/link.dat"},
    {"UnknownCriticalFile", [](const fs::path&, const fs::path&) {}, {"--critical", "data/none.pak"},
     "data/none.pak"},
};

// The names become part of the test names, so they have to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, PublishRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PublishE2e, LinkToAFileInsideTheFolderIsPublishedWithItsContent) {
  Write("data/real.pak", "real content");
  // The target is relative to the link's own folder, so it resolves to data/real.pak inside the
  // game folder.
  fs::create_symlink("real.pak", game_ / "data" / "alias.pak");
  ASSERT_EQ(Publish().status, 0);
  const ReadList list = ReadBack(out_);
  EXPECT_EQ(HashHex(list.entries.at("data\\alias.pak")), Md5Hex("real content"));
  EXPECT_EQ(Bunzip2(ReadText(out_ / "data/alias.pak.bz2")), "real content");
}

TEST_F(PublishE2e, SelfLauncherStillCarryingTheBuildsDefaultsIsRefusedUnlessAllowed) {
  Write("data/a.pak", "a");
  const fs::path launcher = root_.Path() / "launcher";
  // A real launcher is needed here, because publish reads the settings it carries.
  fs::copy_file(LAUNCHER_PATH, launcher);
  const fs::path not_a_launcher = root_.Path() / "notes.txt";
  WriteBytes(not_a_launcher.string(), "not a launcher");
  struct Case {
    const char* what;
    std::vector<std::string> settings;  // packsmith settings options; none: as built
    std::string reason;
  };
  // With both defaults still present the server address is the one reported; the news page is
  // named once the server is set.
  const Case cases[] = {
      {"as built", {}, "its server address is still the build's default http://127.0.0.1:8080/"},
      {"only the news page set", {"--news", "https://studio.example/news"},
       "its server address is still the build's default http://127.0.0.1:8080/"},
      {"only the server set", {"--server", "https://updates.studio.example/"},
       "its news page is still the build's default http://127.0.0.1:8080/news.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.settings.empty()) {
      // Starts again from the launcher as built. Otherwise the news page set by the second case
      // would still be there in the third, which would then have both settings and be accepted.
      fs::copy_file(LAUNCHER_PATH, launcher, fs::copy_options::overwrite_existing);
      std::vector<std::string> argv = {PACKSMITH_PATH, "settings", launcher.string()};
      argv.insert(argv.end(), c.settings.begin(), c.settings.end());
      ASSERT_EQ(RunProgram(argv).status, 0);
    }
    const ProgramResult result = Publish({"--self", launcher.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("publish: --self \"" + launcher.string() + "\": " + c.reason +
                              "; players' launchers would replace themselves with it and lose their settings."),
              std::string::npos)
        << result.err;
    // No publish has succeeded yet in this test, so a refusal must not even have created the
    // output folder.
    EXPECT_FALSE(fs::exists(out_));
  }
  // A file that is no launcher gets a reason of its own, apart from the default settings.
  const ProgramResult plain = Publish({"--self", not_a_launcher.string()});
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("it is not a launcher"), std::string::npos) << plain.err;

  // Allowed on request; a branded launcher needs no permission.
  EXPECT_EQ(Publish({"--self", launcher.string(), "--allow-unbranded-self"}).status, 0);
  // The loop's last case left the server address set in this file, so adding the news page
  // completes the settings.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "settings", launcher.string(), "--news", "https://studio.example/news"}).status,
            0);
  const ProgramResult branded = Publish({"--self", launcher.string()});
  EXPECT_EQ(branded.status, 0) << branded.err;
  EXPECT_EQ(ReadBack(out_).launcher.path, "launcher");
}

// The line publish prints of how many copies it compressed and how many it took
// from the earlier output.
std::string CopiesLine(const ProgramResult& result) {
  std::smatch found;
  // The tail of the pattern takes in the rest of the line, so unexpected words after "reused" make
  // a comparison fail too.
  if (!std::regex_search(result.out, found, std::regex("publish: [0-9]+ copies compressed, [0-9]+ reused[^\n]*"))) {
    // Returning the output instead of an empty string lets the failed comparison show what was
    // printed.
    return "no copies line in: " + result.out;
  }
  return found.str();
}

// The attributes of every entry of a list by path (self too), as written.
std::map<std::string, std::map<std::string, std::string>> ListAttributes(const fs::path& list) {
  // Gives the raw text of the attributes, including length and sha256, where ReadBack gives the
  // launcher's view of the list.
  pugi::xml_document document;
  EXPECT_TRUE(document.load_file(list.c_str()));
  std::map<std::string, std::map<std::string, std::string>> entries;
  for (const pugi::xml_node entry : document.document_element().children()) {
    for (const pugi::xml_attribute attribute : entry.attributes()) {
      entries[entry.attribute("path").value()][attribute.name()] = attribute.value();
    }
  }
  return entries;
}

// Every copy of `out` decompresses to its file, and the list's size, length and
// hash describe it.
void ExpectCopiesMatch(const fs::path& out, const std::map<std::string, std::string>& files) {
  // Reads the files back from the output alone, so it can follow a run that reused copies as well
  // as one that compressed them.
  const auto entries = ListAttributes(out / "files.xml");
  for (const auto& [relative, content] : files) {
    SCOPED_TRACE(relative);
    std::string listed = relative;
    std::replace(listed.begin(), listed.end(), '/', '\\');
    // A fatal assertion leaves just this helper, not the calling test, and is allowed here because
    // the function returns void.
    ASSERT_EQ(entries.count(listed), 1u);
    const auto& attributes = entries.at(listed);
    const std::string copy = ReadText(out / (relative + ".bz2"));
    EXPECT_EQ(Bunzip2(copy), content);
    EXPECT_EQ(attributes.at("size"), std::to_string(copy.size()));
    EXPECT_EQ(attributes.at("length"), std::to_string(content.size()));
    EXPECT_EQ(attributes.at("hash"), Md5Hex(content));
  }
}

TEST_F(PublishE2e, RepublishReusesTheCopiesOfUnchangedFilesAndCompressesTheRest) {
  std::map<std::string, std::string> files = {
      {"data/kept.pak", testing_support::VariedContent(200000, 3)},
      {"data/same length.pak", "version A"},
      {"data/grown.pak", "short"},
      {"game/tarnholt", "#!/bin/sh\n"},
  };
  for (const auto& [relative, content] : files) Write(relative, content);
  const fs::path launcher = root_.Path() / "tarnholt-launcher";
  WriteBytes(launcher.string(), "launcher build 1");
  const std::vector<std::string> self = {"--self", launcher.string(), "--allow-unbranded-self"};
  ProgramResult run = Publish(self);
  ASSERT_EQ(run.status, 0) << run.err;
  // Four files and the launcher make five.
  EXPECT_EQ(CopiesLine(run), "publish: 5 copies compressed, 0 reused from the earlier output");

  // Nothing changed: nothing is compressed, and the output is the same.
  const std::map<std::string, std::string> before = Snapshot(out_);
  run = Publish(self);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(CopiesLine(run), "publish: 0 copies compressed, 5 reused from the earlier output");
  // Covers files.xml and the objects as well as the copies at their paths.
  EXPECT_EQ(Snapshot(out_), before);

  // A change of the same length, a longer file, a new file and a new launcher are
  // compressed; a flag change alone is not.
  files["data/same length.pak"] = "version B";
  files["data/grown.pak"] = "not so short";
  files["data/new.pak"] = "new";
  // Writes the unchanged files again too, with the same bytes; they must still count as reused.
  for (const auto& [relative, content] : files) Write(relative, content);
  WriteBytes(launcher.string(), "launcher build 2");
  std::vector<std::string> options = self;
  options.insert(options.end(), {"--critical", "game/tarnholt"});
  run = Publish(options);
  ASSERT_EQ(run.status, 0) << run.err;
  // Compressed are the two changed files, the new one and the launcher. Reused are kept.pak and
  // the game script, whose flag alone is new.
  EXPECT_EQ(CopiesLine(run), "publish: 4 copies compressed, 2 reused from the earlier output");
  ExpectCopiesMatch(out_, files);
  EXPECT_EQ(Bunzip2(ReadText(out_ / "tarnholt-launcher.bz2")), "launcher build 2");

  // An earlier copy that is not what its list says (cut short, or gone) is
  // compressed again rather than served.
  const std::string kept_copy = ReadText(out_ / "data/kept.pak.bz2");
  // Half a stream no longer has the size its entry gives. Were it reused, players would be served
  // a file that cannot be decompressed.
  WriteBytes((out_ / "data/kept.pak.bz2").string(), kept_copy.substr(0, kept_copy.size() / 2));
  fs::remove(out_ / "game/tarnholt.bz2");
  run = Publish(options);
  ASSERT_EQ(run.status, 0) << run.err;
  // There are now five files and the launcher: the two spoilt copies are made again and the other
  // four are taken over.
  EXPECT_EQ(CopiesLine(run), "publish: 2 copies compressed, 4 reused from the earlier output");
  ExpectCopiesMatch(out_, files);
  EXPECT_TRUE(LeftBehind().empty());
}

TEST_F(PublishE2e, SignedRepublishReusesCopiesAndKeepsEverySha256Right) {
  // The key lies outside both the game folder and the output, so it is not part of what is
  // published.
  const fs::path key = root_.Path() / "keys" / "maker.key";
  fs::create_directories(key.parent_path());
  ASSERT_EQ(RunProgram({PUBLISH_PATH, "keygen", key.string()}).status, 0);
  std::map<std::string, std::string> files = {{"kept.pak", "kept content"}, {"changed.pak", "version A"}};
  for (const auto& [relative, content] : files) Write(relative, content);
  // An unsigned earlier publish has no sha256 to compare: the MD5 and length decide.
  ASSERT_EQ(Publish().status, 0);
  ProgramResult run = Publish({"--sign", key.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Signing by itself compresses nothing, although the earlier list lacks the sha256 values.
  EXPECT_EQ(CopiesLine(run), "publish: 0 copies compressed, 2 reused from the earlier output");

  files["changed.pak"] = "version B";
  Write("changed.pak", files["changed.pak"]);
  run = Publish({"--sign", key.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(CopiesLine(run), "publish: 1 copies compressed, 1 reused from the earlier output");
  ExpectCopiesMatch(out_, files);
  const auto entries = ListAttributes(out_ / "files.xml");
  for (const auto& [relative, content] : files) {
    // An outside program computes the expected value, independent of publish's own code. It is run
    // on the game file, so sha256 describes the uncompressed content.
    const ProgramResult sum = RunProgram({"/usr/bin/sha256sum", (game_ / relative).string()});
    ASSERT_EQ(sum.status, 0);
    // The names hold no separator, so the listed path and the relative one are the same here.
    // sha256sum prints the 64 digits first and the file name after them.
    EXPECT_EQ(entries.at(relative).at("sha256"), sum.out.substr(0, 64)) << relative;
  }
}

TEST_F(PublishE2e, StagingFoldersOfAKilledPublishAreRemovedByTheNextOne) {
  Write("data/a.pak", "a");
  ASSERT_EQ(Publish().status, 0);
  // What a publish killed while compressing, or while swapping, leaves behind.
  for (const char* name : {".served.publish-Ab3xYz", ".served.publish-Qq9w2E.earlier"}) {
    // The two names stand for the two moments: a staging folder still being filled, and the
    // earlier output set aside during the swap, marked by ".earlier".
    fs::create_directories(root_.Path() / name / "data");
    WriteBytes((root_.Path() / name / "data" / "a.pak.bz2").string(), "half");
  }
  // Not a staging folder: a link with such a name, and another output's folder.
  const fs::path elsewhere = root_.Path() / "elsewhere";
  fs::create_directories(elsewhere);
  WriteBytes((elsewhere / "keep").string(), "keep");
  // Clearing through this link would delete files in a folder that publish does not own, so both
  // the link and its target have to survive.
  fs::create_directory_symlink(elsewhere, root_.Path() / ".served.publish-Link01");
  fs::create_directories(root_.Path() / ".served2.publish-Other1");

  const ProgramResult run = Publish();
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> left = LeftBehind();
  // A folder is listed in no fixed order. Sorted, ".served.publish-Link01" comes first because a
  // dot sorts before the digit 2.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".served.publish-Link01", ".served2.publish-Other1"}));
  EXPECT_EQ(ReadText(elsewhere / "keep"), "keep");
}

TEST_F(PublishE2e, OutputFolderThatIsNoEarlierOutputIsRefusedAndKept) {
  Write("data/a.pak", "a");
  // A folder without files.xml cannot be told from one with a user's own files, and publishing
  // replaces the folder as a whole.
  fs::create_directory(out_);
  WriteBytes((out_ / "someone's notes.txt").string(), "keep me");
  const ProgramResult result = Publish();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("no files.xml"), std::string::npos) << result.err;
  EXPECT_EQ(ReadText(out_ / "someone's notes.txt"), "keep me");
}

// The object addresses a list names (self too), by listed path.
std::map<std::string, std::string> ObjectsOf(const fs::path& out) {
  std::map<std::string, std::string> objects;
  for (const auto& [path, attributes] : ListAttributes(out / "files.xml")) {
    // An entry without an object is left out, so a caller can find it by comparing counts.
    if (attributes.count("object")) objects[path] = attributes.at("object");
  }
  return objects;
}

std::string Sha256Hex(const fs::path& file) {
  const ProgramResult sum = RunProgram({"/usr/bin/sha256sum", file.string()});
  EXPECT_EQ(sum.status, 0);
  // If the program failed, the text is shorter than 64 characters and matches no address.
  return sum.out.substr(0, 64);
}

// Every stream is also served under objects/<SHA-256 of the .bz2 bytes>.bz2, named
// in its entry, with the same bytes as the copy at its path; a republish keeps the
// objects the list before it named (players and caches may still hold that list)
// and drops older ones.
TEST_F(PublishE2e, EveryStreamIsAlsoAnObjectNamedByItsContentAndTheReleaseBeforeStays) {
  std::map<std::string, std::string> files = {
      {"data/kept.pak", testing_support::VariedContent(100000, 5)},
      {"data/changing.pak", "version 1"},
      {"data/twin one.pak", "same bytes"},
      {"data/twin two.pak", "same bytes"},
  };
  for (const auto& [relative, content] : files) Write(relative, content);
  const fs::path launcher = root_.Path() / "tarnholt-launcher";
  WriteBytes(launcher.string(), "launcher build 1");
  const std::vector<std::string> self = {"--self", launcher.string(), "--allow-unbranded-self"};
  ASSERT_EQ(Publish(self).status, 0);

  const auto first = ObjectsOf(out_);
  // The one added to the file count is the launcher's own entry.
  ASSERT_EQ(first.size(), files.size() + 1) << "every entry and the launcher name an object";
  for (const auto& [listed, object] : first) {
    SCOPED_TRACE(listed);
    ASSERT_TRUE(std::regex_match(object, std::regex("objects/[0-9a-f]{64}\\.bz2"))) << object;
    std::string relative = listed;
    // Turns the listed path back into the one on disk, the reverse of what the other tests do.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    EXPECT_EQ(ReadText(out_ / object), ReadText(out_ / (relative + ".bz2")));
    // "objects/" is 8 characters long, so the 64 digits of the hash start at position 8.
    EXPECT_EQ(Sha256Hex(out_ / object), object.substr(8, 64));
  }
  // Equal contents compress to equal bytes, hence to the same hash and a single shared object.
  EXPECT_EQ(first.at("data\\twin one.pak"), first.at("data\\twin two.pak"));
  // The launcher's own reader takes the address.
  const ReadList read = ReadBack(out_);
  EXPECT_EQ(read.entries.at("data\\kept.pak").object, first.at("data\\kept.pak"));
  EXPECT_EQ(read.launcher.object, first.at("tarnholt-launcher"));

  Write("data/changing.pak", "version 2");
  ASSERT_EQ(Publish(self).status, 0);
  const auto second = ObjectsOf(out_);
  EXPECT_EQ(second.at("data\\kept.pak"), first.at("data\\kept.pak"));
  EXPECT_NE(second.at("data\\changing.pak"), first.at("data\\changing.pak"));
  // The second list no longer names this object; it is there for players who still hold the first
  // list.
  EXPECT_EQ(Bunzip2(ReadText(out_ / first.at("data\\changing.pak"))), "version 1") << "the release before stays";

  Write("data/changing.pak", "version 3");
  ASSERT_EQ(Publish(self).status, 0);
  const auto third = ObjectsOf(out_);
  EXPECT_EQ(Bunzip2(ReadText(out_ / second.at("data\\changing.pak"))), "version 2");
  // The third publish keeps what the second list named, and version 1 was named by the first
  // alone.
  EXPECT_FALSE(fs::exists(out_ / first.at("data\\changing.pak"))) << "two releases back is dropped";
  std::set<std::string> named;
  for (const auto& [listed, object] : second) named.insert(object);
  for (const auto& [listed, object] : third) named.insert(object);
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(out_ / "objects")) present.insert("objects/" + entry.path().filename().string());
  // Set equality catches a leftover object as well as a lost one. Five remain: the kept file, the
  // shared twin, the launcher, and versions 2 and 3 of the changing file.
  EXPECT_EQ(present, named);
}

// A game file whose copy would take an object's place is refused.
TEST_F(PublishE2e, GameFileInTheObjectsPlaceIsRefused) {
  // The copy of this file would be named with ".bz2" added, which gives exactly the form of an
  // object address: 64 hex digits under objects/.
  Write("objects/" + std::string(64, 'a'), "would be served as an object");
  const ProgramResult result = Publish();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("objects/" + std::string(64, 'a')), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(out_));
  // Other files in a folder of that name are published.
  fs::remove_all(game_ / "objects");
  // "tree" is not 64 hex digits, so its copy cannot be mistaken for an object.
  Write("objects/tree.mdl", "a model");
  EXPECT_EQ(Publish().status, 0);
}

// A publish killed before its end leaves the list the players were given, and
// every object that list names, exactly in place.
TEST_F(PublishE2e, KilledPublishLeavesTheEarlierListAndEveryObjectItNames) {
  Write("data/a.pak", "release 1 a");
  Write("data/b.pak", testing_support::VariedContent(50000, 7));
  ASSERT_EQ(Publish().status, 0);
  const std::string earlier_list = ReadText(out_ / "files.xml");
  const auto earlier_objects = ObjectsOf(out_);
  std::map<std::string, std::string> earlier_bytes;
  // The bytes are saved and not just the names, so a rewritten object would show as well as a
  // removed one.
  for (const auto& [listed, object] : earlier_objects) earlier_bytes[object] = ReadText(out_ / object);

  // The next release holds a file far too large to compress before the kill (a
  // sparse one: it takes no disk space); publish is killed as soon as its
  // staging folder holds a file.
  Write("data/a.pak", "release 2 a");
  {
    // The stream lives in a block of its own, so the file is closed and complete before publish
    // starts.
    std::ofstream large(game_ / "data" / "large.pak", std::ios::binary);
    // Seeking to one byte short of 4 GiB and writing a single byte makes the file exactly 4 GiB
    // long, with a hole before that byte.
    large.seekp((std::int64_t{4} << 30) - 1);
    large.put('x');
  }
  // (--allow-private-keys: the check for keys would read all of it first.)
  const pid_t pid = e2e::StartQuietly({PUBLISH_PATH, game_.string(), out_.string(), "--allow-private-keys"});
  bool staged = false;
  int status = 0;
  // Up to 60000 rounds with a pause of a millisecond give publish at least a minute to stage
  // something before the test gives up.
  for (int i = 0; i < 60000 && !staged; ++i) {
    for (const std::string& name : LeftBehind()) {
      // Publish is changing these folders while they are walked, so the forms that report through
      // an error code are used; an entry that vanishes ends this round instead of throwing.
      std::error_code error;
      for (auto it = fs::recursive_directory_iterator(root_.Path() / name, error); !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error)) staged = true;
      }
    }
    if (!staged) {
      // With WNOHANG a return of 0 means the process is still running. If it has ended, the test
      // stops here, before the kill could be sent to a process that is gone.
      ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "publish ended before it was killed";
      ::usleep(1000);
    }
  }
  ::kill(pid, SIGKILL);
  // Waits until the process is really gone, so nothing can still be writing when the output is
  // read below.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Checked after the kill, so that a publish that never staged a file is not left running by a
  // failed test.
  ASSERT_TRUE(staged) << "publish never staged a file";
  // Tells a publish ended by the signal from one that finished in the moment before it, which
  // would prove nothing.
  ASSERT_TRUE(WIFSIGNALED(status)) << "publish ended before it was killed";

  EXPECT_EQ(ReadText(out_ / "files.xml"), earlier_list);
  for (const auto& [object, bytes] : earlier_bytes) EXPECT_EQ(ReadText(out_ / object), bytes) << object;

  // The next publish finishes and takes the place of both.
  fs::remove(game_ / "data" / "large.pak");
  ASSERT_EQ(Publish().status, 0);
  EXPECT_TRUE(LeftBehind().empty());
  EXPECT_NE(ObjectsOf(out_).at("data\\a.pak"), earlier_objects.at("data\\a.pak"));
  // The killed run does not count as a release: the list before this one is still the first, so
  // its objects are kept.
  EXPECT_EQ(ReadText(out_ / earlier_objects.at("data\\a.pak")), earlier_bytes.at(earlier_objects.at("data\\a.pak")));
}

// The sample game generator: deterministic, with large files, an executable game
// script, and names that publish and the launcher's reader carry.
TEST_F(PublishE2e, SampleGameIsDeterministicAndPublishes) {
  const std::string script = std::string(TARNHOLT_SOURCE_DIR) + "/scripts/make-sample-game.sh";
  const fs::path again = root_.Path() / "again";
  ASSERT_EQ(RunProgram({"/bin/bash", script, game_.string(), "24", "1"}).status, 0);
  // The same arguments as the run before, so a difference between the folders can come from the
  // generator alone.
  ASSERT_EQ(RunProgram({"/bin/bash", script, again.string(), "24", "1"}).status, 0);
  // Compared before the game is started, since that leaves ran.marker in one of the two folders.
  EXPECT_EQ(Snapshot(game_), Snapshot(again));
  EXPECT_GT(fs::file_size(game_ / "data" / "large 0.pak"), 9u * 1024 * 1024);
  EXPECT_TRUE(fs::exists(game_ / "Ünïcode dir" / "ñame.dat"));

  // Started directly and not through bash, so it also proves that the script was made executable.
  const ProgramResult game = RunProgram({(game_ / "game" / "tarnholt").string(), "--demo"});
  EXPECT_EQ(game.status, 0);
  EXPECT_EQ(ReadText(game_ / "game" / "ran.marker"), "tarnholt ran --demo\n");
  // Removed so that what is published is just what the generator made.
  fs::remove(game_ / "game" / "ran.marker");

  ASSERT_EQ(Publish({"--critical", "game/tarnholt"}).status, 0);
  const ReadList list = ReadBack(out_);
  std::size_t files = 0;
  // Adds 1 for a regular file and 0 for a folder, because folders get no entry in the list.
  for (const auto& entry : fs::recursive_directory_iterator(game_)) files += entry.is_regular_file();
  EXPECT_EQ(list.entries.size(), files);
  // This is the size of the compressed copy, so the sample data must hardly shrink and still be a
  // large download.
  EXPECT_GT(list.entries.at("data\\large 0.pak").size, 9u * 1024 * 1024);
  EXPECT_TRUE(list.entries.at("game\\tarnholt").critical);
}

}  // namespace
