// The settings resource (RCDATA 64832) and the launcher configuration with the
// stored time from data.dat.
#include <gtest/gtest.h>

#include <limits>

#include <bit>
#include <cstring>
#include <filesystem>
#include <optional>

#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Framework/Resources.h"
#include "Platform/Text.h"
#include "Tests/support/TempFolder.h"
#include "Core/Settings.h"

namespace {

using platform::ResourceBundle;
using platform::ResourceType;

// Checks how the settings resource is decoded and how LoadLauncherSettings joins it with the time
// kept in data.dat. A test changes a field or two of a Texts, PlainFields and Scrambled turn it
// into stored bytes, and a ResourceBundle put in place for one scope hands them to the Settings
// constructor. The launcher tests also set an executable path inside a temp folder and read the
// outcome from the shared LauncherSettings() object, which their fixture resets around every test.
struct Texts {
  std::string news = "http://news.example/";
  std::string server = "http://server.example/";
  std::string shortcut = "Tarnholt";
  std::string noShortcut = "1";
  std::string reserved = "0";
  std::string gameExe = "game.exe";
};

// Plain bytes of the six fields, written by hand (count, then UTF-16LE units) so
// that the reader is checked against the format, not against our own encoder.
void AppendField(std::vector<std::uint8_t>& out, std::u16string_view units) {
  // The count is in units, not bytes, low byte first: "abc" gives 03 00 61 00 62 00 63 00. It has
  // 16 bits, so the text must not exceed 65535 units.
  out.push_back(static_cast<std::uint8_t>(units.size() & 0xFF));
  out.push_back(static_cast<std::uint8_t>(units.size() >> 8));
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
}

// The stored fields carry no names, so the order of this list is the format: a text moved here
// would be read as another setting.
std::vector<std::uint8_t> PlainFields(const Texts& texts) {
  std::vector<std::uint8_t> plain;
  for (const auto* text : {&texts.news, &texts.server, &texts.shortcut, &texts.noShortcut, &texts.reserved,
                           &texts.gameExe}) {
    AppendField(plain, platform::Utf8ToUtf16(*text));
  }
  return plain;
}

// Stored byte i = plain byte i XOR T[i & 511].
std::vector<std::uint8_t> Scrambled(std::vector<std::uint8_t> plain) {
  // XOR undoes itself, so the same step would turn stored bytes back into plain ones. The mask 511
  // gives i mod 512 because 512 is a power of two.
  const auto& table = SettingsScrambleTable();
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] ^= table[i & 511];
  return plain;
}

ResourceBundle BundleWithSettings(const std::vector<std::uint8_t>& stored) {
  ResourceBundle bundle;
  bundle.Set(ResourceType::RCData, kSettingsResourceId, stored);
  return bundle;
}

// The bundle is in place only until this function returns, by which time the constructor has read
// it. A damaged resource leaves as an exception instead of a result.
Settings ReadSettings(const std::vector<std::uint8_t>& stored) {
  platform::ScopedProcessResources resources(BundleWithSettings(stored));
  return Settings(static_cast<std::uint16_t>(kSettingsResourceId), 0.0);
}

TEST(SettingsResource, ReadsTheSixFieldsInOrder) {
  Texts texts;
  texts.news = "https://tarnholt.example/news.html";
  texts.shortcut = "Tarnholt Ação";
  texts.gameExe = "bin\\game.exe";
  const Settings settings = ReadSettings(Scrambled(PlainFields(texts)));
  EXPECT_EQ(settings.newsUrl, texts.news);
  EXPECT_EQ(settings.serverAddress, texts.server);
  EXPECT_EQ(settings.shortcutName, texts.shortcut);
  EXPECT_TRUE(settings.noShortcut);
  EXPECT_FALSE(settings.reservedFlag);
  EXPECT_EQ(settings.gameExe, texts.gameExe);
}

// The flag is compared as text, not parsed as a number: "00" and " 0" would both parse to zero yet
// count as true, and so does an empty text. Both flags get the same text, so neither can follow a
// rule of its own.
TEST(SettingsResource, FlagIsFalseExactlyForTheTextZero) {
  const struct {
    const char* text;
    bool value;
  } cases[] = {{"0", false}, {"1", true}, {"00", true}, {" 0", true}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("flag text \"") + c.text + "\"");
    Texts texts;
    texts.noShortcut = c.text;
    texts.reserved = c.text;
    const Settings settings = ReadSettings(Scrambled(PlainFields(texts)));
    EXPECT_EQ(settings.noShortcut, c.value);
    EXPECT_EQ(settings.reservedFlag, c.value);
  }
}

// The cursor must end right after the field, or every later field would be misread. For the emoji
// case the count is 4 units and the cursor stops at 2 + 2 * 4 = 10, although the UTF-8 text has 6
// bytes.
TEST(SettingsResource, FieldCountsAreUtf16Units) {
  const struct {
    std::u16string units;
    std::string utf8;
  } cases[] = {
      {u"abc", "abc"},                       // N = 3 takes 8 bytes
      {u"", ""},                             // N = 0 takes 2 bytes
      {u"ç\u00e3o", "ç\u00e3o"},             // 2-byte UTF-8, one unit each
      {u"a\U0001F600b", "a\U0001F600b"},     // a non-BMP character is two units
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::vector<std::uint8_t> plain;
    AppendField(plain, c.units);
    plain.push_back(0x5A);  // the next field's first byte
    SettingsCursor cursor(plain);
    EXPECT_EQ(ReadSettingsField(cursor), c.utf8);
    EXPECT_EQ(cursor.Position(), 2 + 2 * c.units.size());

    // The encoder counts the same units.
    std::vector<std::uint8_t> encoded;
    AppendSettingsField(encoded, c.utf8);
    // The last byte of plain belongs to the pretended next field, so it is left out of the
    // comparison.
    EXPECT_EQ(encoded, std::vector<std::uint8_t>(plain.begin(), plain.end() - 1));
  }
}

TEST(SettingsResource, ScrambleIndexWrapsEvery512Bytes) {
  // The first field is long enough that bytes 512 and 513 lie inside it.
  Texts texts;
  // 304 units make a field of 2 + 608 = 610 bytes. Byte 512 is the low byte of unit 255, since
  // (512 - 2) / 2 = 255, and byte 513 is its high byte.
  texts.news = std::string(300, 'n') + "tail";
  auto plain = PlainFields(texts);
  ASSERT_GT(plain.size(), 514u);
  auto stored = plain;
  const auto& table = SettingsScrambleTable();
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = plain[i] ^ table[i % 512];
  ASSERT_EQ(stored[512], plain[512] ^ table[0]);
  ASSERT_EQ(stored[513], plain[513] ^ table[1]);
  const Settings settings = ReadSettings(stored);
  EXPECT_EQ(settings.newsUrl, texts.news);
  EXPECT_EQ(settings.gameExe, texts.gameExe);
}

// Getting a result at all is part of the check: a reader that tried a seventh field would meet a
// count of 65535 with only three bytes behind it.
TEST(SettingsResource, BytesAfterTheSixthFieldChangeNothing) {
  Texts texts;
  auto plain = PlainFields(texts);
  plain.insert(plain.end(), {0xFF, 0xFF, 0x00, 0x41, 0x00});  // a count that would run past the end
  const Settings settings = ReadSettings(Scrambled(plain));
  EXPECT_EQ(settings.newsUrl, texts.news);
  EXPECT_EQ(settings.gameExe, texts.gameExe);
  EXPECT_FALSE(settings.reservedFlag);
}

TEST(SettingsResource, EncoderRoundTripsThroughTheReader) {
  // The two flags are the reverse of the defaults in Texts, so a reader that swapped or ignored
  // them could not pass both tests.
  SettingsFields fields{"http://n/ñ", "http://s/", "Tárnholt \U0001F600", "0", "1", "game/tarnholt"};
  const Settings settings = ReadSettings(EncodeSettingsResource(fields));
  EXPECT_EQ(settings.newsUrl, fields.newsUrl);
  EXPECT_EQ(settings.shortcutName, fields.shortcutName);
  EXPECT_FALSE(settings.noShortcut);
  EXPECT_TRUE(settings.reservedFlag);
  EXPECT_EQ(settings.gameExe, fields.gameExe);
}

TEST(SettingsResource, EncoderRefusesATextBeyondA16BitCount) {
  std::vector<std::uint8_t> plain;
  AppendSettingsField(plain, std::string(65535, 'a'));  // the longest that fits
  EXPECT_EQ(plain.size(), 2u + 2 * 65535);
  SettingsFields fields;
  // The emoji is one character but two units, so 65534 + 2 = 65536, one more than the count can
  // hold; cut to 16 bits it would read as 0. A limit on characters would let this text through, as
  // it has just 65535 of them.
  fields.shortcutName = std::string(65534, 'a') + "\U0001F600";  // 65536 units
  EXPECT_THROW(EncodeSettingsResource(fields), platform::Exception);
}

// Missing and damaged resources show the same box once, then throw.
TEST(SettingsResource, MissingOrTruncatedResourceShowsOneBoxAndThrows) {
  const auto whole = PlainFields(Texts{});
  // The news text has 20 units, so the first field ends at byte 42. The cut five bytes later keeps
  // the second field's count and one and a half of its units.
  const std::size_t first_field_end = 2 + 2 * platform::Utf16Length(Texts{}.news);
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> plain;  // nothing: no resource at all
    const char* exception;
  };
  // The last member is a part of the exception's message. Fields are numbered from 1, so the
  // message must name the field where the bytes ran out, not merely report a failure.
  const Case cases[] = {
      {"no resource", std::nullopt, "No resource!"},
      {"empty resource", std::vector<std::uint8_t>{}, "field 1"},
      {"half a count", std::vector<std::uint8_t>{0x03}, "field 1"},
      {"count beyond the end", std::vector<std::uint8_t>{0xFF, 0xFF, 'a', 0}, "field 1"},
      {"second field cut inside its units",
       std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(first_field_end) + 5), "field 2"},
      {"sixth field missing its last byte", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), "field 6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResourceBundle bundle;
    // The resource is held in a vector of exactly its size: the sanitizer reports
    // any read beyond it.
    if (c.plain) bundle = BundleWithSettings(Scrambled(*c.plain));
    platform::ScopedProcessResources resources(std::move(bundle));
    // The recorder has to exist before the constructor runs, because the box is shown on the way
    // to the exception.
    platform::MessageBoxRecorder boxes;
    try {
      Settings settings(static_cast<std::uint16_t>(kSettingsResourceId), 0.0);
      ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.exception), std::string::npos) << error.what();
    }
    const auto shown = boxes.Boxes();
    // ASSERT leaves the test when no box was recorded, which keeps shown[0] below within bounds.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "No settings. Please use Packsmith.exe");
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].icon, platform::MessageIcon::Error);
  }
}

// ---- LoadLauncherSettings: the configuration and data.dat ----

class LauncherSettingsTest : public ::testing::Test {
 protected:
  // LauncherSettings() is one object shared by the whole process. Resetting it on both sides keeps
  // values of an earlier test out of this one and values of this one out of later tests.
  void SetUp() override { LauncherSettings() = Settings(); }
  void TearDown() override { LauncherSettings() = Settings(); }

  // Runs LoadLauncherSettings for a launcher in the temp folder whose settings name
  // `game_exe`.
  bool Load(const std::string& game_exe) {
    Texts texts;
    texts.gameExe = game_exe;
    platform::ScopedProcessResources resources(BundleWithSettings(Scrambled(PlainFields(texts))));
    // Only the path matters, as the tests create neither a launcher nor a game file. It makes
    // folder_ the place from which the game's folder, and so data.dat, is found.
    platform::ScopedExecutablePath executable(folder_ / "launcher");
    return LoadLauncherSettings();
  }

  // Each test gets its own fixture and so a fresh folder. Within one test the cases share it, and
  // each write of data.dat replaces the last.
  testing_support::TempFolder folder_;
};

// The fraction has no exact binary form, so the low bytes of the pattern are in use and a read of
// only three bytes gives a value other than zero.
constexpr double kTime = 45678.123456789;

// Writes the double's bytes lowest first. Bytes past the eighth are 0xEE filler, which would
// change the value if the reader took them in; the test on i also keeps the shift below 64.
std::string TimeBytes(double value, std::size_t count) {
  const auto pattern = std::bit_cast<std::uint64_t>(value);
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(i < 8 ? (pattern >> (8 * i)) & 0xFF : 0xEE);
  return bytes;
}

TEST_F(LauncherSettingsTest, StoredTimeTakesUpToEightBytesOfDataDat) {
  const auto low_bytes = [](std::size_t count) {
    const auto pattern = std::bit_cast<std::uint64_t>(kTime);
    // Bytes that the file lacks count as zero: for three bytes the mask is 0xFFFFFF. Eight or more
    // take the pattern whole, because a 64-bit shift by 64 is undefined.
    return std::bit_cast<double>(count >= 8 ? pattern : pattern & ((std::uint64_t{1} << (8 * count)) - 1));
  };
  const struct {
    std::size_t size;
    double expected;
  } cases[] = {{0, 0.0}, {3, low_bytes(3)}, {8, kTime}, {12, kTime}};
  for (const auto& c : cases) {
    SCOPED_TRACE("data.dat of " + std::to_string(c.size) + " bytes");
    testing_support::WriteBytes(folder_ / "data.dat", TimeBytes(kTime, c.size));
    ASSERT_TRUE(Load("game.exe"));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(LauncherSettings().storedTime), std::bit_cast<std::uint64_t>(c.expected));
  }
}

// A stored time that no date can have (negative, past the end of 9999-12-31 in
// seconds since 1970, NaN, an infinity, or bytes that were never a time) reads as
// 0: it would otherwise have every later plain check trust every file.
TEST_F(LauncherSettingsTest, AStoredTimeThatIsNoDateReadsAsZero) {
  // The limit lies between 253402300799, which is kept, and 253402300800, which becomes 0. Values
  // that pass are stored unchanged, whether they count days or seconds. The letters of "precious"
  // fail by size: read as a double, their last bytes give an exponent of 824, far beyond the
  // limit.
  const struct {
    const char* name;
    std::string bytes;
    double expected;
  } cases[] = {
      {"+inf", TimeBytes(std::numeric_limits<double>::infinity(), 8), 0.0},
      {"-inf", TimeBytes(-std::numeric_limits<double>::infinity(), 8), 0.0},
      {"NaN", TimeBytes(std::numeric_limits<double>::quiet_NaN(), 8), 0.0},
      {"largest finite", TimeBytes(std::numeric_limits<double>::max(), 8), 0.0},
      {"eight letters", "precious", 0.0},
      {"negative", TimeBytes(-3.5, 8), 0.0},
      {"10000-01-01 in seconds since 1970", TimeBytes(253402300800.0, 8), 0.0},
      {"9999-12-31 23:59:59 in seconds since 1970", TimeBytes(253402300799.0, 8), 253402300799.0},
      {"9999-12-31 at noon in days", TimeBytes(2958465.5, 8), 2958465.5},
      {"a time in 2025 in seconds since 1970", TimeBytes(1766000000.0, 8), 1766000000.0},
      {"1899-12-30", TimeBytes(0.0, 8), 0.0},
      {"a day in 2025", TimeBytes(45678.5, 8), 45678.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteBytes(folder_ / "data.dat", c.bytes);
    // A rejected time does not fail the load; the launcher goes on with 0.
    ASSERT_TRUE(Load("game.exe"));
    // Bits are compared because -0.0 == 0.0 holds for doubles, while here the zero must be the
    // positive one.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(LauncherSettings().storedTime), std::bit_cast<std::uint64_t>(c.expected));
  }
}

// A missing data.dat is a normal state: the load succeeds and the fields from the resource are
// still filled in.
TEST_F(LauncherSettingsTest, NoDataDatLeavesStoredTimeZero) {
  ASSERT_TRUE(Load("game.exe"));
  EXPECT_EQ(LauncherSettings().storedTime, 0.0);
  EXPECT_EQ(LauncherSettings().serverAddress, Texts{}.server);
}

// The two files hold different times, so the value read tells which one was opened. Either slash
// leads to bin, yet gameExe keeps the text exactly as the resource spells it.
TEST_F(LauncherSettingsTest, DataDatIsTheOneBesideTheGame) {
  std::filesystem::create_directory(folder_.Path() / "bin");
  testing_support::WriteBytes(folder_ / "data.dat", TimeBytes(1.0, 8));
  testing_support::WriteBytes(folder_ / "bin/data.dat", TimeBytes(2.0, 8));
  const struct {
    const char* game_exe;
    double expected;
  } cases[] = {{"game.exe", 1.0}, {"bin\\game.exe", 2.0}, {"bin/game.exe", 2.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game_exe);
    ASSERT_TRUE(Load(c.game_exe));
    EXPECT_EQ(LauncherSettings().storedTime, c.expected);
    EXPECT_EQ(LauncherSettings().gameExe, c.game_exe);
  }
}

// A folder named data.dat exists but cannot be read as a file, which must not pass for the missing
// file that loads as 0. Unlike a missing resource, this failure shows no box.
TEST_F(LauncherSettingsTest, DataDatThatCannotBeReadFails) {
  std::filesystem::create_directory(folder_.Path() / "data.dat");
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(Load("game.exe"));
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Load always supplies a resource, so this test sets up its own scopes with an empty bundle. After
// the failure the shared settings must still be as SetUp left them.
TEST_F(LauncherSettingsTest, MissingResourceFailsAfterExactlyOneBox) {
  platform::ScopedProcessResources resources{ResourceBundle()};
  platform::ScopedExecutablePath executable(folder_ / "launcher");
  platform::MessageBoxRecorder boxes;
  EXPECT_FALSE(LoadLauncherSettings());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "No settings. Please use Packsmith.exe");
  EXPECT_TRUE(LauncherSettings().serverAddress.empty());
}

}  // namespace
