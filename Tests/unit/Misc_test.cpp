// The desktop entry that stands for the Windows shortcut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/posix/DesktopEntry.h"
#include "Platform/Files.h"
#include "Framework/Resources.h"
#include "Tests/support/PackBuilder.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"
#include "Window/DesktopIcon.h"

namespace {

using platform::DesktopEntryText;
using platform::DesktopFolder;
using platform::IconPath;

std::string Line(const std::string& text, const std::string& key) {
  const auto start = text.find("\n" + key + "=");
  if (start == std::string::npos) return "<none>";
  const auto end = text.find('\n', start + 1);
  return text.substr(start + 1, end - start - 1);
}

TEST(DesktopEntry, ExecAndPathAreQuotedAndEscapedForEveryFolder) {
  // Exec passes through two layers of escaping, Path through one. A quote in the folder gets a
  // backslash from the Exec quoting, and that backslash is then doubled by the string escaping. So
  // a single backslash in the folder becomes four in Exec and two in Path. A percent sign is
  // doubled in Exec only, and the plain folder and the one with the percent sign get no
  // surrounding quotes.
  const struct {
    const char* folder;
    const char* exec;
    const char* path;
  } cases[] = {
      {"/games/tarnholt/", "Exec=/games/tarnholt/launcher", "Path=/games/tarnholt/"},
      {"/home/ann/My Games/", R"(Exec="/home/ann/My Games/launcher")", "Path=/home/ann/My Games/"},
      {R"(/g/say "hi"/)", R"(Exec="/g/say \\"hi\\"/launcher")", R"(Path=/g/say "hi"/)"},
      {R"(/g/back\slash/)", R"(Exec="/g/back\\\\slash/launcher")", R"(Path=/g/back\\slash/)"},
      {"/g/$HOME `x`/", R"(Exec="/g/\\$HOME \\`x\\`/launcher")", "Path=/g/$HOME `x`/"},
      {"/g/100%/", "Exec=/g/100%%/launcher", "Path=/g/100%/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string text =
        DesktopEntryText(std::string(c.folder) + "launcher", "Tarnholt", c.folder, "Play Tarnholt", "/d/Tarnholt.png");
    EXPECT_EQ(Line(text, "Exec"), c.exec);
    EXPECT_EQ(Line(text, "Path"), c.path);
    EXPECT_EQ(Line(text, "Name"), "Name=Tarnholt");
    EXPECT_EQ(Line(text, "Comment"), "Comment=Play Tarnholt");
    EXPECT_EQ(Line(text, "Icon"), "Icon=/d/Tarnholt.png");
    EXPECT_EQ(Line(text, "Type"), "Type=Application");
  }
  EXPECT_EQ(Line(DesktopEntryText("/a", "n", "/", "d", ""), "Icon"), "<none>");
}

// The player's folders in a temporary home: HOME and the XDG variables that the
// launcher and xdg-user-dir read point there.
class ShortcutTest : public testing::Test {
 protected:
  // XDG_CONFIG_HOME has to move along with HOME, or settings from the real account could decide
  // where the desktop folder is. XDG_DATA_HOME is unset so that the data folder falls back to
  // .local/share under the temporary home, the place the first test looks in.
  ShortcutTest() : resources_(IconResources()) {
    environment_.Set("HOME", home_.Path().string());
    environment_.Set("XDG_CONFIG_HOME", (home_.Path() / ".config").string());
    environment_.Unset("XDG_DATA_HOME");
  }

  static platform::ResourceBundle IconResources() {
    platform::ResourceBundle bundle;
    bundle.Set(platform::ResourceType::Picture, "Icon", IconBytes());
    return bundle;
  }
  // The side of 256 is what puts the icon under 256x256 in the paths the tests expect; change both
  // together.
  static std::vector<std::uint8_t> IconBytes() {
    return testing_support::SolidImage(256, 256, platform::TRgba{200, 160, 40, 255}).SaveToBytes();
  }
  std::string Text(const std::filesystem::path& path) const {
    const auto bytes = testing_support::ReadBytes(path.string());
    return std::string(bytes.begin(), bytes.end());
  }

  // Members are destroyed in reverse order, so the temporary folder outlives the environment and
  // the resources set up after it.
  testing_support::TempFolder home_;
  testing_support::ScopedEnvironment environment_;
  platform::ScopedProcessResources resources_;
};

TEST_F(ShortcutTest, TheEntryGoesOnTheDesktopAndIntoTheMenuAndTheIconIntoTheIconFolder) {
  const auto desktop = home_.Path() / "Desktop";
  std::filesystem::create_directories(desktop);
  // What an older launcher left on the desktop, and a picture of the player's.
  const std::vector<std::uint8_t> icon_bytes = IconBytes();
  // The same bytes as the icon resource mark this picture as the launcher's own, so the call for
  // "Tarnholt" removes it. Other.png shares its name with the second shortcut but holds different
  // bytes, so it has to survive that call.
  testing_support::WriteBytes((desktop / "Tarnholt.png").string(), std::string(icon_bytes.begin(), icon_bytes.end()));
  testing_support::WriteBytes((desktop / "Other.png").string(), "the player's own picture");
  CreateDesktopIcon("/games/launcher", "Tarnholt", "/games/", "Play Tarnholt");
  CreateDesktopIcon("/games/launcher", "Other", "/games/", "Play Tarnholt");

  const auto icon = home_.Path() / ".local/share/icons/hicolor/256x256/apps/Tarnholt.png";
  EXPECT_EQ(testing_support::ReadBytes(icon.string()), IconBytes());
  const auto menu_entry = home_.Path() / ".local/share/applications/Tarnholt.desktop";
  const std::string entry = Text(menu_entry);
  // Both copies of the entry must have the same text; they differ only in their permissions,
  // checked at the end.
  EXPECT_EQ(Text(desktop / "Tarnholt.desktop"), entry);
  EXPECT_EQ(Line(entry, "Icon"), "Icon=" + icon.string());
  EXPECT_EQ(Line(entry, "Exec"), "Exec=/games/launcher");
  EXPECT_EQ(Line(entry, "Categories"), "Categories=Game;");
  EXPECT_FALSE(std::filesystem::exists(desktop / "Tarnholt.png"));
  EXPECT_EQ(Text(desktop / "Other.png"), "the player's own picture");
  // Desktops start only entries on the desktop that may run; menu entries are data.
  const auto perms = [](const std::filesystem::path& path) { return std::filesystem::status(path).permissions(); };
  // Masking with owner_exec leaves none exactly when the owner may not run the file, hence NE for
  // the desktop copy and EQ for the menu copy.
  EXPECT_NE(perms(desktop / "Tarnholt.desktop") & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  EXPECT_EQ(perms(menu_entry) & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST_F(ShortcutTest, WithoutADesktopFolderTheMenuStillFindsTheGame) {
  // With XDG_DATA_HOME set, the entry and the icon go directly below that folder, without
  // .local/share.
  environment_.Set("XDG_DATA_HOME", (home_.Path() / "data").string());
  CreateDesktopIcon("/games/launcher", "Tarnholt", "/games/", "Play Tarnholt");
  // The missing desktop folder must not be created as a side effect.
  EXPECT_FALSE(std::filesystem::exists(home_.Path() / "Desktop"));
  const auto menu_entry = home_.Path() / "data/applications/Tarnholt.desktop";
  ASSERT_TRUE(std::filesystem::exists(menu_entry));
  EXPECT_EQ(Line(Text(menu_entry), "Icon"),
            "Icon=" + (home_.Path() / "data/icons/hicolor/256x256/apps/Tarnholt.png").string());

  // An empty name writes nothing anywhere.
  CreateDesktopIcon("/games/launcher", "", "/games/", "Play Tarnholt");
  // An empty name would otherwise give a file called just ".desktop".
  EXPECT_FALSE(std::filesystem::exists(home_.Path() / "data/applications/.desktop"));
}

TEST(DesktopEntry, IconGoesToTheThemeFolderOfItsSize) {
  const auto png = [](std::uint32_t width, std::uint32_t height) {
    return testing_support::SolidImage(width, height, platform::TRgba{1, 2, 3, 255}).SaveToBytes();
  };
  // The folder name comes from the width and height of the PNG itself, so 48 by 48 pixels gives
  // 48x48. Spaces in the name are kept in the file name.
  EXPECT_EQ(IconPath("/d", "Tarnholt", png(256, 256)), "/d/icons/hicolor/256x256/apps/Tarnholt.png");
  EXPECT_EQ(IconPath("/d", "My Game", png(48, 48)), "/d/icons/hicolor/48x48/apps/My Game.png");
  // Not square, or not a PNG at all: the unthemed place.
  EXPECT_EQ(IconPath("/d", "Tarnholt", png(64, 32)), "/d/icons/Tarnholt.png");
  EXPECT_EQ(IconPath("/d", "Tarnholt", {1, 2, 3}), "/d/icons/Tarnholt.png");
}

}  // namespace
