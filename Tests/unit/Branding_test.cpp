// The branding resource: what a launcher shows when it carries some values, none,
// or bytes it does not understand.
#include <gtest/gtest.h>

#include <string>

#include "Framework/Resources.h"
#include "Core/Branding.h"
#include "Core/TrustedKeys.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(Branding, EncodedBrandingDecodesToItself) {
  Branding branding = BuildDefaultBranding();
  branding.caption = "Nordlicht Online – Läuft";
  branding.website[1] = "https://nordlicht.example/pt/?a=b=c";
  branding.youTube = "";
  EXPECT_EQ(DecodeBranding(EncodeBranding(branding)), branding);
}

TEST(Branding, MissingValuesAreTheBuildsAndUnknownLinesAreSkipped) {
  struct Case {
    const char* what;
    std::string stored;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"lines without a key", "no equals sign\n\n=\n"},
      {"a key from a later version", "taskbar-colour=#ff0000\n"},
      {"a key that is a prefix of a known one", "captio=X\ncaption-x=Y\n"},
      {"binary bytes", std::string("\0\xff\n\x01=", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeBranding(Bytes(c.stored)), BuildDefaultBranding());
  }
  const Branding some = DecodeBranding(Bytes("discord=\r\ncaption=A=B\nunknown=1\nwebsite-es=https://es.example/"));
  Branding expected = BuildDefaultBranding();
  expected.discord = "";
  expected.caption = "A=B";
  expected.website[2] = "https://es.example/";
  EXPECT_EQ(some, expected);
}

// A studio that names its product sees it wherever it has not set its own text;
// the build's own launcher keeps today's names.
TEST(Branding, TheProductNameStandsWhereNoOtherTextIsSet) {
  const struct {
    const char* what;
    std::string stored;
    std::string caption, title, comment, product;
  } cases[] = {
      {"unbranded", "", "Tarnholt", "Tarnholt", "Play Tarnholt", "Tarnholt"},
      {"only a product", "product=Emberfall\n", "Emberfall", "Emberfall", "Play Emberfall", "Emberfall"},
      {"a product and a caption", "caption=Emberfall Online\nproduct=Emberfall\n", "Emberfall Online", "Emberfall",
       "Play Emberfall", "Emberfall"},
      {"every text set", "product=E\ncaption=C\nmessage-title=T\nshortcut-comment=S\n", "C", "T", "S", "E"},
      {"an empty product is the build's", "product=\n", "Tarnholt", "Tarnholt", "Play Tarnholt", "Tarnholt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Branding branding = DecodeBranding(Bytes(c.stored));
    EXPECT_EQ(branding.caption, c.caption);
    EXPECT_EQ(branding.messageTitle, c.title);
    EXPECT_EQ(branding.shortcutComment, c.comment);
    EXPECT_EQ(branding.product, c.product);
  }
}

TEST(Branding, VersionTextNamesTheProductAndWhatTheStudioSet) {
  Branding branding = BuildDefaultBranding();
  EXPECT_EQ(VersionText(branding, "1.0.0"), "Tarnholt launcher 1.0.0\n");
  branding.product = "Emberfall";
  branding.version = "2.3";
  EXPECT_EQ(VersionText(branding, "1.0.0"), "Emberfall launcher 1.0.0\ngame version: 2.3\n");
  branding.publisher = "Ember Studio";
  EXPECT_EQ(VersionText(branding, "1.0.0"),
            "Emberfall launcher 1.0.0\ngame version: 2.3\npublisher: Ember Studio\n");
}

// The news place: stored as the studio wrote it, read back as a place; a text
// that is not one gives the build's place, outside the window.
TEST(Branding, TheNewsPlaceRoundTripsAndOnlyWholePlacesAreTaken) {
  Branding branding = BuildDefaultBranding();
  EXPECT_EQ(NewsPlaceOf(branding), (NewsPlace{1182, 566, 263, 160}));
  branding.newsPlace = "842,424,263,160";
  const Branding read = DecodeBranding(EncodeBranding(branding));
  EXPECT_EQ(read, branding);
  EXPECT_EQ(NewsPlaceOf(read), (NewsPlace{842, 424, 263, 160}));

  struct Case {
    const char* text;
    std::optional<NewsPlace> place;
  };
  const Case cases[] = {
      {"0,0,1,1", NewsPlace{0, 0, 1, 1}},
      {"10000,10000,4000,4000", NewsPlace{10000, 10000, 4000, 4000}},
      {"", std::nullopt},
      {"1,2,3", std::nullopt},
      {"1,2,3,4,5", std::nullopt},
      {"1, 2,3,4", std::nullopt},
      {"-1,2,3,4", std::nullopt},
      {"+1,2,3,4", std::nullopt},
      {"1,2,0,4", std::nullopt},
      {"1,2,3,0", std::nullopt},
      {"10001,2,3,4", std::nullopt},
      {"1,2,4001,4", std::nullopt},
      {"1,2,99999999999999999999,4", std::nullopt},
      {"1,2,3,4\n", std::nullopt},
      {"a,b,c,d", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNewsPlace(c.text), c.place);
    Branding stored = BuildDefaultBranding();
    stored.newsPlace = c.text;
    EXPECT_EQ(NewsPlaceOf(stored), c.place.value_or(NewsPlace{1182, 566, 263, 160}));
  }
}

}  // namespace

// The branding and the trusted keys travel in the same launcher: a maker who sets
// both must get both back, neither overwriting the other.
TEST(Branding, LivesBesideTheTrustedKeysInOneLauncher) {
  Branding branding = BuildDefaultBranding();
  branding.caption = "Studio Game";
  // RFC 8032's first public key: a sound key (an all-zero one is a point of small order).
  const platform::Ed25519PublicKey key{0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
  platform::ResourceBundle bundle;
  bundle.Set(platform::ResourceType::RCData, kBrandingResourceId, EncodeBranding(branding));
  bundle.Set(platform::ResourceType::RCData, kTrustedKeysResourceId, TrustedKeys({key}).ResourceBytes());

  const auto stored = bundle.Find(platform::ResourceType::RCData, kBrandingResourceId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(DecodeBranding(*stored).caption, "Studio Game");
  EXPECT_EQ(TrustedKeys::FromBundle(bundle).GetState(), TrustedKeys::State::Keys);
}
