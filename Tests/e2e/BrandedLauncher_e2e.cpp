// A launcher under a studio's own name: what packsmith branding --product writes
// is the name --version prints, the folder of the run log and the title of the
// launcher's boxes; the texts that showed the build's name follow it, a studio's
// own texts stay.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Files.h"
#include "Platform/InstanceLock.h"
#include "Tests/e2e/RunProgram.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;

class BrandedLauncher : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.Set("XDG_STATE_HOME", state.string());
    fs::create_directories(install);
    fs::copy_file(LAUNCHER_PATH, launcher);
  }

  e2e::ProgramResult Packsmith(std::vector<std::string> args) {
    args.insert(args.begin(), PACKSMITH_PATH);
    return RunProgram(args);
  }

  // The value of the "name: value" line of `listing`; "(none)" when it has none.
  static std::string Value(const std::string& listing, const std::string& name) {
    const std::size_t at = listing.find("\n" + name + ": ");
    if (at == std::string::npos) return "(none)";
    const std::size_t start = at + name.size() + 3;
    return listing.substr(start, listing.find('\n', start) - start);
  }

  testing_support::ScopedEnvironment environment;
  testing_support::TempFolder root;
  fs::path state = root.Path() / "state";
  fs::path install = root.Path() / "install";
  std::string launcher = (install / "launcher").string();
};

TEST_F(BrandedLauncher, VersionLogFolderAndBoxTitleCarryTheProductsName) {
  auto result = Packsmith({"branding", launcher, "--product", "Emberfall", "--publisher", "Ember Studio",
                           "--version", "2.3"});
  ASSERT_EQ(result.status, 0) << result.err;

  result = RunProgram({launcher, "--version"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Emberfall launcher " LAUNCHER_VERSION "\ngame version: 2.3\npublisher: Ember Studio\n");

  const fs::path log = state / "Emberfall" / "launcher.log";
  result = RunProgram({launcher, "--help"});
  EXPECT_NE(result.out.find("\n  " + log.string() + "\n"), std::string::npos) << result.out;

  // Another launcher holds this installation: the refused one says so under the
  // product's name, and its log (the product's own) keeps the refusal.
  {
    const platform::InstanceLock held = platform::InstanceLock::TryTake((install / "launcher.lock").string());
    ASSERT_EQ(held.State(), platform::InstanceLockState::Held);
    result = RunProgram({launcher, "--headless"});
  }
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err.rfind("Emberfall: The game's launcher is already running in ", 0), 0u) << result.err;
  const auto text = platform::ReadFileBytes(log.string());
  ASSERT_TRUE(text) << log;
  const std::string written(text->begin(), text->end());
  for (const char* line : {"---- launcher " LAUNCHER_VERSION " started (headless) in ", "message box \"Emberfall\": The game's launcher is already running in ",
                           "] launcher ended, exit status 1\n"}) {
    EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
  }
  EXPECT_FALSE(fs::exists(state / "Tarnholt")) << "the build's name still holds a log";
}

TEST_F(BrandedLauncher, TextsShowingTheOldNameFollowTheProductAndAStudiosOwnStay) {
  const auto show = [&] {
    const auto result = RunProgram({launcher, "--show-settings"});
    EXPECT_EQ(result.status, 0) << result.err;
    return "\n" + result.out;
  };
  // Unbranded: the build's names.
  std::string listing = show();
  EXPECT_EQ(Value(listing, "product"), "Tarnholt");
  EXPECT_EQ(Value(listing, "shortcut"), "Tarnholt");

  ASSERT_EQ(Packsmith({"branding", launcher, "--product", "Emberfall"}).status, 0);
  listing = show();
  EXPECT_EQ(Value(listing, "caption"), "Emberfall");
  EXPECT_EQ(Value(listing, "message-title"), "Emberfall");
  EXPECT_EQ(Value(listing, "shortcut-comment"), "Play Emberfall");
  EXPECT_EQ(Value(listing, "shortcut"), "Emberfall");

  // The studio's own caption and shortcut stay when the product is renamed; a
  // text given in the same call wins over the new name.
  ASSERT_EQ(Packsmith({"branding", launcher, "--caption", "Emberfall Online"}).status, 0);
  ASSERT_EQ(Packsmith({"settings", launcher, "--shortcut", "Play Emberfall"}).status, 0);
  ASSERT_EQ(Packsmith({"branding", launcher, "--product", "Emberfall II", "--message-title", "Ember"}).status, 0);
  listing = show();
  EXPECT_EQ(Value(listing, "product"), "Emberfall II");
  EXPECT_EQ(Value(listing, "caption"), "Emberfall Online");
  EXPECT_EQ(Value(listing, "message-title"), "Ember");
  EXPECT_EQ(Value(listing, "shortcut-comment"), "Play Emberfall II");
  EXPECT_EQ(Value(listing, "shortcut"), "Play Emberfall");

  // A product's name that is no file name leaves the shortcut's name as it was.
  ASSERT_EQ(Packsmith({"settings", launcher, "--shortcut", "Emberfall II"}).status, 0);
  const auto result = Packsmith({"branding", launcher, "--product", "Emberfall: Ashes"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("the shortcut keeps the name \"Emberfall II\""), std::string::npos) << result.err;
  listing = show();
  EXPECT_EQ(Value(listing, "shortcut"), "Emberfall II");
  EXPECT_EQ(Value(listing, "caption"), "Emberfall Online");
}

}  // namespace
