/*
 * Turns the branding text a launcher carries into one set of names and addresses, and back. One
 * key table drives encoding, decoding and listing, so the three agree on names and order. Decoding
 * starts from the build's defaults, lays the stored lines over them and then lets the product's
 * name fill display texts that got no line. The running launcher's result is built once and
 * shared; its news place stays text and is parsed on request.
 */
#include "Core/Branding.h"

#include "Framework/MessageBox.h"
#include "Framework/Resources.h"

namespace {

// A row sets either the single-text member or, after a nullptr, the per-language array and an
// index into it. Row order is the order of the stored and listed lines.
constexpr BrandingKey kKeys[] = {
    {"product", &Branding::product},
    {"publisher", &Branding::publisher},
    {"version", &Branding::version},
    {"caption", &Branding::caption},
    {"message-title", &Branding::messageTitle},
    {"shortcut-comment", &Branding::shortcutComment},
    {"website-en", nullptr, &Branding::website, 0},
    {"website-pt", nullptr, &Branding::website, 1},
    {"website-es", nullptr, &Branding::website, 2},
    {"pass-recovery-en", nullptr, &Branding::passRecovery, 0},
    {"pass-recovery-pt", nullptr, &Branding::passRecovery, 1},
    {"pass-recovery-es", nullptr, &Branding::passRecovery, 2},
    {"discord", &Branding::discord},
    {"account", &Branding::account},
    {"youtube", &Branding::youTube},
    {"facebook", &Branding::facebook},
    {"news-place", &Branding::newsPlace},
};

}  // namespace

std::span<const BrandingKey> BrandingKeys() { return kKeys; }

std::string DefaultShortcutComment(std::string_view product) { return "Play " + std::string(product); }

std::string VersionText(const Branding& branding, std::string_view launcher_version) {
  std::string text = branding.product + " launcher " + std::string(launcher_version) + "\n";
  if (!branding.version.empty()) text += "game version: " + branding.version + "\n";
  if (!branding.publisher.empty()) text += "publisher: " + branding.publisher + "\n";
  return text;
}

const Branding& BuildDefaultBranding() {
  // Values are matched to Branding's fields by position, so a field added or moved there must be
  // added or moved here too.
  static const Branding defaults{
      "Tarnholt",
      "",
      "",
      "Tarnholt",
      "Tarnholt",
      DefaultShortcutComment("Tarnholt"),
      {"https://tarnholt.example/en/index", "https://tarnholt.example/en/index", "https://tarnholt.example/en/index"},
      {"https://chat.tarnholt.example/invite/support", "https://chat.tarnholt.example/invite/support",
       "https://chat.tarnholt.example/invite/support"},
      "https://chat.tarnholt.example/invite/community",
      "https://account.tarnholt.example/en/sign-in",
      "",
      "",
      "1182,566,263,160",
  };
  return defaults;
}

std::vector<std::uint8_t> EncodeBranding(const Branding& branding) {
  std::string text;
  // Values are written unescaped, so a line break inside one would split it on reading. An empty
  // value still gets its line ("youtube="), which decodes as empty rather than as the default.
  for (const BrandingKey& key : kKeys) text += std::string(key.key) + "=" + key.In(branding) + "\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

Branding DecodeBranding(std::span<const std::uint8_t> stored) {
  Branding branding = BuildDefaultBranding();
  // These record that a line was present, which the value alone cannot tell: a stored caption may
  // equal the default or be empty.
  bool named_product = false, named_caption = false, named_title = false, named_comment = false;
  const std::string_view text(reinterpret_cast<const char*>(stored.data()), stored.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line break still counts; `start` then passes the end and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first "=" splits the line, so a value may hold more of them: "discord=a=b" gives "a=b".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, equals);
    // A repeated key overwrites the earlier value, so the last line wins.
    for (const BrandingKey& key : kKeys) {
      if (name == key.key) key.In(branding) = std::string(line.substr(equals + 1));
    }
    named_product |= name == "product";
    named_caption |= name == "caption";
    named_title |= name == "message-title";
    named_comment |= name == "shortcut-comment";
  }
  // An empty product falls back to the default and counts as not named, so the caption, title and
  // comment keep what they have: their stored text or the default.
  if (branding.product.empty()) {
    branding.product = BuildDefaultBranding().product;
    named_product = false;
  }
  // The product's name stands wherever the studio has not set its own text.
  if (named_product) {
    if (!named_caption) branding.caption = branding.product;
    if (!named_title) branding.messageTitle = branding.product;
    if (!named_comment) branding.shortcutComment = DefaultShortcutComment(branding.product);
  }
  return branding;
}

std::string BrandingListing(const Branding& branding, std::string_view indent) {
  std::string text;
  for (const BrandingKey& key : kKeys) text += std::string(indent) + key.key + ": " + key.In(branding) + "\n";
  return text;
}

const Branding& LauncherBranding() {
  // Initialised on the first call only; later calls return the same object, so references to it
  // stay valid while the program runs.
  static const Branding branding = [] {
    const auto stored = platform::ProcessResources().Find(platform::ResourceType::RCData, kBrandingResourceId);
    return stored ? DecodeBranding(*stored) : BuildDefaultBranding();
  }();
  return branding;
}

void ApplyLauncherBranding() { platform::SetApplicationTitle(LauncherBranding().messageTitle); }

std::optional<NewsPlace> ParseNewsPlace(std::string_view text) {
  int values[4] = {0, 0, 0, 0};
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != ',') return std::nullopt;
      ++at;
    }
    const std::size_t start = at;
    long value = 0;
    // At most six digits are read, so the value stays below 1000000 and cannot overflow. A seventh
    // digit then stands where a comma or the end is expected and the text is refused.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 6) {
      value = value * 10 + (text[at] - '0');
      ++at;
    }
    if (at == start) return std::nullopt;
    values[i] = static_cast<int>(value);
  }
  if (at != text.size()) return std::nullopt;
  const NewsPlace place{values[0], values[1], values[2], values[3]};
  // No check for negative numbers is needed, since a sign is not a digit and has already been
  // refused.
  if (place.x > 10000 || place.y > 10000) return std::nullopt;
  if (place.width < 1 || place.height < 1 || place.width > 4000 || place.height > 4000) return std::nullopt;
  return place;
}

NewsPlace NewsPlaceOf(const Branding& branding) {
  if (const auto place = ParseNewsPlace(branding.newsPlace)) return *place;
  // Dereferenced without a check, so the default text must remain one that ParseNewsPlace accepts.
  return *ParseNewsPlace(BuildDefaultBranding().newsPlace);
}
