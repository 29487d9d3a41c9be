#pragma once
// TImgBtn: the launcher's image button. It shows one of four state pictures
// (normal "up", hover "over", pressed "down", disabled) and animates each of them
// from a frame strip on a timer.
//
// Frame strip: an 8-bit RGB or RGBA PNG exactly the button's width W wide and
// FramesCount x H tall. Strip 0 (rows 0 .. H-1) is frame 0 as it is, alpha
// included; strip k >= 1 holds in its colour bytes the XOR of frame k and frame
// k-1 (its alpha is unused); every frame has the alpha of strip 0. A state picture
// of exactly W x H is shown whole; a PNG of any other size gets a message box
// naming the button and is shown whole; pictures that are not 8-bit RGB(A) get no
// frames.
//
// One frame index is shared by all four states and advances on every timer tick.
// Main thread only: mouse handlers, the timer and the setters all run there.

#include <cstdint>
#include <memory>
#include <vector>

#include "Framework/Controls/Image.h"
#include "Framework/Graphics/Picture.h"
#include "Framework/Timer.h"

// Whose pictures are shown. The values are the ones the window's logic knows.
enum class TImgBtnState : std::uint8_t { Disabled = 0, Down = 1, Over = 2, Up = 3 };

class TImgBtn : public platform::TImage {
 public:
  using FrameList = std::vector<std::unique_ptr<platform::TPicture>>;

  // State up, empty pictures, FramesCount 1, Interval 1000 ms, the timer running.
  TImgBtn();
  // Stops the timer before anything is released.
  ~TImgBtn() override;

  bool Enabled() const override { return enabled_; }
  // Shows the whole UpPict (true) or DisPict (false), not a frame, switches the
  // display state to up or disabled, repaints and stores the value.
  void SetEnabled(bool enabled) override;

  std::uint32_t FramesCount() const { return frames_count_; }
  // Resets the frame index. 0 becomes 1 and changes nothing else (frame lists
  // built for an earlier count stay; only their frame 0 is shown); any other value
  // is stored and the next tick rebuilds every frame list.
  void SetFramesCount(std::uint32_t count);
  std::uint32_t Interval() const { return interval_; }
  // Stores the period in milliseconds and passes it to the timer.
  void SetInterval(std::uint32_t milliseconds);

  // The state pictures themselves. Loading one directly rebuilds its frame list
  // through OnChange.
  platform::TPicture& OverPict() { return over_pict_; }
  platform::TPicture& DownPict() { return down_pict_; }
  platform::TPicture& UpPict() { return up_pict_; }
  platform::TPicture& DisPict() { return dis_pict_; }
  // Copy `picture` (null: empty) into the state picture, then rebuild that state's
  // frame list from `picture`. The rebuild runs twice (through OnChange and
  // directly), so a wrong-size PNG shows its message box twice.
  void SetOverPict(const platform::TPicture* picture);
  void SetDownPict(const platform::TPicture* picture);
  void SetUpPict(const platform::TPicture* picture);
  void SetDisPict(const platform::TPicture* picture);

  // Mouse buttons: a left press while enabled shows the down state; a left release
  // while enabled shows the up state; any release ends the press. Each ends with
  // the inherited handler (the form's events).
  void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
  void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
  // The button's own mouse-enter and mouse-leave handlers: over and up while
  // enabled and not pressed; otherwise nothing.
  void OnMouseEnter(platform::TControl* sender);
  void OnMouseLeave(platform::TControl* sender);
  // Timer handler: rebuilds every frame list at the first tick (since
  // construction or a FramesCount change), shows the current picture of the
  // display state and advances the frame index modulo FramesCount.
  void OnTimer(platform::TTimer* sender);
  // Change handler of the four state pictures: rebuilds the sender's frame list.
  // Throws platform::Exception "Invalid picture!" for any other sender.
  void OnChange(platform::TPicture* sender);
  // Rebuilds `list` from `source` (see the frame strip above). May show the
  // size-mismatch message box.
  void preprocess(const platform::TPicture* source, FrameList& list);

  TImgBtnState DisplayState() const { return display_state_; }
  bool Pressed() const { return pressed_; }
  std::uint32_t FrameIndex() const { return frame_index_; }
  const FrameList& Frames(TImgBtnState state) const;
  platform::TTimer& Timer() { return timer_; }

 private:
  FrameList& FramesOf(TImgBtnState state);
  platform::TPicture& PictureOf(TImgBtnState state);
  // Shows frame [frame index] of the state's list, or its whole picture when the
  // list is empty, and makes it the display state.
  void ShowState(TImgBtnState state);
  void Show(const platform::TPicture& picture);

  platform::TPicture over_pict_;
  platform::TPicture down_pict_;
  platform::TPicture up_pict_;
  platform::TPicture dis_pict_;
  bool pressed_ = false;
  bool enabled_ = true;
  bool frames_ready_ = false;
  platform::TTimer timer_;
  std::uint32_t frames_count_ = 1;
  std::uint32_t frame_index_ = 0;
  std::uint32_t interval_ = 1000;
  FrameList over_frames_;
  FrameList down_frames_;
  FrameList up_frames_;
  FrameList dis_frames_;
  TImgBtnState display_state_ = TImgBtnState::Up;
};
