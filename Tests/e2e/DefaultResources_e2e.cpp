// The resources that the build appends to every launcher: string tables, font,
// image pack, form pictures and default settings.
#include <gtest/gtest.h>

#include "Framework/Resources.h"
#include "Tests/support/TempFolder.h"
#include "Tools/common/ImagePack.h"
#include "Tools/common/PngCheck.h"
#include "Skin/PngPackFormat.h"
#include "Core/SettingsFormat.h"

namespace {

using platform::ResourceType;

const platform::ResourceBundle& BuiltBundle() {
  static const platform::ResourceBundle bundle = platform::ReadBundleFromFile(LAUNCHER_PATH);
  return bundle;
}

// The default skin is everyone's until a studio paints its own: its art names no
// game or studio. skinpaint lists every text it paints (DEFAULT_SKIN_TEXTS), a
// line each: the image it went into, a tab, the text.
TEST(DefaultResourcesE2e, TheDefaultArtPaintsNoNameOfAGameOrStudio) {
  const auto bytes = testing_support::ReadBytes(DEFAULT_SKIN_TEXTS);
  const std::string listing(bytes.begin(), bytes.end());
  ASSERT_FALSE(listing.empty());
  std::size_t lines = 0;
  for (std::size_t start = 0, end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = listing.substr(start, end - start);
    ++lines;
    std::string upper = line;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(upper.find("TARNHOLT"), std::string::npos) << line;
    EXPECT_EQ(upper.find("STUDIO"), std::string::npos) << line;
    EXPECT_EQ(upper.find("\u00A9"), std::string::npos) << line;  // a copyright is someone's
    // The backgrounds carry no text at all: a studio's name would go there.
    EXPECT_NE(line.rfind("pack/-", 0), 0u) << line;
  }
  EXPECT_GT(lines, 0u);
}

TEST(DefaultResourcesE2e, EveryLanguageHasEntriesZeroToTwentyAndNoMore) {
  for (const std::int32_t language : {0, 100, 200}) {
    SCOPED_TRACE(language);
    for (std::int32_t i = 0; i <= 20; ++i) {
      const auto text = BuiltBundle().FindString(language + i);
      ASSERT_TRUE(text.has_value()) << "entry " << i;
      EXPECT_FALSE(text->empty()) << "entry " << i;
    }
    EXPECT_FALSE(BuiltBundle().FindString(language + 21).has_value());
    EXPECT_EQ(*BuiltBundle().FindString(language), "Inter|Inter Medium");
    EXPECT_EQ(BuiltBundle().FindString(language + 6), BuiltBundle().FindString(language + 7));
  }
}

TEST(DefaultResourcesE2e, TextsKeepTrailingSpacesLineFeedsAndAccents) {
  const struct {
    std::int32_t id;
    const char* text;
  } cases[] = {
      {2, "Checking "},
      {4, "Downloading "},
      {5, "Extracting "},
      {104, "Baixando "},
      {205, "Extrayendo "},
      {202, "Comprobación "},
      {13, "FILE IN USE!\n\nYour game is running or file is being used by a different application. Please close the "
           "game first and try again!"},
      {103, "Não foi possível atualizar os arquivos"},
      {213, "¡ARCHIVO EN USO!\n\nSu juego se está ejecutando o el archivo está siendo utilizado por una aplicación "
            "diferente. ¡Cierra el juego e inténtalo de nuevo!"},
      {214, "La ruta distingue entre mayúsculas y minúsculas; intente corregirla"},
      {20, "All files have been downloaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(BuiltBundle().FindString(c.id), std::optional<std::string>(c.text));
  }
}

TEST(DefaultResourcesE2e, FontInterIsTheInterMediumFile) {
  const auto font = BuiltBundle().Find(ResourceType::Font, "Inter");
  ASSERT_TRUE(font.has_value());
  const auto file = testing_support::ReadBytes(INTER_FONT_PATH);
  EXPECT_TRUE(std::equal(font->begin(), font->end(), file.begin(), file.end()));
}

TEST(DefaultResourcesE2e, ImagePackHoldsEveryImageTheWindowAsksFor) {
  const auto stored = BuiltBundle().Find(ResourceType::RCData, 1);
  ASSERT_TRUE(stored.has_value());
  const UnsealedPack pack = packsmith::OpenImagePack(*stored);
  const auto size_of = [&](std::int32_t id) -> std::string {
    for (const auto& entry : pack.entries) {
      if (entry.Id != id) continue;
      const auto png = packsmith::CheckPng(PackImageRegion(pack, entry), "image");
      return std::to_string(png.width) + "x" + std::to_string(png.height);
    }
    return "absent";
  };
  for (const std::int32_t id : {-1, -2, -3}) EXPECT_EQ(size_of(id), "1140x720") << id;
  for (const std::int32_t language : {0, 100, 200}) {
    SCOPED_TRACE(language);
    for (const std::int32_t i : {50, 51, 52}) EXPECT_EQ(size_of(language + i), "19x17") << i;
    EXPECT_EQ(size_of(language + 53), "330x57");
    EXPECT_EQ(size_of(language + 54), "330x2736");  // 48 frames of the animated Start button
    EXPECT_EQ(size_of(language + 55), "330x57");
  }
}

TEST(DefaultResourcesE2e, FormPicturesHaveTheControlsSizes) {
  const struct {
    const char* control;
    std::vector<const char*> properties;
    const char* size;
  } cases[] = {
      {"file_progress", {"Background", "Bar"}, "661x18"},
      {"file_progress", {"Peak"}, "15x18"},
      {"total_progress", {"Background", "Bar", "Decoration"}, "552x37"},
      {"CloseBtn", {"Picture", "UpPict", "OverPict", "DownPict"}, "13x14"},
      {"MinBtn", {"Picture", "UpPict", "OverPict", "DownPict"}, "13x14"},
      {"FbBtn", {"Picture", "UpPict", "OverPict", "DownPict"}, "32x32"},
      {"YouTubeBtn", {"Picture", "UpPict", "OverPict", "DownPict"}, "32x32"},
      {"WebsiteBtn", {"Picture", "UpPict", "OverPict", "DownPict"}, "28x28"},
      {"DiscordBtn", {"Picture", "UpPict", "OverPict", "DownPict"}, "28x28"},
      {"AccountBtn", {"Picture", "UpPict", "OverPict", "DownPict"}, "28x28"},
      {"engBtn", {"Picture"}, "32x32"},
      {"SwitchBtn_SP", {"Picture"}, "100x40"},
      {"SwitchBtn_EN", {"Picture"}, "23x17"},
  };
  for (const auto& c : cases) {
    for (const char* property : c.properties) {
      const std::string name = std::string(c.control) + "." + property;
      SCOPED_TRACE(name);
      const auto png = BuiltBundle().Find(ResourceType::Picture, name);
      ASSERT_TRUE(png.has_value());
      const auto size = packsmith::CheckPng(*png, name);
      EXPECT_EQ(std::to_string(size.width) + "x" + std::to_string(size.height), c.size);
    }
  }
}

TEST(DefaultResourcesE2e, DefaultSettingsAreHarmlessLocalValues) {
  const auto stored = BuiltBundle().Find(ResourceType::RCData, kSettingsResourceId);
  ASSERT_TRUE(stored.has_value());
  const SettingsFields fields = DecodeSettingsResource(*stored);
  EXPECT_EQ(fields.newsUrl, "http://127.0.0.1:8080/news.html");
  EXPECT_EQ(fields.serverAddress, "http://127.0.0.1:8080/");
  EXPECT_EQ(fields.shortcutName, "Tarnholt");
  EXPECT_EQ(fields.noShortcutText, "1");
  EXPECT_EQ(fields.reservedFlagText, "0");
  EXPECT_EQ(fields.gameExe, "game/tarnholt");
}

}  // namespace
