/*
 * Supplies the form's control table, built once on the first request and handed out as a read-only
 * view. Small helpers turn positional arguments into rows, each filling the fields its kind of
 * control uses and leaving the rest at the struct's defaults. Rows are then listed in a fixed
 * order that callers receive unchanged, so moving a row changes the stacking of controls.
 */
#include "Window/FormLayout.h"

#include <array>

namespace {

using platform::TextAlignment;
using platform::TRgba;
using platform::WordWrap;

// Alpha is fixed at 255, so a colour made here is fully opaque.
constexpr TRgba Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return TRgba{r, g, b, 255}; }

constexpr const char* kInter = "Inter Medium";
constexpr const char* kCambria = "Cambria";

// Short aliases keep a table row on one line. H is the hidden state; the hand cursor is spelled
// Hand.
constexpr auto V = Visibility::Visible;
constexpr auto H = Visibility::Hidden;
constexpr auto E = Availability::Enabled;
constexpr auto D = Availability::Disabled;
constexpr auto Hand = MouseCursor::Hand;
constexpr auto Plain = MouseCursor::Default;
constexpr auto Auto = AutoSizing::On;
constexpr auto Fixed = AutoSizing::Off;
constexpr auto Img = ControlKind::Image;
constexpr auto Bar = ControlKind::ProgressBar;
constexpr auto Btn = ControlKind::ImageButton;
constexpr auto Lbl = ControlKind::Label;
constexpr auto Pnl = ControlKind::Panel;

// Automatic sizing stays off, as no parameter sets it. The trailing defaults are positional, so a
// row that needs a cursor must also spell out alignment and wrap, as PassRecovery does.
ControlLayout Label(const char* name, int left, int top, int width, int height, int tag, Visibility visibility,
                  Availability availability, const char* caption, const char* face, int font_height, TRgba colour,
                  TextAlignment alignment = TextAlignment::Left, WordWrap wrap = WordWrap::Off,
                  MouseCursor cursor = Plain) {
  // Values bind by member order in ControlLayout. Left, top, width, height and tag are all ints,
  // so a swapped pair still compiles.
  ControlLayout layout{name, Lbl, left, top, width, height, tag, visibility, availability, cursor};
  layout.caption = caption;
  layout.fontFace = face;
  layout.fontHeight = font_height;
  layout.colour = colour;
  layout.alignment = alignment;
  layout.wrap = wrap;
  return layout;
}

// Bars take tag 1, visible and enabled, with the default cursor; a row chooses only its place,
// size and peak offset.
ControlLayout ProgressBar(const char* name, int left, int top, int width, int height, int peak_offset_x) {
  ControlLayout layout{name, Bar, left, top, width, height, 1, V, E};
  layout.max = 100;
  layout.peakOffsetX = peak_offset_x;
  return layout;
}

// Frame count and interval are not parameters, so a button keeps 1 and 1000 unless the caller
// changes the returned value.
ControlLayout Button(const char* name, int left, int top, int width, int height, int tag, Visibility visibility,
                   Availability availability, MouseCursor cursor, AutoSizing auto_size) {
  return ControlLayout{name, Btn, left, top, width, height, tag, visibility, availability, cursor, auto_size};
}

const std::array<ControlLayout, 29>& Layouts() {
  // The lambda lets one row be adjusted before the array becomes const. Initialisation of a local
  // static runs once, even with concurrent first calls.
  static const std::array<ControlLayout, 29> layouts = [] {
    // Prepared apart from the list because it needs its own frame values; it is copied into the
    // eighth slot below.
    ControlLayout start = Button("StartBtn", 183, 390, 330, 57, 0, V, D, Hand, Fixed);
    start.framesCount = 48;
    start.interval = 30;
    // The size 29 is repeated in each array type here and must change with the rows. An extra row
    // fails to compile, but a missing one leaves a last entry with a null name. Tags are not
    // unique: secondlangBtn and SwitchBtn_PT both carry 100. Visibility is independent of
    // position: Info is visible at left 1182, beyond the form width of 1140.
    return std::array<ControlLayout, 29>{
        ControlLayout{"background", Img, 0, 0, 1140, 720, 0, V, E, Plain, Auto},
        ProgressBar("file_progress", 1211, 8, 661, 18, -1),
        Button("CloseBtn", 908, 85, 13, 14, 0, V, E, Hand, Auto),
        ProgressBar("total_progress", 232, 472, 552, 37, -25),
        Button("MinBtn", 923, 115, 13, 14, 0, V, E, Hand, Auto),
        Button("FbBtn", 1259, 250, 32, 32, 0, V, E, Hand, Auto),
        Label("downloadStatus", 567, 451, 188, 19, 1, V, E, "", kInter, 13, Rgb(143, 149, 152), TextAlignment::Right),
        start,
        Button("FullCheckBtn", 771, 512, 19, 17, 0, V, D, Hand, Fixed),
        Label("lblStatus", 230, 513, 538, 20, 1, V, E, "Loading...", kInter, 13, Rgb(168, 172, 174)),
        Button("engBtn", 1182, 250, 32, 32, 0, H, D, Plain, Fixed),
        Button("secondlangBtn", 1182, 298, 32, 32, 100, H, D, Plain, Fixed),
        Label("speedStatus", 1150, 36, 115, 17, 1, V, E, "", kInter, 12, Rgb(65, 89, 105)),
        Label("fileProgress", 1211, 68, 120, 17, 1, V, E, "File Progress", kCambria, 15, Rgb(204, 195, 168)),
        Label("totalProgress", 1211, 115, 120, 17, 1, V, E, "Total Progress", kCambria, 15, Rgb(204, 195, 168)),
        Button("WebsiteBtn", 128, 241, 28, 28, 0, V, E, Hand, Auto),
        Button("DiscordBtn", 128, 301, 28, 28, 0, V, E, Hand, Auto),
        Button("YouTubeBtn", 1259, 298, 32, 32, 0, V, E, Hand, Auto),
        Button("thirdlangBtn", 1182, 346, 32, 32, 200, H, D, Plain, Fixed),
        Label("PassRecovery", 1182, 526, 156, 16, 0, V, E, "", kInter, 13, Rgb(69, 66, 60), TextAlignment::Right,
              WordWrap::Off, Hand),
        Label("Info", 1182, 400, 299, 52, 1, V, E, "", kInter, 13, Rgb(146, 141, 132), TextAlignment::Center,
              WordWrap::On),
        Label("Media", 1182, 474, 172, 36, 1, V, E, "", kInter, 12, Rgb(254, 254, 254), TextAlignment::Right,
              WordWrap::On),
        Label("Percentage", 717, 451, 70, 19, 1, V, E, "", kInter, 13, Rgb(183, 26, 26), TextAlignment::Right),
        Label("Downloaded", 8, 8, 405, 20, 1, H, D, "", kInter, 15, Rgb(117, 97, 86)),
        Button("SwitchBtn_SP", 1182, 150, 100, 40, 200, V, E, Plain, Auto),
        Button("SwitchBtn_PT", 1109, 31, 23, 17, 100, H, D, Hand, Auto),
        Button("SwitchBtn_EN", 1109, 8, 23, 17, 0, H, D, Hand, Auto),
        Button("AccountBtn", 128, 271, 28, 28, 0, V, E, Hand, Auto),
        ControlLayout{"Panel1", Pnl, 1182, 566, 263, 160, 0, H, D},
    };
  }();
  return layouts;
}

}  // namespace

// The span owns nothing; it stays valid because the array has static storage.
std::span<const ControlLayout> FormControlLayouts() { return Layouts(); }
