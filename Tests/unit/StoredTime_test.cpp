// data.dat: which timestamp a run records, when, where, and in which form.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <filesystem>

#include "Framework/Exception.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/UpdateRunWindow.h"
#include "Engine/DownloaderThread.h"
#include "Engine/Download/DownloadOrder.h"
#include "Platform/Files.h"

namespace {

using testing_support::ReadBytes;
using testing_support::TempFolder;
using testing_support::UpdateRunWindow;
using testing_support::WriteBytes;

// Builds a list entry from a plain number. The path is moved in, so callers can pass literals or
// temporaries, and the size is a fixed 1 because these tests look only at the timestamps.
File Entry(std::string path, double timestamp) {
  File entry;
  entry.path = std::move(path);
  entry.size = 1;
  // The field carries the bits of the double, not its value as an integer: a numeric conversion
  // would turn 7.5 into 7.
  entry.timestamp = std::bit_cast<std::uint64_t>(timestamp);
  return entry;
}

// Spells out the expected file content by shifting, so the result does not depend on the byte
// order of the machine running the test. For 6.0 the pattern is 0x4018000000000000, which gives
// six zero bytes, then 0x18, then 0x40.
std::vector<std::uint8_t> LittleEndian(double value) {
  const auto pattern = std::bit_cast<std::uint64_t>(value);
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(pattern >> (8 * i)));
  return bytes;
}

TEST(NewestTimestamp, IsTheGreatestWithTheEndMarkerAtZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<File> list;
    std::optional<double> newest;
  } cases[] = {
      {"empty list", {}, std::nullopt},
      {"greatest in the middle", {Entry("a", 3.0), Entry("b", 7.5), Entry("c", 5.0), File()}, 7.5},
      {"negative entries lose to the end marker", {Entry("a", -2.0), Entry("b", -1.0), File()}, 0.0},
      {"equal greatest", {Entry("a", 6.0), Entry("b", 6.0), File()}, 6.0},
      // Values that are not finite numbers are passed over wherever they stand.
      {"NaN before the greatest", {Entry("a", 1.0), Entry("b", nan), Entry("c", 2.0), File()}, 2.0},
      {"NaN after the greatest", {Entry("a", 2.0), Entry("b", nan), File()}, 2.0},
  };
  for (const auto& c : cases) {
    const auto newest = NewestTimestamp(c.list);
    // Must be an ASSERT: the lines below dereference both optionals, which is only defined once
    // they are known to agree on holding a value.
    ASSERT_EQ(newest.has_value(), c.newest.has_value()) << c.name;
    if (!newest) continue;
    if (std::isnan(*c.newest)) {
      EXPECT_TRUE(std::isnan(*newest)) << c.name;
    } else {
      EXPECT_EQ(*newest, *c.newest) << c.name;
    }
  }
}

class StoredTimeTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Takes its path from the folder, so it has to be declared after it; it is also destroyed first,
  // while the folder still exists.
  platform::ScopedExecutablePath executable{folder / "launcher"};
  UpdateRunWindow window;
  // The baseline that the tests compare against. The run gets a pointer to it, so a recording
  // shows up here as well as in data.dat.
  double storedTime = 5.0;
  platform::ITaskbarProgress* taskbar = nullptr;

  // The run keeps to the fixture's own variables through the addresses passed here, so a test can
  // set storedTime before a call and read it afterwards.
  std::unique_ptr<TDownloaderThread> MakeRun(const std::string& game_exe) {
    return std::make_unique<TDownloaderThread>(&storedTime, &taskbar, window.Settings("http://127.0.0.1:9/", game_exe));
  }
};

TEST_F(StoredTimeTest, WritesEightLittleEndianBytesBesideTheGame) {
  const struct {
    const char* gameExe;
    const char* dataFile;
  } cases[] = {
      {"game.exe", "data.dat"},
      {"bin\\game.exe", "bin/data.dat"},
  };
  std::filesystem::create_directory(folder / "bin");
  for (const auto& c : cases) {
    auto run = MakeRun(c.gameExe);
    // In the second round storedTime already equals 32768.0 and bin/data.dat must still appear:
    // this method writes without comparing, unlike RecordIfNewer.
    run->RecordStoredTime(32768.0);
    EXPECT_EQ(ReadBytes(folder / c.dataFile), LittleEndian(32768.0)) << c.gameExe;
    EXPECT_EQ(storedTime, 32768.0);
  }
}

TEST_F(StoredTimeTest, ALongerFileBecomesExactlyEightBytes) {
  // Twelve old bytes: writing eight over them without truncating would leave four 0x7f bytes at
  // the end and fail the comparison.
  WriteBytes(folder / "data.dat", std::string(12, '\x7f'));
  MakeRun("game.exe")->RecordStoredTime(6.0);
  EXPECT_EQ(ReadBytes(folder / "data.dat"), LittleEndian(6.0));
}

TEST_F(StoredTimeTest, OnlyAGreaterValueIsRecorded) {
  const struct {
    const char* name;
    std::optional<double> newest;
    bool written;
  } cases[] = {
      {"greater", 7.5, true},
      {"equal", 5.0, false},
      {"smaller", 4.0, false},
      {"no newest entry", std::nullopt, false},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), false},
      {"+inf", std::numeric_limits<double>::infinity(), false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(folder / "data.dat");
    // The first case leaves 7.5 behind. Without the reset, the "equal" case would compare 5.0 with
    // 7.5 and no longer test equality.
    storedTime = 5.0;
    MakeRun("game.exe")->RecordIfNewer(c.newest);
    EXPECT_EQ(std::filesystem::exists(folder / "data.dat"), c.written) << c.name;
    // The optional is dereferenced only for cases that expect a write, so the case without a value
    // never reaches it.
    EXPECT_EQ(storedTime, c.written ? *c.newest : 5.0) << c.name;
  }
}

// Timestamps as the list carries them (the 64-bit pattern in hexadecimal) that no
// date can have (infinite, NaN, past 9999-12-31) never reach data.dat; the
// greatest date does.
TEST_F(StoredTimeTest, OnlyFiniteListTimestampsAreRecorded) {
  const struct {
    const char* name;
    const char* pattern;  // the list's timestamp digits
    double recorded;      // what data.dat holds afterwards
  } cases[] = {
      {"+inf", "7FF0000000000000", 7.0},
      {"-inf", "FFF0000000000000", 7.0},
      {"NaN", "7FF8000000000000", 7.0},
      {"NaN with payload", "7FF0000000000001", 7.0},
      {"largest finite", "7FEFFFFFFFFFFFFF", 7.0},
      {"a huge value", "7FE0000000000000", 7.0},
      {"10000-01-01 in seconds since 1970", "424D7FFA20C00000", 7.0},
      {"9999-12-31 at 18:00 in days", "41469240E0000000", 2958465.75},
      {"2025 in seconds since 1970", "41DA50C160000000", 1766000000.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder / "data.dat");
    storedTime = 5.0;
    File odd = Entry("odd", 0);
    // Sets the bits directly from the hexadecimal digits, so that infinities and a NaN's payload
    // arrive exactly as written in the table.
    odd.timestamp = std::stoull(c.pattern, nullptr, 16);
    // The odd value stands between two ordinary ones. If it is passed over, 7.0 is the greatest
    // and beats the stored 5.0, so a file is written in every case and its content tells which
    // entry won.
    const std::vector<File> fetched{Entry("a", 7.0), odd, Entry("b", 6.0), File()};
    MakeRun("game.exe")->RecordIfNewer(NewestTimestamp(fetched));
    EXPECT_EQ(ReadBytes(folder / "data.dat"), LittleEndian(c.recorded));
    EXPECT_EQ(storedTime, c.recorded);
  }
  // A list of nothing but such values records nothing over a stored time.
  std::filesystem::remove(folder / "data.dat");
  storedTime = 5.0;
  File infinite = Entry("odd", std::numeric_limits<double>::infinity());
  // With the infinity passed over, the end marker's zero is the most that can remain, and that is
  // not greater than 5.0.
  MakeRun("game.exe")->RecordIfNewer(NewestTimestamp({infinite, File()}));
  EXPECT_FALSE(std::filesystem::exists(folder / "data.dat"));
  EXPECT_EQ(storedTime, 5.0);
}

TEST_F(StoredTimeTest, AFileThatCannotBeCreatedThrowsAndKeepsTheStoredTime) {
  // The game's folder does not exist.
  auto run = MakeRun("missing\\game.exe");
  try {
    run->RecordStoredTime(9.0);
    FAIL() << "no exception";
  } catch (const platform::Exception& error) {
    // The message has to name the full path of data.dat, with the backslash of the game's path
    // turned into a folder separator.
    EXPECT_NE(std::string(error.what()).find(folder / "missing/data.dat"), std::string::npos) << error.what();
  }
  // The variable may change only once the file could be created; otherwise the run would hold a
  // time that was never stored.
  EXPECT_EQ(storedTime, 5.0);
}

}  // namespace
