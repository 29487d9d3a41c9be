// The desktop entry that stands for the Windows shortcut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/DesktopEntry_posix.h"
#include "Platform/Files.h"
#include "Tests/support/TempFolder.h"
#include "Units/Misc.h"

namespace {

using platform::DesktopEntryText;
using platform::DesktopFolder;

std::string Line(const std::string& text, const std::string& key) {
  const auto start = text.find("\n" + key + "=");
  if (start == std::string::npos) return "<none>";
  const auto end = text.find('\n', start + 1);
  return text.substr(start + 1, end - start - 1);
}

TEST(DesktopEntry, ExecAndPathAreQuotedAndEscapedForEveryFolder) {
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

TEST(DesktopEntry, WrittenIntoTheDesktopFolderUnlessTheNameIsEmpty) {
  testing_support::TempFolder home;
  std::filesystem::create_directories(home.Path() / "Desktop");
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home != nullptr ? old_home : "";
  setenv("HOME", home.Path().c_str(), 1);
  // Without an answer from xdg-user-dir (none with this HOME's missing config
  // answers something else than the home folder itself) the fallback is used.
  const std::string folder = DesktopFolder();
  CreateDesktopIcon("/games/launcher", "Tarnholt", "/games/", "Play Tarnholt");
  CreateDesktopIcon("/games/launcher", "", "/games/", "Play Tarnholt");
  setenv("HOME", saved.c_str(), 1);
  EXPECT_TRUE(folder == home.Path().string() + "/Desktop" || folder == home.Path().string()) << folder;
  const std::string entry = folder + "/Tarnholt.desktop";
  ASSERT_TRUE(platform::FileExists(entry));
  const auto bytes = testing_support::ReadBytes(entry);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("Exec=/games/launcher\n"), std::string::npos);
  EXPECT_FALSE(platform::FileExists(folder + "/.desktop"));
}

}  // namespace
