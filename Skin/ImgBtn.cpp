/*
 * Turns frame strips into lists of ready pictures and puts one of them on the inherited image
 * whenever the mouse or the timer asks for it. preprocess fills one list per state from that
 * state's picture; ShowState picks from the list with the shared frame index or falls back to the
 * whole picture. The mouse handlers change the display state, while OnTimer shows the current one
 * again and then moves the index on. A new nonzero frame count only marks the lists as stale, and
 * the next tick rebuilds them.
 */
#include "Skin/ImgBtn.h"

#include <string>

#include "Framework/Exception.h"
#include "Framework/MessageBox.h"

using platform::TPicture;
using platform::TPngImage;

TImgBtn::TImgBtn() {
  for (TPicture* picture : {&over_pict_, &down_pict_, &up_pict_, &dis_pict_})
    picture->SetOnChange([this](TPicture* sender) { OnChange(sender); });
  SetOnMouseEnter([this](platform::TControl* sender) { OnMouseEnter(sender); });
  SetOnMouseLeave([this](platform::TControl* sender) { OnMouseLeave(sender); });
  timer_.SetInterval(interval_);
  timer_.SetOnTimer([this](platform::TTimer* sender) { OnTimer(sender); });
  timer_.SetEnabled(true);
}

TImgBtn::~TImgBtn() {
  timer_.SetEnabled(false);
  over_frames_.clear();
  down_frames_.clear();
  up_frames_.clear();
  dis_frames_.clear();
}

// Bypasses ShowState, so the whole picture stands only until the next tick, when OnTimer puts a
// frame of the new display state in its place if the list has one.
void TImgBtn::SetEnabled(bool enabled) {
  display_state_ = enabled ? TImgBtnState::Up : TImgBtnState::Disabled;
  Show(enabled ? up_pict_ : dis_pict_);
  Invalidate();
  platform::TImage::SetEnabled(enabled);
  enabled_ = enabled;
}

void TImgBtn::SetFramesCount(std::uint32_t count) {
  frame_index_ = 0;
  // A stored count of 0 would make the modulo in OnTimer divide by zero.
  if (count == 0) {
    frames_count_ = 1;
    return;
  }
  frames_count_ = count;
  // Lists cut for the old count stay in use until the next tick; index 0 fits each of them that
  // holds a frame.
  frames_ready_ = false;
}

void TImgBtn::SetInterval(std::uint32_t milliseconds) {
  interval_ = milliseconds;
  timer_.SetInterval(milliseconds);
}

void TImgBtn::SetOverPict(const TPicture* picture) {
  over_pict_.Assign(picture);
  preprocess(picture, over_frames_);
}

void TImgBtn::SetDownPict(const TPicture* picture) {
  down_pict_.Assign(picture);
  preprocess(picture, down_frames_);
}

void TImgBtn::SetUpPict(const TPicture* picture) {
  up_pict_.Assign(picture);
  preprocess(picture, up_frames_);
}

void TImgBtn::SetDisPict(const TPicture* picture) {
  dis_pict_.Assign(picture);
  preprocess(picture, dis_frames_);
}

void TImgBtn::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) {
  if (button == platform::TMouseButton::mbLeft && enabled_) {
    ShowState(TImgBtnState::Down);
    pressed_ = true;
  }
  platform::TImage::MouseDown(button, shift, x, y);
}

void TImgBtn::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) {
  // A left release always ends in up, even outside the button; hover returns
  // only with the next pointer-enter.
  if (button == platform::TMouseButton::mbLeft && enabled_) ShowState(TImgBtnState::Up);
  // Cleared even while disabled, because a press left set would keep OnMouseEnter and OnMouseLeave
  // from changing the picture.
  pressed_ = false;
  platform::TImage::MouseUp(button, shift, x, y);
}

void TImgBtn::OnMouseEnter(platform::TControl*) {
  if (enabled_ && !pressed_) ShowState(TImgBtnState::Over);
}

void TImgBtn::OnMouseLeave(platform::TControl*) {
  // Leaving during a press keeps the down picture until the release.
  if (enabled_ && !pressed_) ShowState(TImgBtnState::Up);
}

void TImgBtn::OnTimer(platform::TTimer*) {
  if (!frames_ready_) {
    // Set first: a tick that arrives while a size-mismatch box is open (its modal
    // loop keeps serving timers) must not start the rebuild again.
    frames_ready_ = true;
    preprocess(&over_pict_, over_frames_);
    preprocess(&down_pict_, down_frames_);
    preprocess(&up_pict_, up_frames_);
    preprocess(&dis_pict_, dis_frames_);
  }
  // Showing comes before advancing, so with three frames the ticks after a reset show 0, 1, 2, 0.
  ShowState(display_state_);
  frame_index_ = (frame_index_ + 1) % frames_count_;
}

void TImgBtn::OnChange(TPicture* sender) {
  // The sender is recognised by its address, not by its content.
  if (sender == &over_pict_) {
    preprocess(&over_pict_, over_frames_);
  } else if (sender == &down_pict_) {
    preprocess(&down_pict_, down_frames_);
  } else if (sender == &up_pict_) {
    preprocess(&up_pict_, up_frames_);
  } else if (sender == &dis_pict_) {
    preprocess(&dis_pict_, dis_frames_);
  } else {
    throw platform::Exception("Invalid picture!");
  }
}

void TImgBtn::preprocess(const TPicture* source, FrameList& list) {
  // Cleared before the checks, so that each early return leaves an empty list and ShowState shows
  // the whole picture.
  list.clear();
  if (!source) return;
  const int width = Width();
  const int height = Height();
  if (source->Width() == width && source->Height() == height) return;  // shown whole
  const TPngImage* png = source->Png();
  if (!png) return;

  // Computed in 64 bits so that a large count cannot wrap to a height that happens to match. A
  // button 20 high with 4 frames needs 80 rows.
  const std::int64_t strip_height = std::int64_t{height} * frames_count_;
  if (std::int64_t{png->Width()} == width && std::int64_t{png->Height()} == strip_height) {
    // Only 8-bit RGB and RGBA carry whole colour bytes to XOR; other formats get
    // no frames rather than being read with the wrong layout.
    const bool rgb = png->ColorType() == platform::TPngColorType::RGB;
    const bool rgba = png->ColorType() == platform::TPngColorType::RGBA;
    if (png->BitDepth() != 8 || !(rgb || rgba)) return;
    const std::size_t channels = rgba ? 4 : 3;

    // A working copy cut down to strip 0; png itself stays whole because the later strips are read
    // from it.
    TPngImage frame = *png;
    frame.CutTo(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    for (std::uint32_t k = 0;; ++k) {
      auto picture = std::make_unique<TPicture>();
      picture->Assign(frame);
      list.push_back(std::move(picture));
      // Leaves once the last frame is stored, before a strip past the end would be read: with 3
      // frames only strips 1 and 2 are XORed in.
      if (k + 1 >= frames_count_) break;
      // Frame k+1 is frame k with strip k+1's colour bytes XORed in; alpha stays.
      for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(height); ++y) {
        const auto target = frame.Row(y);
        // With height 20, k = 1 and y = 5 this is row 45, in strip 2.
        const auto strip = png->Row(static_cast<std::uint32_t>(height) * (k + 1) + y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
          for (std::size_t c = 0; c < 3; ++c) target[x * channels + c] ^= strip[x * channels + c];
      }
    }
    return;
  }

  // The text gives the PNG's size, then the expected one: "100x60; 100x80" for a 100 x 20 button
  // with 4 frames.
  platform::ShowMessageBox("Wymiarowości się nie zgadzają w \"" + Name() + "\".",
                           std::to_string(png->Width()) + "x" + std::to_string(png->Height()) + "; " +
                               std::to_string(width) + "x" + std::to_string(strip_height),
                           platform::MessageIcon::None);
}

// The cast only reuses the switch in FramesOf, which changes nothing; the caller gets a const
// reference.
const TImgBtn::FrameList& TImgBtn::Frames(TImgBtnState state) const {
  return const_cast<TImgBtn*>(this)->FramesOf(state);
}

TImgBtn::FrameList& TImgBtn::FramesOf(TImgBtnState state) {
  switch (state) {
    case TImgBtnState::Disabled: return dis_frames_;
    case TImgBtnState::Down: return down_frames_;
    case TImgBtnState::Over: return over_frames_;
    case TImgBtnState::Up: break;
  }
  return up_frames_;
}

TPicture& TImgBtn::PictureOf(TImgBtnState state) {
  switch (state) {
    case TImgBtnState::Disabled: return dis_pict_;
    case TImgBtnState::Down: return down_pict_;
    case TImgBtnState::Over: return over_pict_;
    case TImgBtnState::Up: break;
  }
  return up_pict_;
}

void TImgBtn::ShowState(TImgBtnState state) {
  // Kept for OnTimer, which shows this state again on later ticks.
  display_state_ = state;
  const FrameList& frames = FramesOf(state);
  // The index stays below the list's length (every FramesCount change resets it
  // and lists are rebuilt for the current count); the check only guards it. An
  // empty list shows the whole state picture.
  if (frame_index_ < frames.size()) {
    Show(*frames[frame_index_]);
    return;
  }
  Show(PictureOf(state));
}

// The constructor hooks OnChange to the four state pictures only, so assigning to the inherited
// Picture() starts no rebuild here.
void TImgBtn::Show(const TPicture& picture) { Picture().Assign(&picture); }
