// packsmith strip and unstrip: frames made into a strip read back through the
// launcher's own frame reader (TImgBtn) exactly, and unstrip gives the frames back
// exactly, for RGB and RGBA frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Files.h"
#include "Framework/Graphics/Picture.h"
#include "Framework/MessageBox.h"
#include "Tests/e2e/RunProgram.h"
#include "Tests/support/TempFolder.h"
#include "Skin/ImgBtn.h"

namespace {

namespace fs = std::filesystem;
using platform::TPngColorType;
using platform::TPngImage;

// One frame is 330 x 57 pixels. Strips stack frames downwards, so the strip of 48 comes out 330
// wide and 48 * 57 = 2736 tall.
constexpr std::uint32_t kWidth = 330, kHeight = 57, kFrames = 48;

e2e::ProgramResult Packsmith(std::vector<std::string> args) {
  args.insert(args.begin(), PACKSMITH_PATH);
  return e2e::RunProgram(args);
}

TPngImage ReadPng(const std::string& path) {
  const auto bytes = platform::ReadFileBytes(path);
  // GoogleTest reports an exception that leaves a test body as a failure of that test, so a
  // missing file ends the test with its path in the message.
  if (!bytes) throw std::runtime_error("cannot read " + path);
  TPngImage image;
  image.LoadFromBytes(*bytes);
  return image;
}

void WritePng(const std::string& path, const TPngImage& image) {
  const auto bytes = image.SaveToBytes();
  testing_support::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// Frames of pseudo-random colour bytes; with alpha, every frame shares frame 0's
// alpha (a strip carries only that one).
std::vector<TPngImage> RandomFrames(TPngColorType type, std::uint32_t seed) {
  // The depth is 8 bits, so this is also the number of bytes per pixel: 330 * 57 * 3 = 56430 bytes
  // for an RGB frame, 75240 for an RGBA one.
  const std::size_t channels = type == TPngColorType::RGBA ? 4 : 3;
  std::uint32_t state = seed * 2654435761u + 7;
  const auto next = [&state] {
    // Unsigned arithmetic wraps modulo 2^32, so the same seed gives the same frames on every run
    // and a failure can be repeated. The top byte is used because the low bits of such a generator
    // repeat after short periods.
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  };
  std::vector<TPngImage> frames;
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    TPngImage frame = TPngImage::Create(type, 8, kWidth, kHeight);
    auto pixels = frame.Pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // In RGBA data the alpha is the fourth byte of each pixel, at offsets 3, 7, 11 and so on.
      const bool alpha = channels == 4 && i % 4 == 3;
      // Frame 0 draws its own alpha. It is in the vector only once its loop pass ends, so
      // frames[0] may be read from k = 1 on.
      pixels[i] = alpha ? (k == 0 ? next() : frames[0].Pixels()[i]) : next();
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

TEST(PacksmithStripE2e, StripAndUnstripRoundTripThroughTheLaunchersFrameReader) {
  for (const TPngColorType type : {TPngColorType::RGB, TPngColorType::RGBA}) {
    SCOPED_TRACE(static_cast<int>(type));
    testing_support::TempFolder folder;
    // out_dir is only named here, not created: unstrip has to make it.
    const std::string frames_dir = folder / "frames", strip_path = folder / "54.png", out_dir = folder / "out";
    fs::create_directory(frames_dir);
    const auto frames = RandomFrames(type, static_cast<std::uint32_t>(type));
    for (std::uint32_t k = 0; k < kFrames; ++k) WritePng(frames_dir + "/" + std::to_string(k) + ".png", frames[k]);

    auto result = Packsmith({"strip", frames_dir, strip_path});
    ASSERT_EQ(result.status, 0) << result.err;
    const TPngImage strip = ReadPng(strip_path);
    EXPECT_EQ(strip.ColorType(), type);
    EXPECT_EQ(strip.Width(), kWidth);
    // The height shows that all 48 frames went in, with no gap or border between them.
    EXPECT_EQ(strip.Height(), kHeight * kFrames);

    // The launcher's Start button takes the strip apart into the same frames.
    platform::MessageBoxRecorder boxes;
    TImgBtn button;
    // The button gets the size of one frame and the frame count before the picture, so that both
    // are known when SetUpPict receives the strip.
    button.SetBounds(0, 0, kWidth, kHeight);
    button.SetFramesCount(kFrames);
    platform::TPicture picture;
    picture.Assign(strip);
    button.SetUpPict(&picture);
    EXPECT_TRUE(boxes.Boxes().empty());
    const auto& read = button.Frames(TImgBtnState::Up);
    // A hard assertion, since the loop below indexes read by the frame numbers of the source.
    ASSERT_EQ(read.size(), kFrames);
    for (std::uint32_t k = 0; k < kFrames; ++k) {
      ASSERT_NE(read[k]->Png(), nullptr);
      EXPECT_TRUE(*read[k]->Png() == frames[k]) << "the button's frame " << k << " differs";
    }

    result = Packsmith({"unstrip", strip_path, out_dir});
    ASSERT_EQ(result.status, 0) << result.err;
    // The folder is new for each colour type, so the count also catches surplus files, which the
    // comparison by name would miss.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(out_dir)) ++files;
    EXPECT_EQ(files, kFrames);
    for (std::uint32_t k = 0; k < kFrames; ++k) {
      EXPECT_TRUE(ReadPng(out_dir + "/" + std::to_string(k) + ".png") == frames[k]) << "frame " << k << " differs";
    }
  }
}

// Each case gives strip a folder it must refuse, then checks the status, the whole error text and
// that no output file appeared.
TEST(PacksmithStripE2e, RefusesFramesAStripCannotCarry) {
  testing_support::TempFolder folder;
  const std::string frames_dir = folder / "frames";
  struct Case {
    const char* what;
    std::vector<TPngImage> frames;
    std::vector<std::string> args;  // after "strip FRAMES_DIR OUT"
    const char* message;
  };
  TPngImage opaque = TPngImage::Create(TPngColorType::RGBA, 8, 4, 3);
  // The copy is taken before opaque is filled with 0xFF, so the two images differ in alpha from
  // the first pixel on, which is where the message places the difference.
  TPngImage seethrough = opaque;
  for (auto& byte : opaque.Pixels()) byte = 0xFF;
  const Case cases[] = {
      {"sizes differ", {opaque, TPngImage::Create(TPngColorType::RGBA, 8, 4, 4)}, {},
       "packsmith: strip: frame 1 is 4 x 4, frame 0 is 4 x 3; all frames must have one size\n"},
      {"alpha differs", {opaque, opaque, seethrough}, {},
       "packsmith: strip: frame 2's alpha differs from frame 0's at pixel (0, 0); every frame of a strip has the "
       "alpha of frame 0\n"},
      {"a frame missing", {}, {}, "packsmith: strip: frame 1.png is missing (the last is 2.png)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Frames of the previous case would otherwise count as part of this one. On the first pass the
    // folder does not exist yet, and remove_all accepts that.
    fs::remove_all(frames_dir);
    fs::create_directory(frames_dir);
    for (std::size_t k = 0; k < c.frames.size(); ++k) WritePng(frames_dir + "/" + std::to_string(k) + ".png", c.frames[k]);
    // An empty frame list marks the case with the gap: 0.png and 2.png are there and 1.png is not,
    // which the indexed loop above could not produce.
    if (c.frames.empty()) {
      WritePng(frames_dir + "/0.png", opaque);
      WritePng(frames_dir + "/2.png", opaque);
    }
    const auto result = Packsmith({"strip", frames_dir, folder / "out.png"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.message);
    EXPECT_FALSE(fs::exists(folder / "out.png"));
  }
  // A strip whose height is not a whole number of frames.
  WritePng(folder / "odd.png", TPngImage::Create(TPngColorType::RGB, 8, 4, 10));
  // 10 rows do not divide by 3 frames: three frames of 3 rows would leave one row over.
  const auto result = Packsmith({"unstrip", folder / "odd.png", folder / "out", "--frames=3"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "packsmith: unstrip: " + (folder / "odd.png") +
                            ": the strip is 10 pixels tall, which is not 3 frames of one height\n");
}

}  // namespace
