#pragma once
// The studio's names and addresses in the launcher: the game's product name (what
// --version prints and the run log's folder), its publisher and version, the
// window's caption, the title of the application's message boxes, the desktop
// shortcut's comment and the addresses of the window's link buttons. They travel inside the launcher as
// RCDATA 64834, written by packsmith (branding, links); a launcher without it, or
// without one of its values, uses the build's default for what is missing.
//
// Stored form: UTF-8 text, one "key=value" line per value (keys below); lines
// with an unknown key or without "=" are skipped, so that later keys can be added.
// Values hold no line break or other control character. A resource that names a
// product but no caption, message title or shortcut comment shows the product's
// name there ("Play <product>" as the comment).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Integer identifier of the branding resource (type RCDATA).
inline constexpr std::int32_t kBrandingResourceId = 64834;

struct Branding {
  std::string product;          // the game's name: --version, the run log's folder
  std::string publisher;        // the studio; empty: not shown
  std::string version;          // the game's own version; empty: not shown
  std::string caption;          // the window's caption (taskbar, window list)
  std::string messageTitle;     // caption of the application's exception boxes
  std::string shortcutComment;  // the desktop shortcut's comment ("Play Tarnholt")
  // Link buttons. Website and PassRecovery have one address per language, in the
  // order English, Portuguese, Spanish. An empty address opens nothing.
  std::array<std::string, 3> website;
  std::array<std::string, 3> passRecovery;
  std::string discord;
  std::string account;
  std::string youTube;
  std::string facebook;
  // Where the window shows the news page: "X,Y,W,H" in window pixels (see
  // ParseNewsPlace). The default lies outside the 1140 x 720 window, so a
  // launcher whose studio has not placed its news shows none.
  std::string newsPlace;

  bool operator==(const Branding&) const = default;
};

// One stored value: its key and where it lives in Branding.
struct BrandingKey {
  const char* key;
  std::string Branding::*text = nullptr;  // a single text, or
  std::array<std::string, 3> Branding::*languages = nullptr;
  int language = 0;  // with `languages`: 0 English, 1 Portuguese, 2 Spanish
  std::string& In(Branding& branding) const {
    return text != nullptr ? branding.*text : (branding.*languages)[language];
  }
  const std::string& In(const Branding& branding) const {
    return text != nullptr ? branding.*text : (branding.*languages)[language];
  }
};

// Every key in stored order: product, publisher, version, caption, message-title, shortcut-comment,
// website-en/-pt/-es, pass-recovery-en/-pt/-es, discord, account, youtube,
// facebook, news-place.
std::span<const BrandingKey> BrandingKeys();

// What this build shows when the launcher carries no branding.
const Branding& BuildDefaultBranding();

// The news place in a "X,Y,W,H" text: four decimal integers, X and Y from 0 to
// 10000, W and H from 1 to 4000, without spaces or signs. Anything else (an
// empty text too) gives nothing.
struct NewsPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const NewsPlace&) const = default;
};
std::optional<NewsPlace> ParseNewsPlace(std::string_view text);
// The place the window gives the news: the branding's, or the build's default
// when the stored text is not a place.
NewsPlace NewsPlaceOf(const Branding& branding);

// The stored resource for `branding`: every key, in BrandingKeys() order.
std::vector<std::uint8_t> EncodeBranding(const Branding& branding);

// The build's defaults with the values that `stored` carries. Never throws for
// any bytes (what is not a known "key=value" line is skipped) but std::bad_alloc.
Branding DecodeBranding(std::span<const std::uint8_t> stored);

// The text --version prints: "<product> launcher <launcher version>", then
// "game version: <version>" and "publisher: <publisher>" lines for those set.
std::string VersionText(const Branding& branding, std::string_view launcher_version);

// The shortcut comment that follows `product` until a studio sets its own.
std::string DefaultShortcutComment(std::string_view product);

// One "key: value" line per value, after `indent`, in BrandingKeys() order.
std::string BrandingListing(const Branding& branding, std::string_view indent);

// The running launcher's branding, read from its resources on first use. Main
// thread first (ApplyLauncherBranding), then read-only from any thread.
const Branding& LauncherBranding();

// Reads LauncherBranding() and hands its message title to the platform's
// exception boxes. Main thread, at start-up before other threads exist.
void ApplyLauncherBranding();
