// skinpaint OUT FONTS: paints the default skin.
//   OUT/pack/<identifier>.png     the image pack's images (backgrounds -1, -2, -3;
//                                 Full check L + 50..52 and Start L + 53..55 for the
//                                 languages L = 0, 100, 200)
//   OUT/pictures/<Control>.<Property>.png   the form's own pictures, by name
//                                 (e.g. file_progress.Background, CloseBtn.OverPict),
//                                 and the launcher's icon (Icon.png)
//   FONTS                         the folder of the Inter font files
// Everything is drawn from code and the Inter fonts, so the skin's sources are
// this file, Canvas.* and SkinText.*.
//
// The design: a moonlit northern fortress on the right of a dusk sky, a gold
// ornament on the left where a studio puts its game's name (the default art names
// no game and no studio), a dark glass panel under the Start button, the total bar and the
// status line, small plates behind the window buttons and the three links, and a
// parchment ribbon in the top-left corner that comes with the "downloaded" line
// (it is the Downloaded label's own picture, so it shows only with its text).
// The three backgrounds differ by the colour of their sky (dusk gold, aurora
// green, ember red), one per language.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Resources/skin/Canvas.h"
#include "Resources/skin/SkinText.h"

namespace {

using skin::Canvas;
using skin::Mix;
using skin::Rgba;
using skin::Scaled;

constexpr int kWidth = 1140, kHeight = 720;
constexpr int kStartFrames = 48;  // StartBtn's FramesCount
constexpr int kStartWidth = 330, kStartHeight = 57;

std::string g_out;
std::string g_fonts;

std::string Font(const char* file) { return g_fonts + "/" + file; }

// Every text painted into the skin, for OUT/texts.txt: a line each, the image it
// went into (the next one saved after it was rendered), a tab, the text. The
// tests read it to keep names of games and studios out of the default art.
std::vector<std::string> g_pending_texts;
std::string g_texts;

skin::TextMask Text(const std::string& font, int size, const std::string& text, int tracking = 0) {
  g_pending_texts.push_back(text);
  return skin::RenderText(font, size, text, tracking);
}

void Save(const Canvas& canvas, const std::string& relative) {
  skin::WritePng(g_out + "/" + relative, canvas.Width(), canvas.Height(), canvas.Bytes());
  for (const std::string& text : g_pending_texts) g_texts += relative + "\t" + text + "\n";
  g_pending_texts.clear();
}

Rgba Rgb(int r, int g, int b, float a = 1) { return Rgba{r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// ---- noise for ridges, stars and fog ----

float Hash(int x, int y) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFFF) / 16777215.0f;
}

float Noise1(float x, int seed) {
  const int i = static_cast<int>(std::floor(x));
  const float f = x - i;
  const float t = f * f * (3 - 2 * f);
  return Hash(i, seed) * (1 - t) + Hash(i + 1, seed) * t;
}

float Ridge(float x, float scale, int seed) {
  float value = 0, amplitude = 1, total = 0;
  for (int octave = 0; octave < 5; ++octave) {
    value += amplitude * Noise1(x / scale, seed + octave * 17);
    total += amplitude;
    amplitude *= 0.5f;
    scale *= 0.5f;
  }
  return value / total;
}

// ---- one colour scheme per language ----

struct Scheme {
  Rgba skyTop, skyHorizon, glow, accent;
};

Scheme SchemeFor(int language) {
  switch (language) {
    case 100: return {Rgb(6, 14, 20), Rgb(22, 58, 60), Rgb(70, 190, 150), Rgb(120, 214, 170)};
    case 200: return {Rgb(14, 8, 12), Rgb(70, 28, 30), Rgb(220, 90, 60), Rgb(236, 130, 96)};
    default: return {Rgb(8, 11, 22), Rgb(58, 44, 56), Rgb(236, 168, 88), Rgb(232, 190, 120)};
  }
}

const Rgba kGoldLight = Rgb(250, 226, 168);
const Rgba kGoldDark = Rgb(178, 126, 58);
const Rgba kPanel = Rgb(12, 13, 19, 0.90f);
const Rgba kPanelBorder = Rgb(214, 178, 112, 0.45f);

// ---- the background ----

// Height of the fortress silhouette above its base line at x (0 = none).
bool InFortress(float x, float y) {
  // Rock the fortress stands on.
  const float rock_top = 430 - 70 * std::exp(-std::pow((x - 900) / 150, 2.0f)) + 6 * Ridge(x, 40, 5);
  if (y > rock_top) return true;
  struct Tower {
    float left, right, top;
  };
  const Tower towers[] = {{800, 836, 300}, {846, 952, 338}, {872, 912, 250}, {962, 990, 318}, {1000, 1016, 360}};
  for (const Tower& tower : towers) {
    if (x < tower.left || x > tower.right || y < tower.top - 14) continue;
    if (y >= tower.top) return true;
    // Battlements: teeth of 8 px every 14 px.
    if (std::fmod(x - tower.left, 14.0f) < 8) return true;
  }
  // The keep's spire.
  if (std::abs(x - 892) < (y - 196) * 0.28f && y > 196 && y < 252) return true;
  // Walls between the towers.
  return x > 760 && x < 1040 && y > 372;
}

bool FortressWindow(float x, float y) {
  const struct {
    float x, y;
  } windows[] = {{818, 320}, {818, 344}, {886, 276}, {898, 276}, {870, 360}, {925, 356}, {975, 340}, {892, 310}};
  for (const auto& w : windows) {
    if (x >= w.x && x < w.x + 4 && y >= w.y && y < w.y + 8) return true;
  }
  return false;
}

void PaintBackground(int id, int language) {
  const Scheme scheme = SchemeFor(language);
  Canvas canvas(kWidth, kHeight);
  const float moon_x = 1036, moon_y = 196;
  canvas.Fill([&](float x, float y) {
    // Sky: deep at the top, warm towards the horizon, a glow around the moon.
    Rgba colour = Mix(scheme.skyTop, scheme.skyHorizon, std::pow(std::clamp(y / 470, 0.0f, 1.0f), 1.6f));
    const float moon_distance = std::hypot(x - moon_x, y - moon_y);
    colour = Mix(colour, Scaled(scheme.glow, 0.55f), 0.55f * std::exp(-moon_distance / 170));
    // Stars in the upper sky, fading towards the horizon and the moon.
    const int sx = static_cast<int>(x), sy = static_cast<int>(y);
    const float star = Hash(sx, sy);
    if (star > 0.9985f && y < 380) {
      const float fade = (1 - y / 380) * std::clamp((moon_distance - 90) / 200, 0.0f, 1.0f);
      colour = Mix(colour, Rgb(235, 235, 255), fade * (star - 0.9985f) / 0.0015f);
    }
    // The moon.
    if (moon_distance < 40) {
      // Lit from the upper left, with a few darker seas.
      float shade = 1.0f - 0.18f * std::clamp(((x - moon_x) + (y - moon_y)) / 80 + 0.3f, 0.0f, 1.0f);
      const struct {
        float dx, dy, r;
      } seas[] = {{-12, -8, 9}, {8, 6, 12}, {-4, 16, 6}, {16, -14, 5}};
      for (const auto& sea : seas) {
        const float d = std::hypot(x - moon_x - sea.dx, y - moon_y - sea.dy);
        shade *= 1.0f - 0.06f * std::clamp((sea.r - d) / 3, 0.0f, 1.0f);
      }
      colour = Mix(colour, Scaled(Rgb(246, 238, 214), shade), std::clamp(40 - moon_distance, 0.0f, 1.0f));
    }
    // Far mountains, misty.
    const float far = 410 - 120 * Ridge(x, 420, 3);
    if (y > far) colour = Mix(colour, Mix(scheme.skyHorizon, Rgb(26, 28, 44), 0.55f), 0.85f);
    // The fortress on its rock, with lit windows.
    if (InFortress(x, y)) colour = FortressWindow(x, y) ? Scaled(scheme.accent, 1.1f) : Rgb(13, 13, 21);
    // Near hills, with a fringe of pines along their ridge.
    const auto near_ridge = [](float at) { return 520 - 70 * Ridge(at + 300, 300, 11); };
    const float near = near_ridge(x);
    bool pine = false;
    const int cell = static_cast<int>(std::floor(x / 13));
    for (int i = cell - 2; i <= cell + 2 && !pine; ++i) {
      const float trunk = i * 13 + 13 * Hash(i, 77);
      const float base = near_ridge(trunk) + 6;
      const float top = base - 18 - 34 * Hash(i, 78);
      pine = y > top && y < base && std::abs(x - trunk) < (y - top) * 0.3f;
    }
    if (y > near || pine) colour = Mix(Rgb(10, 11, 17), Rgb(6, 7, 11), std::max(0.0f, y - near) / 200);
    // Fog drifting over the valley.
    const float fog = std::exp(-std::pow((y - 470) / 42, 2.0f)) * (0.5f + 0.5f * Ridge(x, 160, 23));
    colour = Mix(colour, Scaled(scheme.skyHorizon, 1.4f), 0.28f * fog);
    // Vignette.
    const float dx = (x - kWidth / 2.0f) / (kWidth / 2.0f), dy = (y - kHeight / 2.0f) / (kHeight / 2.0f);
    colour = Scaled(colour, 1 - 0.38f * std::clamp(dx * dx * 0.6f + dy * dy, 0.0f, 1.0f));
    colour.a = 1;
    return colour;
  });

  // Where a studio puts its game's name, an ornament that names nothing: two gold
  // rules meeting at a diamond, a ring around it and a smaller diamond at each end.
  const float ornament_x = 420, ornament_y = 184;
  const Rgba rule = Rgb(214, 178, 112, 0.7f);
  canvas.Draw(skin::Capsule(196, ornament_y, ornament_x - 34, ornament_y, 0.8f), rule);
  canvas.Draw(skin::Capsule(ornament_x + 34, ornament_y, 644, ornament_y, 0.8f), rule);
  canvas.Draw(skin::Ring(ornament_x, ornament_y, 22, 1.2f), rule);
  canvas.Draw(skin::Triangle(ornament_x - 13, ornament_y, ornament_x, ornament_y - 12, ornament_x + 13, ornament_y),
              kGoldLight);
  canvas.Draw(skin::Triangle(ornament_x - 13, ornament_y, ornament_x, ornament_y + 12, ornament_x + 13, ornament_y),
              kGoldDark);
  for (const float end_x : {190.0f, 650.0f}) {
    canvas.Draw(skin::Triangle(end_x - 6, ornament_y, end_x, ornament_y - 5, end_x + 6, ornament_y), kGoldLight);
    canvas.Draw(skin::Triangle(end_x - 6, ornament_y, end_x, ornament_y + 5, end_x + 6, ornament_y), kGoldDark);
  }

  // The panel under Start, the total bar, its labels and the status line.
  const auto panel = skin::RoundedBox(160, 372, 814, 552, 18);
  canvas.Draw(skin::RoundedBox(150, 366, 824, 566, 26), Rgb(0, 0, 0, 0.35f), 22);  // shadow
  canvas.Draw(panel, [](float, float y) { return Mix(Rgb(20, 21, 30, 0.92f), kPanel, (y - 372) / 180); });
  const auto inner = skin::RoundedBox(161.5f, 373.5f, 812.5f, 550.5f, 16.5f);
  canvas.Draw([=](float x, float y) { return std::max(panel(x, y), -inner(x, y)); }, kPanelBorder);
  canvas.Draw(skin::Capsule(190, 374, 784, 374, 0.5f), Rgb(255, 236, 190, 0.25f));

  // Plates behind the window buttons and behind the three links.
  const auto window_plate = skin::RoundedBox(897, 76, 946, 139, 12);
  canvas.Draw(window_plate, kPanel);
  canvas.Draw(window_plate, Rgba{0, 0, 0, 0});
  const auto window_inner = skin::RoundedBox(898.5f, 77.5f, 944.5f, 137.5f, 10.5f);
  canvas.Draw([=](float x, float y) { return std::max(window_plate(x, y), -window_inner(x, y)); }, kPanelBorder);
  const auto link_plate = skin::RoundedBox(118, 231, 166, 339, 22);
  canvas.Draw(link_plate, kPanel);
  const auto link_inner = skin::RoundedBox(119.5f, 232.5f, 164.5f, 337.5f, 20.5f);
  canvas.Draw([=](float x, float y) { return std::max(link_plate(x, y), -link_inner(x, y)); }, kPanelBorder);

  // Soft edges: the window fades out over its outer pixels, with rounded corners.
  // The top-left corner is squarer and reaches further out, so that the
  // Downloaded label's ribbon (8, 8, 405 x 20) lies on opaque art: without a
  // compositor the window keeps only the art's opaque half.
  const auto card = skin::RoundedBox(7, 7, kWidth - 7.0f, kHeight - 7.0f, 24);
  const auto ribbon_corner = skin::RoundedBox(2, 2, 440, 40, 8);
  canvas.Mask([=](float x, float y) { return std::min(card(x, y), ribbon_corner(x, y)); }, 12);
  Save(canvas, "pack/" + std::to_string(id) + ".png");
}

// ---- Start and Full check ----

enum class State { Disabled, Up, Over, Down };

const char* PlayText(int language) {
  switch (language) {
    case 100: return "JOGAR";
    case 200: return "JUGAR";
    default: return "PLAY";
  }
}

// One frame of the Start button; `phase` in 0..1 moves a shine across it and
// breathes its glow.
Canvas StartFrame(int language, State state, float phase, const skin::TextMask& text) {
  Canvas canvas(kStartWidth, kStartHeight);
  const auto body = skin::RoundedBox(1.5f, 1.5f, kStartWidth - 1.5f, kStartHeight - 1.5f, 11);
  const auto inner = skin::RoundedBox(3.5f, 3.5f, kStartWidth - 3.5f, kStartHeight - 3.5f, 9);
  const bool disabled = state == State::Disabled;
  const float pulse = disabled ? 1 : 1 + 0.05f * std::sin(phase * 2 * 3.14159265f);
  const float lift = state == State::Over ? 1.12f : state == State::Down ? 0.86f : 1.0f;
  const Rgba top = disabled ? Rgb(96, 96, 102) : Scaled(Rgb(250, 214, 136), pulse * lift);
  const Rgba bottom = disabled ? Rgb(56, 57, 64) : Scaled(Rgb(172, 112, 40), pulse * lift);
  canvas.Draw(body, disabled ? Rgb(30, 30, 36) : Rgb(86, 54, 18));
  canvas.Draw(inner, [&](float, float y) { return Mix(top, bottom, (y - 3) / (kStartHeight - 6)); });
  // Upper gloss.
  canvas.Draw(skin::RoundedBox(5, 5, kStartWidth - 5.0f, kStartHeight / 2.0f, 8), Rgb(255, 255, 255, disabled ? 0.06f : 0.16f));
  if (!disabled) {
    const float centre = -80 + phase * (kStartWidth + 160);
    canvas.Draw(inner, [&](float x, float y) {
      const float d = (x + 0.5f * (y - kStartHeight / 2.0f)) - centre;
      return Rgba{1, 1, 1, 0.42f * std::exp(-d * d / 260)};
    });
  }
  const float left = (kStartWidth - text.width) / 2.0f;
  const float text_top = (kStartHeight - text.height) / 2.0f + 1;
  if (disabled) {
    skin::DrawText(canvas, text, left, text_top, [](float, float) { return Rgb(150, 150, 156, 0.85f); });
  } else {
    skin::DrawText(canvas, text, left, text_top + 1, [](float, float) { return Rgb(255, 240, 200, 0.55f); });
    skin::DrawText(canvas, text, left, text_top, [](float, float) { return Rgb(52, 30, 8); });
  }
  return canvas;
}

// Frame strip: strip 0 is frame 0; strip k holds frame k XOR frame k - 1 in its
// colour bytes, with the alpha of strip 0.
void PaintStartStrip(int language, int id, const skin::TextMask& text) {
  const std::size_t frame_bytes = static_cast<std::size_t>(kStartWidth) * kStartHeight * 4;
  std::vector<std::uint8_t> strip;
  std::vector<std::uint8_t> previous;
  for (int k = 0; k < kStartFrames; ++k) {
    const auto frame = StartFrame(language, State::Up, static_cast<float>(k) / kStartFrames, text).Bytes();
    if (k == 0) {
      strip = frame;
    } else {
      for (std::size_t i = 0; i < frame_bytes; ++i) {
        strip.push_back(i % 4 == 3 ? strip[i] : static_cast<std::uint8_t>(frame[i] ^ previous[i]));
      }
    }
    previous = frame;
  }
  skin::WritePng(g_out + "/pack/" + std::to_string(id) + ".png", kStartWidth, kStartHeight * kStartFrames, strip);
}

void PaintFullCheck(int language, State state, int id) {
  Canvas canvas(19, 17);
  const Rgba ink = state == State::Disabled ? Rgb(96, 98, 106)
                   : state == State::Over   ? Scaled(SchemeFor(language).accent, 1.2f)
                                            : Rgb(222, 190, 128);
  canvas.Draw(skin::Circle(9.5f, 8.5f, 8.2f), Rgb(24, 25, 34, 0.95f));
  // A circular arrow: a ring with a gap and an arrow head.
  const auto ring = skin::Ring(9.5f, 8.5f, 4.6f, 1.0f);
  const auto gap = skin::RoundedBox(9.5f, 2.0f, 16, 8.5f, 0);
  canvas.Draw([=](float x, float y) { return std::max(ring(x, y), -gap(x, y)); }, ink);
  canvas.Draw(skin::Triangle(9.0f, 1.4f, 13.2f, 3.9f, 9.0f, 6.6f), ink);
  Save(canvas, "pack/" + std::to_string(id) + ".png");
}

// ---- the form's pictures ----

void PaintProgress(const std::string& name, int width, int height, const Rgba& fill, int peak_width,
                   bool decorated) {
  const float inset = decorated ? 6 : 3;
  const auto groove = skin::RoundedBox(inset, inset, width - inset, height - inset, (height - 2 * inset) / 2);
  Canvas background(width, height);
  background.Fill([&](float, float) { return Rgb(13, 14, 20); });
  background.Draw(groove, [&](float, float y) { return Mix(Rgb(4, 4, 7), Rgb(24, 25, 33), (y - inset) / (height - 2 * inset)); });
  Save(background, "pictures/" + name + ".Background.png");
  Canvas bar(width, height);
  bar.Fill([&](float, float) { return Rgb(13, 14, 20); });
  bar.Draw(groove, [&](float x, float y) {
    const float v = (y - inset) / (height - 2 * inset);
    const Rgba across = Mix(Scaled(fill, 0.72f), fill, x / width);
    Rgba colour = Mix(Scaled(across, 1.35f), Scaled(across, 0.7f), v);
    // Fine diagonal streaks give the fill some life.
    const float streak = std::fmod(x + y * 1.5f, 18.0f) < 9 ? 1.05f : 0.97f;
    return Scaled(colour, streak);
  });
  Save(bar, "pictures/" + name + ".Bar.png");
  Canvas peak(peak_width, height);
  peak.Fill([&](float x, float y) {
    const float dx = (x - peak_width / 2.0f) / (peak_width / 2.0f), dy = (y - height / 2.0f) / (height / 2.0f - inset);
    return Rgba{1, 0.95f, 0.8f, 0.75f * std::exp(-3.5f * (dx * dx + 0.6f * dy * dy))};
  });
  Save(peak, "pictures/" + name + ".Peak.png");
  if (!decorated) return;
  Canvas decoration(width, height);
  // Everything outside the groove is covered, as the background has it: the Peak,
  // drawn before the Decoration, never shows beyond the groove (at a small fill
  // its glow would reach over the frame).
  decoration.Draw([=](float x, float y) { return -groove(x, y); }, Rgb(13, 14, 20));
  // A thin gold frame around the groove and a gloss over its upper half.
  const auto outer = skin::RoundedBox(inset - 1.5f, inset - 1.5f, width - inset + 1.5f, height - inset + 1.5f,
                                      (height - 2 * inset) / 2 + 1.5f);
  decoration.Draw([=](float x, float y) { return std::max(outer(x, y), -groove(x, y)); },
                  [&](float, float y) { return Mix(Rgb(232, 200, 140, 0.9f), Rgb(140, 100, 48, 0.9f), y / height); });
  decoration.Draw(skin::RoundedBox(inset + 8, inset + 1, width - inset - 8, height / 2.0f, 6), Rgb(255, 255, 255, 0.08f));
  Save(decoration, "pictures/" + name + ".Decoration.png");
}

// What a form button's glyph sits on. Round: a dark disc with a gold ring. Faint:
// a barely visible square over the whole picture, so that no pixel of the button
// is fully transparent (those are cut out of the window: only the glyph's strokes
// would answer a click). None: the glyph draws its own plate.
enum class Plate { Round, Faint, None };

// The four pictures of a form button: its glyph on its plate.
void PaintButton(const std::string& name, int width, int height, const std::function<void(Canvas&, Rgba)>& glyph,
                 Plate plate = Plate::Round) {
  const struct {
    const char* property;
    State state;
  } pictures[] = {{"Picture", State::Up}, {"UpPict", State::Up}, {"OverPict", State::Over}, {"DownPict", State::Down}};
  for (const auto& picture : pictures) {
    Canvas canvas(width, height);
    const Rgba ink = picture.state == State::Over   ? Rgb(255, 226, 160)
                     : picture.state == State::Down ? Rgb(180, 146, 92)
                                                    : Rgb(214, 200, 172);
    if (plate == Plate::Faint) {
      canvas.Fill([](float, float) { return Rgb(26, 27, 36, 0.25f); });
      canvas.Draw(skin::RoundedBox(0.5f, 0.5f, width - 0.5f, height - 0.5f, 2.5f),
                  Rgb(214, 178, 112, picture.state == State::Over ? 0.22f : 0.09f));
    }
    if (plate == Plate::Round) {
      const float r = std::min(width, height) / 2.0f - 0.5f;
      canvas.Draw(skin::Circle(width / 2.0f, height / 2.0f, r),
                  picture.state == State::Over ? Rgb(44, 40, 36) : Rgb(26, 27, 36));
      canvas.Draw(skin::Ring(width / 2.0f, height / 2.0f, r - 0.7f, 0.6f), Rgb(214, 178, 112, 0.55f));
    }
    glyph(canvas, ink);
    Save(canvas, "pictures/" + name + "." + picture.property + ".png");
  }
}

void PaintLanguageButton(const std::string& name, int width, int height, const char* code) {
  const int size = std::max(8, height * 11 / 20);
  const skin::TextMask text = Text(Font("Inter-Bold.otf"), size, code, 1);
  PaintButton(
      name, width, height,
      [&](Canvas& c, Rgba ink) {
        c.Draw(skin::RoundedBox(0.5f, 0.5f, width - 0.5f, height - 0.5f, std::min(width, height) / 4.0f),
               Rgb(26, 27, 36, 0.95f));
        skin::DrawText(c, text, (width - text.width) / 2.0f, (height - text.height) / 2.0f,
                       [ink](float, float) { return ink; });
      },
      Plate::None);
}

// The Downloaded label's picture (its bounds, 405 x 20): a parchment ribbon with a
// pointed end, drawn under the label's text whenever the label shows.
void PaintDownloadedRibbon() {
  constexpr int kRibbonWidth = 405, kRibbonHeight = 20;
  Canvas canvas(kRibbonWidth, kRibbonHeight);
  const auto ribbon = [](float x, float y) {
    const float body = skin::RoundedBox(0, 0, 392, kRibbonHeight, 2)(x, y);
    const float tip = skin::Triangle(390, 0, kRibbonWidth, kRibbonHeight / 2.0f, 390, kRibbonHeight)(x, y);
    return std::min(body, tip);
  };
  canvas.Draw(ribbon, [](float x, float y) {
    const float grain = 0.04f * (Noise1(x / 7 + y / 3, 7) - 0.5f);
    return Scaled(Mix(Rgb(232, 216, 182), Rgb(204, 184, 146), y / kRibbonHeight), 1 + grain);
  });
  canvas.Draw(skin::Capsule(0, kRibbonHeight - 0.5f, 390, kRibbonHeight - 0.5f, 0.6f), Rgb(120, 86, 44, 0.8f));
  canvas.Draw(skin::Capsule(0, 0.5f, 390, 0.5f, 0.5f), Rgb(255, 246, 220, 0.7f));
  Save(canvas, "pictures/Downloaded.Picture.png");
}

void PaintIcon() {
  Canvas canvas(256, 256);
  const auto shield = [](float x, float y) {
    const float top = skin::RoundedBox(40, 24, 216, 150, 22)(x, y);
    const float point = skin::Triangle(40, 120, 216, 120, 128, 236)(x, y);
    return std::min(top, point) - 0;
  };
  canvas.Draw(shield, [](float, float y) { return Mix(Rgb(36, 40, 58), Rgb(12, 13, 20), y / 256); });
  const auto inner = [&](float x, float y) { return shield(x, y) + 9; };
  canvas.Draw([&](float x, float y) { return std::max(shield(x, y), -inner(x, y)); },
              [](float, float y) { return Mix(kGoldLight, kGoldDark, y / 256); });
  const skin::TextMask letter = Text(Font("InterDisplay-Bold.otf"), 130, "T");
  skin::DrawText(canvas, letter, 128 - letter.width / 2.0f, 40,
                 [](float, float y) { return Mix(kGoldLight, kGoldDark, (y - 60) / 120); });
  Save(canvas, "pictures/Icon.png");
}

void PaintFormPictures() {
  PaintProgress("file_progress", 661, 18, Rgb(90, 180, 220), 15, false);
  PaintProgress("total_progress", 552, 37, Rgb(240, 172, 70), 50, true);
  PaintButton("CloseBtn", 13, 14, [](Canvas& c, Rgba ink) {
    c.Draw(skin::Capsule(3, 3.5f, 10, 10.5f, 0.9f), ink);
    c.Draw(skin::Capsule(10, 3.5f, 3, 10.5f, 0.9f), ink);
  }, Plate::Faint);
  PaintButton("MinBtn", 13, 14, [](Canvas& c, Rgba ink) { c.Draw(skin::Capsule(3, 10, 10, 10, 0.9f), ink); },
              Plate::Faint);
  PaintButton("FbBtn", 32, 32, [](Canvas& c, Rgba ink) {
    c.Draw(skin::Capsule(17, 11, 17, 24, 1.6f), ink);
    c.Draw(skin::Capsule(17, 10, 21, 8, 1.6f), ink);
    c.Draw(skin::Capsule(13.5f, 15, 20.5f, 15, 1.4f), ink);
  });
  PaintButton("YouTubeBtn", 32, 32, [](Canvas& c, Rgba ink) {
    c.Draw(skin::RoundedBox(8, 10, 24, 22, 3), ink);
    c.Draw(skin::Triangle(14, 12.5f, 14, 19.5f, 19.5f, 16), Rgb(26, 27, 36));
  });
  PaintButton("WebsiteBtn", 28, 28, [](Canvas& c, Rgba ink) {
    c.Draw(skin::Ring(14, 14, 7.5f, 0.8f), ink);
    c.Draw([](float x, float y) { return std::abs(std::hypot((x - 14) * 2.2f, y - 14) - 7.5f) - 0.8f; }, ink);
    c.Draw(skin::Capsule(7, 14, 21, 14, 0.7f), ink);
  });
  PaintButton("DiscordBtn", 28, 28, [](Canvas& c, Rgba ink) {
    c.Draw(skin::RoundedBox(7.5f, 9, 20.5f, 18.5f, 4), ink);
    c.Draw(skin::Triangle(10, 17, 14, 17, 10, 21), ink);
    c.Draw(skin::Circle(11.5f, 13.8f, 1.3f), Rgb(26, 27, 36));
    c.Draw(skin::Circle(14, 13.8f, 1.3f), Rgb(26, 27, 36));
    c.Draw(skin::Circle(16.5f, 13.8f, 1.3f), Rgb(26, 27, 36));
  });
  PaintButton("AccountBtn", 28, 28, [](Canvas& c, Rgba ink) {
    c.Draw(skin::Circle(14, 11, 3.4f), ink);
    const auto shoulders = skin::Circle(14, 22.5f, 6.5f);
    const auto cut = skin::RoundedBox(0, 20.5f, 28, 28, 0);
    c.Draw([=](float x, float y) { return std::max(shoulders(x, y), -cut(x, y)); }, ink);
  });
  PaintLanguageButton("engBtn", 32, 32, "EN");
  PaintLanguageButton("secondlangBtn", 32, 32, "PT");
  PaintLanguageButton("thirdlangBtn", 32, 32, "ES");
  PaintLanguageButton("SwitchBtn_EN", 23, 17, "EN");
  PaintLanguageButton("SwitchBtn_PT", 23, 17, "PT");
  PaintLanguageButton("SwitchBtn_SP", 100, 40, "ES");
  PaintDownloadedRibbon();
  PaintIcon();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: skinpaint OUT FONTS\n";
    return 2;
  }
  g_out = argv[1];
  g_fonts = argv[2];
  try {
    std::filesystem::create_directories(g_out + "/pack");
    std::filesystem::create_directories(g_out + "/pictures");
    PaintBackground(-1, 0);
    PaintBackground(-2, 100);
    PaintBackground(-3, 200);
    for (const int language : {0, 100, 200}) {
      PaintFullCheck(language, State::Disabled, language + 50);
      PaintFullCheck(language, State::Up, language + 51);
      PaintFullCheck(language, State::Over, language + 52);
      const skin::TextMask text = Text(Font("Inter-Bold.otf"), 26, PlayText(language), 6);
      Save(StartFrame(language, State::Disabled, 0, text), "pack/" + std::to_string(language + 53) + ".png");
      PaintStartStrip(language, language + 54, text);
      Save(StartFrame(language, State::Over, 0.5f, text), "pack/" + std::to_string(language + 55) + ".png");
    }
    PaintFormPictures();
    std::ofstream(g_out + "/texts.txt", std::ios::binary) << g_texts;
  } catch (const std::exception& error) {
    std::cerr << "skinpaint: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
