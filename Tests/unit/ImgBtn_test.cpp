// The image button: frame strips turned into frames, the size-mismatch box, the
// display-state table, the shared frame index, FramesCount rules, Enabled and the
// timer.

#include "Skin/ImgBtn.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "Framework/Exception.h"
#include "Framework/MessageBox.h"
#include "Tests/support/PackBuilder.h"

namespace {

using platform::TMouseButton;
using platform::TPicture;
using platform::TPngColorType;
using platform::TPngImage;
using platform::TRgba;
using platform::TShiftState;

// An 8-bit RGBA strip of `frames` strips of width x height with pseudo-random
// bytes (alpha included), different for each seed.
TPngImage RandomStrip(std::uint32_t width, std::uint32_t height, std::uint32_t frames, std::uint32_t seed) {
  // A strip stacks its frames from top to bottom, so it is one frame wide and 48 frames of 57 rows
  // make it 2736 rows high.
  TPngImage strip = TPngImage::Create(TPngColorType::RGBA, 8, width, height * frames);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : strip.Pixels()) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return strip;
}

// Callers that pass PictureOf(...).get() destroy the picture at the end of that statement. Their
// later checks read the button alone, so a button that kept the pointer would be left with a
// dangling one.
std::unique_ptr<TPicture> PictureOf(const TPngImage& image) {
  auto picture = std::make_unique<TPicture>();
  picture->Assign(image);
  return picture;
}

// The displayed picture's image, or null when nothing is shown.
const TPngImage* Shown(const TImgBtn& button) { return button.Picture().Png(); }

void PressLeft(TImgBtn& b) { b.MouseDown(TMouseButton::mbLeft, TShiftState::None, 1, 1); }
void ReleaseLeft(TImgBtn& b) { b.MouseUp(TMouseButton::mbLeft, TShiftState::None, 1, 1); }

// Frame k is strip k laid over frame k - 1 by XOR of the colour bytes, so strips 1 and up hold
// differences rather than pictures. A red byte of 0x10, 0x03 and 0x01 in strips 0 to 2 gives 0x10,
// 0x13 and 0x12; alpha stays as in strip 0.
TEST(ImgBtn, AFrameStripBecomesFramesOfXoredStripsWithTheAlphaOfStripZero) {
  constexpr std::uint32_t kWidth = 330, kHeight = 57, kFrames = 48;
  TImgBtn button;
  // Size and count come before the picture, because SetUpPict cuts the strip at once by the values
  // it finds: the frames are read below without a tick.
  button.SetBounds(0, 0, kWidth, kHeight);
  button.SetFramesCount(kFrames);
  const TPngImage strip = RandomStrip(kWidth, kHeight, kFrames, 1);
  button.SetUpPict(PictureOf(strip).get());

  const auto& frames = button.Frames(TImgBtnState::Up);
  ASSERT_EQ(frames.size(), kFrames);
  const std::size_t frame_bytes = std::size_t{kWidth} * kHeight * 4;
  const auto strip_bytes = strip.Pixels();
  std::vector<std::uint8_t> expected(strip_bytes.begin(), strip_bytes.begin() + frame_bytes);
  for (std::uint32_t k = 0; k < kFrames; ++k) {
    // Strip 0 is already in the buffer; XORing it in again would turn the colours of frame 0 to
    // zero.
    if (k > 0)
      for (std::size_t i = 0; i < frame_bytes; ++i)
        if (i % 4 != 3) expected[i] ^= strip_bytes[k * frame_bytes + i];
    const TPngImage* frame = frames[k]->Png();
    ASSERT_NE(frame, nullptr) << k;
    EXPECT_EQ(frame->Width(), kWidth) << k;
    ASSERT_EQ(frame->Height(), kHeight) << k;
    EXPECT_EQ(frame->ColorType(), TPngColorType::RGBA) << k;
    EXPECT_TRUE(std::vector<std::uint8_t>(frame->Pixels().begin(), frame->Pixels().end()) == expected)
        << "frame " << k << " differs";
  }
}

TEST(ImgBtn, AStripOfTheWrongSizeShowsABoxAtEveryRebuild) {
  platform::MessageBoxRecorder boxes;
  TImgBtn button;
  button.SetName("StartBtn");
  button.SetBounds(0, 0, 330, 57);
  button.SetFramesCount(48);
  // The width is right and the height is not: 54 * 50 is 2700, while 57 rows times 48 frames need
  // 2736.
  const auto wrong = PictureOf(RandomStrip(330, 54, 50, 2));  // 330 x 2700

  button.SetUpPict(wrong.get());  // through OnChange and directly: two boxes
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  for (const auto& box : boxes.Boxes()) {
    EXPECT_EQ(box.text, "Wymiarowości się nie zgadzają w \"StartBtn\".");
    EXPECT_EQ(box.caption, "330x2700; 330x2736");
    EXPECT_EQ(box.icon, platform::MessageIcon::None);
  }
  EXPECT_TRUE(button.Frames(TImgBtnState::Up).empty());

  button.OverPict().Assign(wrong.get());  // loaded in place: OnChange alone
  EXPECT_EQ(boxes.Boxes().size(), 3u);

  // The first tick rebuilds every list once; the state shows its whole picture.
  boxes.Clear();
  // Up and Over both hold the wrong strip, so this rebuild shows two boxes; Down and Disabled have
  // no picture and add none.
  button.OnTimer(nullptr);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  ASSERT_NE(Shown(button), nullptr);
  EXPECT_EQ(Shown(button)->Height(), 2700u);
  // The second tick must not rebuild, or a bad picture would bring up new boxes at each interval.
  button.OnTimer(nullptr);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
}

// The control is 4 x 3 with two frames, so a strip would have to be 4 x 6. The palette, grey and
// 16-bit images have that size but not the 8-bit RGBA form, and the 4 x 3 one counts as a plain
// picture; each is then shown whole.
TEST(ImgBtn, PicturesThatCannotBeFramesGetNoFramesAndNoBox) {
  TPngImage palette = TPngImage::Create(TPngColorType::Palette, 8, 4, 6);
  palette.SetPalette({{1, 2, 3}});
  struct Case {
    std::string name;
    std::optional<TPngImage> image;
  };
  const Case cases[] = {
      {"exactly the control's size", testing_support::SolidImage(4, 3, TRgba{1, 2, 3, 255})},
      {"palette strip", palette},
      {"grey strip", TPngImage::Create(TPngColorType::Grey, 8, 4, 6)},
      {"16-bit strip", TPngImage::Create(TPngColorType::RGBA, 16, 4, 6)},
      {"no picture", std::nullopt},
  };
  for (const Case& c : cases) {
    platform::MessageBoxRecorder boxes;
    TImgBtn button;
    button.SetBounds(0, 0, 4, 3);
    // With a count of 1 the 4 x 3 picture would be exactly the size of a one-frame strip, and its
    // row would no longer tell a plain picture from a strip.
    button.SetFramesCount(2);
    const auto picture = c.image ? PictureOf(*c.image) : nullptr;
    button.SetUpPict(picture.get());
    button.OnTimer(nullptr);
    EXPECT_TRUE(button.Frames(TImgBtnState::Up).empty()) << c.name;
    EXPECT_TRUE(boxes.Boxes().empty()) << c.name;
    if (c.image) {
      ASSERT_NE(Shown(button), nullptr) << c.name;
      EXPECT_EQ(*Shown(button), *c.image) << c.name;
    } else {
      EXPECT_EQ(Shown(button), nullptr) << c.name;
    }
  }
}

// OnChange tells from the sending picture which list to rebuild, so a sender that is none of the
// button's own has to be refused.
TEST(ImgBtn, AChangeReportedByAForeignPictureThrows) {
  TImgBtn button;
  TPicture foreign;
  try {
    button.OnChange(&foreign);
    ADD_FAILURE() << "no exception";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid picture!");
  }
}

// Each row runs its events in order on a new button, then checks three things that can part: the
// display state, the pressed flag and the picture shown. After a press and a right release, for
// instance, the state is still Down but pressed is false, and from there a leave gives Up.
TEST(ImgBtn, DisplayStateFollowsMouseAndEnabledEvents) {
  enum Event { EnterE, LeaveE, LeftDown, LeftUp, RightDown, RightUp, Disable, Enable, Tick };
  // Kept apart from TImgBtnState because a new button is in state Up and yet shows nothing until
  // an event or a tick, as the last row expects.
  enum class Shows { Nothing, Up, Over, Down, Disabled };
  struct Case {
    std::string name;
    std::vector<Event> events;
    TImgBtnState state;
    bool pressed;
    Shows shows;
  };
  using S = TImgBtnState;
  const Case cases[] = {
      {"hover", {EnterE}, S::Over, false, Shows::Over},
      {"hover and leave", {EnterE, LeaveE}, S::Up, false, Shows::Up},
      {"press", {EnterE, LeftDown}, S::Down, true, Shows::Down},
      {"click", {EnterE, LeftDown, LeftUp}, S::Up, false, Shows::Up},
      {"release outside ends in up", {EnterE, LeftDown, LeaveE, LeftUp}, S::Up, false, Shows::Up},
      {"leave and re-enter while held", {EnterE, LeftDown, LeaveE, EnterE}, S::Down, true, Shows::Down},
      {"right press changes nothing", {EnterE, RightDown}, S::Over, false, Shows::Over},
      {"right release ends the press only", {EnterE, LeftDown, RightUp}, S::Down, false, Shows::Down},
      {"after a right release leave works", {EnterE, LeftDown, RightUp, LeaveE}, S::Up, false, Shows::Up},
      {"disable while hovered", {EnterE, Disable}, S::Disabled, false, Shows::Disabled},
      {"disabled ignores enter and leave", {Disable, EnterE, LeaveE, EnterE}, S::Disabled, false, Shows::Disabled},
      {"disabled ignores a press", {Disable, LeftDown}, S::Disabled, false, Shows::Disabled},
      {"disabled release still ends a press", {LeftDown, Disable, LeftUp}, S::Disabled, false, Shows::Disabled},
      {"enable shows up", {EnterE, Disable, Enable}, S::Up, false, Shows::Up},
      {"tick shows the current state", {EnterE, LeftDown, Tick}, S::Down, true, Shows::Down},
      {"nothing happened yet", {}, S::Up, false, Shows::Nothing},
  };
  const TPngImage up = testing_support::SolidImage(5, 4, TRgba{1, 0, 0, 255});
  const TPngImage over = testing_support::SolidImage(5, 4, TRgba{2, 0, 0, 255});
  const TPngImage down = testing_support::SolidImage(5, 4, TRgba{3, 0, 0, 255});
  const TPngImage disabled = testing_support::SolidImage(5, 4, TRgba{4, 0, 0, 255});
  for (const Case& c : cases) {
    TImgBtn button;
    button.SetBounds(0, 0, 5, 4);
    button.UpPict().Assign(up);
    button.OverPict().Assign(over);
    button.DownPict().Assign(down);
    button.DisPict().Assign(disabled);
    for (Event event : c.events) {
      switch (event) {
        case EnterE: button.MouseEnter(); break;
        case LeaveE: button.MouseLeave(); break;
        case LeftDown: PressLeft(button); break;
        case LeftUp: ReleaseLeft(button); break;
        case RightDown: button.MouseDown(TMouseButton::mbRight, TShiftState::None, 1, 1); break;
        case RightUp: button.MouseUp(TMouseButton::mbRight, TShiftState::None, 1, 1); break;
        case Disable: button.SetEnabled(false); break;
        case Enable: button.SetEnabled(true); break;
        case Tick: button.Timer().Tick(); break;
      }
    }
    EXPECT_EQ(button.DisplayState(), c.state) << c.name;
    EXPECT_EQ(button.Pressed(), c.pressed) << c.name;
    const TPngImage* shown = Shown(button);
    const TPngImage* expected = c.shows == Shows::Up         ? &up
                                : c.shows == Shows::Over     ? &over
                                : c.shows == Shows::Down     ? &down
                                : c.shows == Shows::Disabled ? &disabled
                                                             : nullptr;
    if (!expected) {
      EXPECT_EQ(shown, nullptr) << c.name;
    } else {
      ASSERT_NE(shown, nullptr) << c.name;
      EXPECT_EQ(*shown, *expected) << c.name;
    }
  }
}

// The index belongs to the button and not to a state, so a press goes on in the Down strip at the
// number where Over stood. A tick shows the frame at the index and then adds one.
TEST(ImgBtn, OneFrameIndexIsSharedByAllStates) {
  TImgBtn button;
  button.SetBounds(0, 0, 6, 5);
  button.SetFramesCount(20);
  button.SetOverPict(PictureOf(RandomStrip(6, 5, 20, 3)).get());
  button.SetDownPict(PictureOf(RandomStrip(6, 5, 20, 4)).get());
  button.MouseEnter();
  for (int i = 0; i < 17; ++i) button.OnTimer(nullptr);  // shows over frames 0..16
  ASSERT_EQ(button.FrameIndex(), 17u);
  EXPECT_EQ(*Shown(button), *button.Frames(TImgBtnState::Over)[16]->Png());
  PressLeft(button);
  // The press shows frame 17 of Down without moving the index, so the next tick shows the same
  // frame once more and then goes on to 18.
  EXPECT_EQ(*Shown(button), *button.Frames(TImgBtnState::Down)[17]->Png());
  button.OnTimer(nullptr);
  EXPECT_EQ(*Shown(button), *button.Frames(TImgBtnState::Down)[17]->Png());
  EXPECT_EQ(button.FrameIndex(), 18u);
  button.OnTimer(nullptr);
  button.OnTimer(nullptr);
  EXPECT_EQ(button.FrameIndex(), 0u);  // wraps at FramesCount
}

// Zero is a special case: it reads back as one and sets the index to 0, but the four frames built
// earlier stay.
TEST(ImgBtn, FramesCountZeroReadsOneAndKeepsTheBuiltFrames) {
  platform::MessageBoxRecorder boxes;
  TImgBtn button;
  button.SetBounds(0, 0, 6, 5);
  button.SetFramesCount(4);
  button.SetUpPict(PictureOf(RandomStrip(6, 5, 4, 5)).get());
  button.OnTimer(nullptr);
  button.OnTimer(nullptr);
  // The index has to be away from 0 here, or the reset below would pass unseen.
  ASSERT_EQ(button.FrameIndex(), 2u);

  button.SetFramesCount(0);
  EXPECT_EQ(button.FramesCount(), 1u);
  EXPECT_EQ(button.FrameIndex(), 0u);
  EXPECT_EQ(button.Frames(TImgBtnState::Up).size(), 4u);
  for (int i = 0; i < 3; ++i) {
    button.OnTimer(nullptr);
    EXPECT_EQ(*Shown(button), *button.Frames(TImgBtnState::Up)[0]->Png());
  }
  EXPECT_TRUE(boxes.Boxes().empty());

  // Any other count rebuilds the lists at the next tick: this strip no longer fits.
  button.SetFramesCount(2);
  EXPECT_EQ(button.Frames(TImgBtnState::Up).size(), 4u);
  // The rebuild wants 6 x 10, five rows times two frames, and the strip is 6 x 20, so the list is
  // emptied and one box appears.
  button.OnTimer(nullptr);
  EXPECT_TRUE(button.Frames(TImgBtnState::Up).empty());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "6x20; 6x10");
}

TEST(ImgBtn, EnabledShowsTheWholePictureUntilTheNextTick) {
  TImgBtn button;
  button.SetBounds(0, 0, 6, 5);
  button.SetFramesCount(2);
  const TPngImage strip = RandomStrip(6, 5, 2, 6);
  button.SetUpPict(PictureOf(strip).get());
  button.DisPict().Assign(testing_support::SolidImage(6, 5, TRgba{9, 9, 9, 255}));
  button.OnTimer(nullptr);  // frame 0 shown, index 1

  button.SetEnabled(false);
  EXPECT_FALSE(button.Enabled());
  EXPECT_EQ(Shown(button)->PixelRgba(0, 0), (TRgba{9, 9, 9, 255}));
  button.SetEnabled(true);
  EXPECT_TRUE(button.Enabled());
  // The whole 6 x 10 strip is shown here, both frames at once, and not the frame at index 1.
  EXPECT_EQ(*Shown(button), strip);
  EXPECT_EQ(button.Width(), 6);  // without AutoSize the control keeps its size
  // The index was 1 before the button was disabled, and frame 1 coming now shows that neither
  // change reset it.
  button.OnTimer(nullptr);
  EXPECT_EQ(*Shown(button), *button.Frames(TImgBtnState::Up)[1]->Png());
}

TEST(ImgBtn, TheTimerTicksEveryIntervalFromTheMessageLoop) {
  std::int64_t now = 0;
  // The source is set before the button is made, because the timer's first interval starts from
  // the counter's value. The lambda reads now by reference, so a later assignment moves the clock.
  platform::ScopedCounterSource clock([&] { return now; });
  TImgBtn button;
  button.SetFramesCount(3);
  EXPECT_EQ(button.Timer().Interval(), 1000u);
  EXPECT_TRUE(button.Timer().Enabled());
  platform::TTimer::RunDueTimers(999'000'000);
  EXPECT_EQ(button.FrameIndex(), 0u);
  platform::TTimer::RunDueTimers(1'000'000'000);
  EXPECT_EQ(button.FrameIndex(), 1u);

  // The clock is moved before the change so that the new 30 ms run from one second, which makes
  // the timer due at 1'030'000'000 ns.
  now = 1'000'000'000;
  button.SetInterval(30);
  EXPECT_EQ(button.Interval(), 30u);
  EXPECT_EQ(button.Timer().Interval(), 30u);
  platform::TTimer::RunDueTimers(1'030'000'000);
  EXPECT_EQ(button.FrameIndex(), 2u);
}

TEST(ImgBtn, AClickNeedsALeftPressAndReleaseInsideAndTheFormStillGetsItsEvents) {
  TImgBtn button;
  button.SetBounds(0, 0, 10, 10);
  int clicks = 0, downs = 0, ups = 0;
  button.SetOnClick([&](platform::TControl*) { ++clicks; });
  button.SetOnMouseDown([&](platform::TControl*, TMouseButton, TShiftState, int, int) { ++downs; });
  button.SetOnMouseUp([&](platform::TControl*, TMouseButton, TShiftState, int, int) { ++ups; });

  button.PerformMouseDown(TMouseButton::mbLeft, TShiftState::None, 2, 2);
  button.PerformMouseUp(TMouseButton::mbLeft, TShiftState::None, 3, 3);
  EXPECT_EQ(clicks, 1);
  button.PerformMouseDown(TMouseButton::mbLeft, TShiftState::None, 2, 2);
  // x = 12 lies beyond the width of 10, so the form gets its release but no click follows.
  button.PerformMouseUp(TMouseButton::mbLeft, TShiftState::None, 12, 3);  // released outside
  button.PerformMouseDown(TMouseButton::mbRight, TShiftState::None, 2, 2);
  button.PerformMouseUp(TMouseButton::mbRight, TShiftState::None, 2, 2);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(downs, 3);
  EXPECT_EQ(ups, 3);
  EXPECT_EQ(button.DisplayState(), TImgBtnState::Up);
}

}  // namespace
