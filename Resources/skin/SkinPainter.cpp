// skinpaint OUT: paints the default skin.
//   OUT/pack/<identifier>.png     the image pack's images (backgrounds -1, -2, -3;
//                                 Full check L + 50..52 and Start L + 53..55 for the
//                                 languages L = 0, 100, 200)
//   OUT/pictures/<Control>.<Property>.png   the form's own pictures, by name
//                                 (e.g. file_progress.Background, CloseBtn.OverPict)
// Everything is drawn from code, so the skin's sources are this file.
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>

#include "Resources/skin/Canvas.h"

namespace {

using skin::Canvas;
using skin::Rgba;

constexpr int kStartFrames = 48;  // StartBtn's FramesCount
constexpr int kStartWidth = 330, kStartHeight = 57;

std::string g_out;

void Save(const Canvas& canvas, const std::string& relative) {
  skin::WritePng(g_out + "/" + relative, canvas.Width(), canvas.Height(), canvas.Bytes());
}

// The three languages share the layout; each has its own accent colour.
Rgba Accent(int language) {
  switch (language) {
    case 100: return Rgba{0.35f, 0.78f, 0.52f, 1};
    case 200: return Rgba{0.93f, 0.45f, 0.36f, 1};
    default: return Rgba{0.96f, 0.72f, 0.30f, 1};
  }
}

void PaintBackground(int id, int language) {
  Canvas canvas(1140, 720);
  const Rgba top{0.07f, 0.09f, 0.14f, 1}, bottom{0.02f, 0.03f, 0.05f, 1};
  const Rgba glow = Scaled(Accent(language), 0.45f);
  canvas.Fill([&](float x, float y) {
    const Rgba base = Mix(top, bottom, y / 720);
    const float d = std::hypot((x - 350) / 520, (y - 280) / 380);
    return Mix(base, glow, 0.55f * std::exp(-3.0f * d * d));
  });
  // Panel behind the status line and the progress bars, and a thin accent rule.
  canvas.Draw(skin::RoundedBox(205, 372, 812, 548, 14), Rgba{0, 0, 0, 0.35f});
  canvas.Draw(skin::Capsule(232, 460, 784, 460, 0.6f), Scaled(Accent(language), 0.7f));
  // Soft edges: the window fades out over its last pixels, with rounded corners.
  canvas.Mask(skin::RoundedBox(10, 10, 1130, 710, 30), 14);
  Save(canvas, "pack/" + std::to_string(id) + ".png");
}

enum class State { Disabled, Up, Over, Down };

Rgba StateColour(const Rgba& colour, State state) {
  switch (state) {
    case State::Disabled: return Rgba{0.38f, 0.39f, 0.41f, colour.a};
    case State::Over: return Scaled(colour, 1.25f);
    case State::Down: return Scaled(colour, 0.75f);
    case State::Up: break;
  }
  return colour;
}

void PaintFullCheck(int language, State state, int id) {
  Canvas canvas(19, 17);
  const Rgba colour = StateColour(Accent(language), state);
  canvas.Draw(skin::RoundedBox(0.5f, 0.5f, 18.5f, 16.5f, 4), Rgba{0.10f, 0.12f, 0.16f, 0.9f});
  // A circular arrow: a ring with a gap and an arrow head.
  const auto ring = skin::Ring(9.5f, 8.5f, 4.5f, 1.0f);
  const auto gap = skin::RoundedBox(9.5f, 2.0f, 16, 8.5f, 0);
  canvas.Draw([=](float x, float y) { return std::max(ring(x, y), -gap(x, y)); }, colour);
  canvas.Draw(skin::Triangle(9.0f, 1.5f, 13.0f, 4.0f, 9.0f, 6.5f), colour);
  Save(canvas, "pack/" + std::to_string(id) + ".png");
}

// One frame of the Start button; `shine` in 0..1 moves a highlight across it.
Canvas StartFrame(int language, State state, float shine) {
  Canvas canvas(kStartWidth, kStartHeight);
  const Rgba colour = StateColour(Accent(language), state);
  const auto body = skin::RoundedBox(1, 1, kStartWidth - 1, kStartHeight - 1, 12);
  canvas.Draw(body, [&](float, float y) { return Mix(Scaled(colour, 1.15f), Scaled(colour, 0.7f), y / kStartHeight); });
  if (state != State::Disabled) {
    const float centre = -60 + shine * (kStartWidth + 120);
    canvas.Draw(body, [&](float x, float y) {
      const float d = (x + 0.4f * y) - centre;
      return Rgba{1, 1, 1, 0.35f * std::exp(-d * d / 400)};
    });
  }
  canvas.Draw(skin::Triangle(150, 16, 150, 41, 174, 28.5f), Rgba{0.08f, 0.08f, 0.10f, 0.85f});
  for (int dot = 0; dot <= language / 100; ++dot) {
    canvas.Draw(skin::Circle(300 - 9.0f * dot, 28.5f, 2.5f), Rgba{0.08f, 0.08f, 0.10f, 0.6f});
  }
  return canvas;
}

// Frame strip: strip 0 is frame 0; strip k holds frame k XOR frame k - 1 in its
// colour bytes, with the alpha of strip 0.
void PaintStartStrip(int language, int id) {
  const std::size_t frame_bytes = static_cast<std::size_t>(kStartWidth) * kStartHeight * 4;
  std::vector<std::uint8_t> strip;
  std::vector<std::uint8_t> previous;
  for (int k = 0; k < kStartFrames; ++k) {
    const auto frame = StartFrame(language, State::Up, static_cast<float>(k) / (kStartFrames - 1)).Bytes();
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

void PaintProgress(const std::string& name, int width, int height, const Rgba& fill, int peak_width) {
  Canvas background(width, height);
  background.Fill([&](float, float y) { return Mix(Rgba{0.05f, 0.06f, 0.08f, 1}, Rgba{0.11f, 0.12f, 0.15f, 1}, y / height); });
  Save(background, "pictures/" + name + ".Background.png");
  Canvas bar(width, height);
  bar.Fill([&](float x, float y) {
    const Rgba across = Mix(Scaled(fill, 0.8f), fill, x / width);
    return Mix(Scaled(across, 1.3f), Scaled(across, 0.75f), y / height);
  });
  Save(bar, "pictures/" + name + ".Bar.png");
  Canvas peak(peak_width, height);
  peak.Fill([&](float x, float y) {
    const float dx = (x - peak_width / 2.0f) / (peak_width / 2.0f), dy = (y - height / 2.0f) / (height / 2.0f);
    return Rgba{1, 1, 1, 0.8f * std::exp(-3.0f * (dx * dx + dy * dy))};
  });
  Save(peak, "pictures/" + name + ".Peak.png");
}

void PaintDecoration(const std::string& name, int width, int height) {
  Canvas decoration(width, height);
  // A gloss over the upper half and a thin frame; the inside stays see-through.
  decoration.Draw(skin::RoundedBox(2, 2, width - 2.0f, height / 2.0f, 4), Rgba{1, 1, 1, 0.10f});
  const auto outer = skin::RoundedBox(0, 0, static_cast<float>(width), static_cast<float>(height), 6);
  const auto inner = skin::RoundedBox(1.5f, 1.5f, width - 1.5f, height - 1.5f, 5);
  decoration.Draw([=](float x, float y) { return std::max(outer(x, y), -inner(x, y)); }, Rgba{0.75f, 0.68f, 0.52f, 0.9f});
  Save(decoration, "pictures/" + name + ".Decoration.png");
}

// The four pictures of a form button: its glyph on a round or square plate.
void PaintButton(const std::string& name, int width, int height, const std::function<void(Canvas&, Rgba)>& glyph,
                 bool plate = true) {
  const struct {
    const char* property;
    State state;
  } pictures[] = {{"Picture", State::Up}, {"UpPict", State::Up}, {"OverPict", State::Over}, {"DownPict", State::Down}};
  for (const auto& picture : pictures) {
    Canvas canvas(width, height);
    const Rgba ink = StateColour(Rgba{0.80f, 0.78f, 0.72f, 1}, picture.state);
    if (plate) {
      canvas.Draw(skin::Circle(width / 2.0f, height / 2.0f, std::min(width, height) / 2.0f - 0.5f),
                  StateColour(Rgba{0.16f, 0.18f, 0.22f, 0.95f}, picture.state));
    }
    glyph(canvas, ink);
    Save(canvas, "pictures/" + name + "." + picture.property + ".png");
  }
}

void PaintFlagButton(const std::string& name, int width, int height, int language) {
  PaintButton(
      name, width, height,
      [=](Canvas& c, Rgba ink) {
        const float band = height / 3.0f;
        const Rgba colours[3] = {Scaled(Accent(language), ink.r / 0.80f), ink, Scaled(Accent(language), 0.6f)};
        for (int i = 0; i < 3; ++i) {
          c.Draw(skin::RoundedBox(0.5f, 0.5f + band * i, width - 0.5f, band * (i + 1) - 0.5f, 2), colours[i]);
        }
      },
      false);
}

void PaintFormPictures() {
  PaintProgress("file_progress", 661, 18, Rgba{0.25f, 0.70f, 0.85f, 1}, 15);
  PaintProgress("total_progress", 552, 37, Rgba{0.95f, 0.70f, 0.28f, 1}, 50);
  PaintDecoration("total_progress", 552, 37);
  PaintButton("CloseBtn", 13, 14, [](Canvas& c, Rgba ink) {
    c.Draw(skin::Capsule(3, 3.5f, 10, 10.5f, 1), ink);
    c.Draw(skin::Capsule(10, 3.5f, 3, 10.5f, 1), ink);
  }, false);
  PaintButton("MinBtn", 13, 14, [](Canvas& c, Rgba ink) { c.Draw(skin::Capsule(3, 10, 10, 10, 1), ink); }, false);
  const auto facebook = [](Canvas& c, Rgba ink) {
    c.Draw(skin::Capsule(17, 11, 17, 24, 1.6f), ink);
    c.Draw(skin::Capsule(17, 10, 21, 8, 1.6f), ink);
    c.Draw(skin::Capsule(13.5f, 15, 20.5f, 15, 1.4f), ink);
  };
  PaintButton("FbBtn", 32, 32, facebook);
  PaintButton("YouTubeBtn", 32, 32, [](Canvas& c, Rgba ink) {
    c.Draw(skin::RoundedBox(8, 10, 24, 22, 3), ink);
    c.Draw(skin::Triangle(14, 12.5f, 14, 19.5f, 19.5f, 16), Rgba{0.16f, 0.18f, 0.22f, 1});
  });
  PaintButton("WebsiteBtn", 28, 28, [](Canvas& c, Rgba ink) {
    c.Draw(skin::Ring(14, 14, 8, 0.8f), ink);
    c.Draw([](float x, float y) { return std::abs(std::hypot((x - 14) * 2.2f, y - 14) - 8) - 0.9f; }, ink);
    c.Draw(skin::Capsule(6.5f, 14, 21.5f, 14, 0.7f), ink);
  });
  PaintButton("DiscordBtn", 28, 28, [](Canvas& c, Rgba ink) {
    c.Draw(skin::RoundedBox(7, 9, 21, 19, 4.5f), ink);
    c.Draw(skin::Circle(11.5f, 14, 1.6f), Rgba{0.16f, 0.18f, 0.22f, 1});
    c.Draw(skin::Circle(16.5f, 14, 1.6f), Rgba{0.16f, 0.18f, 0.22f, 1});
  });
  PaintButton("AccountBtn", 28, 28, [](Canvas& c, Rgba ink) {
    c.Draw(skin::Circle(14, 11, 3.5f), ink);
    const auto shoulders = skin::Circle(14, 23, 7);
    const auto cut = skin::RoundedBox(0, 21, 28, 28, 0);
    c.Draw([=](float x, float y) { return std::max(shoulders(x, y), -cut(x, y)); }, ink);
  });
  PaintFlagButton("engBtn", 32, 32, 0);
  PaintFlagButton("secondlangBtn", 32, 32, 100);
  PaintFlagButton("thirdlangBtn", 32, 32, 200);
  PaintFlagButton("SwitchBtn_EN", 23, 17, 0);
  PaintFlagButton("SwitchBtn_PT", 23, 17, 100);
  PaintFlagButton("SwitchBtn_SP", 100, 40, 200);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: skinpaint OUT\n";
    return 2;
  }
  g_out = argv[1];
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
      Save(StartFrame(language, State::Disabled, 0), "pack/" + std::to_string(language + 53) + ".png");
      PaintStartStrip(language, language + 54);
      Save(StartFrame(language, State::Over, 0.5f), "pack/" + std::to_string(language + 55) + ".png");
    }
    PaintFormPictures();
  } catch (const std::exception& error) {
    std::cerr << "skinpaint: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
