// packsmith writes settings and an image pack into a copy of the built launcher;
// the launcher reads them back; refused input leaves the launcher untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <filesystem>
#include <functional>

#include "Platform/Files.h"
#include "Platform/Resources.h"
#include "Tests/e2e/RunProgram.h"
#include "Tests/support/TempFolder.h"
#include "Units/SettingsFormat.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;

// The whole file; a fast read, since launchers are several megabytes.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  return std::move(*bytes);
}

class PacksmithE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(LAUNCHER_PATH, launcher_);
    fs::create_directory(pack_);
  }

  unsigned Mode() const {
    struct stat info{};
    EXPECT_EQ(::stat(launcher_.c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  e2e::ProgramResult Packsmith(std::vector<std::string> args) {
    args.insert(args.begin(), PACKSMITH_PATH);
    return RunProgram(args);
  }

  testing_support::TempFolder folder_;
  const std::string launcher_ = folder_ / "launcher";
  const std::string pack_ = folder_ / "pack";
};

std::vector<std::string> SettingsArgs(const std::string& launcher) {
  return {"settings",      launcher, "--news",     "https://tarnholt.example/news", "--server",
          "https://updates.example/tarnholt/", "--shortcut", "Tárnholt \U0001F600", "--no-shortcut", "0",
          "--reserved",    "1",      "--game-exe", "bin\\game.exe"};
}

TEST_F(PacksmithE2e, LauncherReadsBackWhatPacksmithWrote) {
  e2e::WriteTestPng(pack_ + "/-1.png", 20, 10, 0x40);
  e2e::WriteTestPng(pack_ + "/50.png", 19, 17, 0x80);
  e2e::WriteTestPng(pack_ + "/7.png", 4, 3, 0xC0);
  auto result = Packsmith(SettingsArgs(launcher_));
  ASSERT_EQ(result.status, 0) << result.err;
  result = Packsmith({"pack", launcher_, pack_});
  ASSERT_EQ(result.status, 0) << result.err;

  // The stored time comes from data.dat beside bin\game.exe.
  fs::create_directory(folder_.Path() / "bin");
  std::string time_bytes;
  for (int i = 0; i < 8; ++i) time_bytes += static_cast<char>(std::bit_cast<std::uint64_t>(1234.5) >> (8 * i));
  testing_support::WriteBytes(folder_ / "bin/data.dat", time_bytes);

  result = RunProgram({launcher_, "--show-settings"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "newsUrl: https://tarnholt.example/news\n"
            "serverAddress: https://updates.example/tarnholt/\n"
            "shortcutName: Tárnholt \U0001F600\n"
            "gameExe: bin\\game.exe\n"
            "noShortcut: false\n"
            "reservedFlag: true\n"
            "storedTime: 1234.5\n"
            "images: -1 7 50\n");

  result = Packsmith({"show", launcher_});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("  shortcut: Tárnholt \U0001F600\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  7: 4x3,"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  -1: 20x10, offset 0,"), std::string::npos) << result.out;
}

TEST_F(PacksmithE2e, KeepsTheLaunchersModeBits) {
  ASSERT_EQ(::chmod(launcher_.c_str(), 0751), 0);
  e2e::WriteTestPng(pack_ + "/1.png", 2, 2, 0);
  ASSERT_EQ(Packsmith(SettingsArgs(launcher_)).status, 0);
  EXPECT_EQ(Mode(), 0751u);
  ASSERT_EQ(Packsmith({"pack", launcher_, pack_}).status, 0);
  EXPECT_EQ(Mode(), 0751u);
  // Still a program that starts.
  EXPECT_EQ(RunProgram({launcher_, "--show-settings"}).status, 0);
}

TEST_F(PacksmithE2e, RefusedInputLeavesTheLauncherByteIdentical) {
  const std::string long_name(65536, 'a');
  struct Case {
    const char* what;
    std::function<void(const std::string& pack)> prepare;
    std::function<std::vector<std::string>(const std::string& launcher, const std::string& pack)> args;
    const char* message;
  };
  const auto settings_with = [](std::string option, std::string value) {
    return [=](const std::string& launcher, const std::string&) {
      auto args = SettingsArgs(launcher);
      for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == option) args[i + 1] = value;
      }
      return args;
    };
  };
  const auto pack_args = [](const std::string& launcher, const std::string& pack) {
    return std::vector<std::string>{"pack", launcher, pack};
  };
  const auto nothing = [](const std::string&) {};
  const Case cases[] = {
      {"server without final slash", nothing, settings_with("--server", "https://updates.example/tarnholt"),
       "--server must end with \"/\""},
      {"shortcut of 65536 UTF-16 units", nothing, settings_with("--shortcut", long_name), "at most 65535"},
      {"flag other than 0 or 1", nothing, settings_with("--no-shortcut", "yes"), "--no-shortcut must be 0 or 1"},
      {"missing option",
       nothing,
       [](const std::string& launcher, const std::string&) {
         auto args = SettingsArgs(launcher);
         args.resize(args.size() - 2);  // drop --game-exe
         return args;
       },
       "Missing option --game-exe"},
      {"text file named as a PNG", [](const std::string& pack) { testing_support::WriteBytes(pack + "/5.png", "hello"); },
       pack_args, "5.png: not a PNG"},
      {"truncated PNG",
       [](const std::string& pack) {
         e2e::WriteTestPng(pack + "/5.png", 64, 64, 7);
         auto bytes = ReadBytes(pack + "/5.png");
         testing_support::WriteBytes(pack + "/5.png", std::string(bytes.begin(), bytes.begin() + 60));
       },
       pack_args, "5.png: PNG data does not decode"},
      {"name that is not an identifier", [](const std::string& pack) { e2e::WriteTestPng(pack + "/logo.png", 2, 2, 1); },
       pack_args, "logo.png: the file name is not an integer identifier"},
      {"identifier given twice",
       [](const std::string& pack) {
         e2e::WriteTestPng(pack + "/50.png", 2, 2, 1);
         e2e::WriteTestPng(pack + "/050.png", 2, 2, 2);
       },
       pack_args, "identifier 50 is already used"},
      {"empty pack folder", nothing, pack_args, "holds no PNG files"},
  };
  const auto original = ReadBytes(launcher_);
  const unsigned mode = Mode();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(pack_);
    fs::create_directory(pack_);
    c.prepare(pack_);
    const auto result = Packsmith(c.args(launcher_, pack_));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_TRUE(ReadBytes(launcher_) == original);
    EXPECT_EQ(Mode(), mode);
  }
  // Nothing half-written was left beside the launcher.
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder_.Path())) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"launcher", "pack"}));
}

TEST_F(PacksmithE2e, RefusesAFileThatIsNotALauncher) {
  const std::string plain = folder_ / "plain";
  testing_support::WriteBytes(plain, "#!/bin/sh\necho not a launcher\n");
  e2e::WriteTestPng(pack_ + "/1.png", 2, 2, 0);
  for (const auto& args : {SettingsArgs(plain), std::vector<std::string>{"pack", plain, pack_},
                           std::vector<std::string>{"show", plain}}) {
    SCOPED_TRACE(args[0]);
    const auto result = Packsmith(args);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("not a launcher"), std::string::npos) << result.err;
    const auto bytes = ReadBytes(plain);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "#!/bin/sh\necho not a launcher\n");
  }
}

TEST(LauncherE2e, MissingSettingsEndStartUpWithOneBoxAndStatusOne) {
  testing_support::TempFolder folder;
  const std::string launcher = folder / "launcher";
  fs::copy_file(LAUNCHER_PATH, launcher);
  auto bundle = platform::ReadBundleFromFile(launcher);
  ASSERT_TRUE(bundle.Remove(platform::ResourceType::RCData, kSettingsResourceId));
  platform::ReplaceBundleInFile(launcher, bundle);

  const auto result = RunProgram({launcher, "--show-settings"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: No settings. Please use Packsmith.exe\n");
  EXPECT_EQ(result.out, "");
}

TEST(LauncherE2e, WithoutAnOptionPrintsUsageAndExitsTwo) {
  const auto result = RunProgram({LAUNCHER_PATH});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("usage:"), std::string::npos);
  EXPECT_EQ(result.out, "");
}

}  // namespace
