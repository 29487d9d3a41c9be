// A branded launcher.exe's own resources, what Explorer shows before it runs:
// packsmith icon and packsmith branding rewrite its icon and version information
// in place. Read back apart from packsmith: the icon with icoutils' wrestool, the
// version information with mingw's windres.
//
// Needs the Windows launcher.exe (LAUNCHER_WINDOWS_EXE, named by
// scripts/windows-test.sh), wrestool and x86_64-w64-mingw32-windres; no Wine.
#include <gtest/gtest.h>

#include <filesystem>

#include "Framework/Graphics/PngImage.h"
#include "Framework/Resources.h"
#include "Tests/e2e/RunProgram.h"
#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WindowsResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string exe = e2e::Environment("LAUNCHER_WINDOWS_EXE");
    if (exe.empty()) GTEST_SKIP() << "no Windows launcher.exe named in LAUNCHER_WINDOWS_EXE";
    if (wrestool_.empty() || windres_.empty()) GTEST_SKIP() << "wrestool (icoutils) or mingw's windres missing";
    fs::copy_file(exe, launcher_);
  }

  void Packsmith(std::vector<std::string> args) {
    args.insert(args.begin(), PACKSMITH_PATH);
    const auto result = e2e::RunProgram(args);
    ASSERT_EQ(result.status, 0) << args[1] << ": " << result.err;
    EXPECT_EQ(result.err, "") << args[1];
  }

  // The version information's strings as windres decompiles them.
  std::string VersionText() {
    const std::string rc = folder_ / "resources.rc";
    const auto result = e2e::RunProgram({windres_, "-i", launcher_.string(), "-O", "rc", "-o", rc});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto bytes = ReadBytes(rc);
    const std::string text(bytes.begin(), bytes.end());
    const auto start = text.find("StringFileInfo");
    return start == std::string::npos ? text : text.substr(start);
  }

  // The executable's icon as wrestool takes it out (an .ico file): the size and
  // the decoded image of each of its pictures.
  std::vector<platform::TPngImage> IconImages() {
    const std::string ico = folder_ / "launcher.ico";
    const auto result = e2e::RunProgram({wrestool_, "-x", "-t", "14", "-o", ico, launcher_.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto bytes = ReadBytes(ico);
    std::vector<platform::TPngImage> images;
    const auto get = [&](std::size_t at, int width) {
      std::uint32_t value = 0;
      for (int i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
      return value;
    };
    for (std::uint32_t i = 0; i < get(4, 2); ++i) {
      const std::size_t entry = 6 + i * 16;
      platform::TPngImage image;
      image.LoadFromBytes(std::span<const std::uint8_t>(bytes).subspan(get(entry + 12, 4), get(entry + 8, 4)));
      EXPECT_EQ(bytes[entry] == 0 ? 256u : bytes[entry], image.Width());
      images.push_back(std::move(image));
    }
    return images;
  }

  testing_support::TempFolder folder_;
  const fs::path launcher_ = folder_.Path() / "nordlicht.exe";
  const std::string wrestool_ = e2e::ProgramOnPath("wrestool");
  const std::string windres_ = e2e::ProgramOnPath("x86_64-w64-mingw32-windres");
};

TEST_F(WindowsResourcesTest, IconAndBrandingRewriteTheExecutablesOwnResourcesInPlace) {
  const auto original = ReadBytes(launcher_.string());
  const auto executable_length = [&] {
    const auto bytes = ReadBytes(launcher_.string());
    return platform::ResourceBundle::ExecutableLength(bytes);
  };
  const std::size_t length = executable_length();
  // As built: the build's names and emblem.
  EXPECT_TRUE(Contains(VersionText(), "VALUE \"CompanyName\", \"Tarnholt\"")) << VersionText();
  EXPECT_TRUE(Contains(VersionText(), "VALUE \"FileDescription\", \"Tarnholt launcher\""));
  ASSERT_EQ(IconImages().size(), 1u);
  EXPECT_EQ(IconImages()[0].Width(), 256u);

  ASSERT_NO_FATAL_FAILURE(Packsmith({"branding", launcher_.string(), "--product", "Nordlicht", "--publisher",
                                     "Nordlicht Studio", "--version", "1.4"}));
  // The studio's icon: 48 x 48, gold above, half-transparent blue below.
  platform::TPngImage icon = platform::TPngImage::Create(platform::TPngColorType::RGBA, 8, 48, 48);
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 48; ++x) {
      const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(y < 24 ? 230 : 20), 120,
                                     static_cast<std::uint8_t>(y < 24 ? 40 : 200), static_cast<std::uint8_t>(y < 24 ? 255 : 128)};
      std::copy(pixel, pixel + 4, icon.Row(y).begin() + x * 4);
    }
  }
  const fs::path icon_file = folder_.Path() / "nordlicht.png";
  const auto png = icon.SaveToBytes();
  testing_support::WriteBytes(icon_file.string(), std::string(png.begin(), png.end()));
  ASSERT_NO_FATAL_FAILURE(Packsmith({"icon", launcher_.string(), icon_file.string()}));

  const auto check = [&](const std::string& publisher) {
    const std::string version = VersionText();
    for (const std::string& line : {"VALUE \"CompanyName\", \"" + publisher + "\"",
                                    std::string("VALUE \"ProductName\", \"Nordlicht\""),
                                    std::string("VALUE \"FileDescription\", \"Nordlicht launcher\""),
                                    std::string("VALUE \"ProductVersion\", \"1.4\""),
                                    std::string("VALUE \"FileVersion\", \"") + LAUNCHER_VERSION + "\"",
                                    std::string("VALUE \"OriginalFilename\", \"launcher.exe\"")}) {
      EXPECT_TRUE(Contains(version, line)) << line << "\n" << version;
    }
    const auto images = IconImages();
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].Width(), 48u);
    ASSERT_EQ(images[0].Height(), 48u);
    for (const auto& [x, y] : {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {47, 23}, {0, 24}, {47, 47}}) {
      EXPECT_EQ(images[0].PixelRgba(x, y), icon.PixelRgba(x, y)) << x << "," << y;
    }
    // In place: the executable keeps its length; only the bundle after it differs.
    EXPECT_EQ(executable_length(), length);
  };
  check("Nordlicht Studio");
  // A later branding keeps the icon, and a longer name still fits.
  ASSERT_NO_FATAL_FAILURE(Packsmith({"branding", launcher_.string(), "--publisher",
                                     "Nordlicht Studio of Northern Games and Long Names Limited"}));
  check("Nordlicht Studio of Northern Games and Long Names Limited");
  EXPECT_TRUE(ReadBytes(launcher_.string()) != original);
}

}  // namespace
