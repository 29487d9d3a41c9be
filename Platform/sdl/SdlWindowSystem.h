#pragma once
// The window system on SDL2: borderless windows (shaped where they need a shape),
// software pixels uploaded to each window's surface, dragging done here (a press
// that the owner's hit test calls Caption moves the window with the pointer, so it
// works with or without a window manager), and the message loop that serves the
// main-thread call queue, woken by an SDL user event. Main thread.
//
// The interactive windows belong to the backdrop, whatever the window manager
// does: they are transient for it (WM_TRANSIENT_FOR on X11), so a manager stacks
// them above it and iconifies them with it; and the system itself puts them back
// on the backdrop's corner when a manager places them elsewhere, raises them when
// the backdrop is focused or restored, raises the backdrop and them together when
// the backdrop is clicked, and minimises and restores them with the backdrop. An
// uncovered part of a window is only redrawn: nothing is raised or focused for it.
// A backdrop made with an alpha visual follows the compositor as it stops and
// starts (its hard outline cut by hand, or its soft edges).

#include <SDL.h>

#include <memory>
#include <vector>

#include "Platform/Window.h"
#include "Platform/sdl/SdlText.h"
#include "Platform/sdl/X11Display.h"

namespace platform::sdl {

class SdlWindow;

class SdlWindowSystem : public IWindowSystem {
 public:
  // Initialises SDL's video and SDL_ttf. Throws platform::Exception when there is
  // no display.
  SdlWindowSystem();
  ~SdlWindowSystem() override;
  SdlWindowSystem(const SdlWindowSystem&) = delete;
  SdlWindowSystem& operator=(const SdlWindowSystem&) = delete;

  std::unique_ptr<IWindow> OpenWindow(const std::string& title, int width, int height, WindowRole role,
                                        WindowEvents events) override;
  ITextRenderer& Text() override { return *text_; }
  void RunLoop(const std::function<bool()>& idle) override;

  // Window bookkeeping for SdlWindow.
  void Forget(SdlWindow* window);
  // Raises every interactive window above the backdrop again.
  void RaiseInteractiveWindows();
  // Puts an interactive window on the backdrop's top-left corner (where a window
  // manager may have placed it apart); nothing for the backdrop itself.
  void KeepWithBackdrop(SdlWindow& window);
  // The backdrop, or null before it opens.
  SdlWindow* Backdrop() const;
  void SetCursor(CursorShape shape);
  // The desktop's scale in percent: from Xft.dpi, read when the system opens (one
  // scale for every monitor, as X desktops set it); 100 without it.
  int ScalePercent() const override { return scale_percent_; }

 private:
  void Dispatch(const SDL_Event& event);
  void DispatchWindowEvent(SdlWindow& window, const SDL_WindowEvent& event);
  // The backdrop was restored or shown again: so are the interactive windows.
  void RestoreInteractiveWindows();
  void MinimizeInteractiveWindows();
  // Shows the windows with an alpha visual in the look that a compositor which
  // started or stopped since the last call asks for.
  void FollowCompositor();
  // Moves the dragged window after the pointer.
  void FollowPointer(int event_x, int event_y);
  SdlWindow* Find(Uint32 window_id) const;

  Uint32 wake_event_ = 0;
  std::unique_ptr<SdlTextRenderer> text_ = std::make_unique<SdlTextRenderer>();
  std::vector<SdlWindow*> windows_;
  std::string argb_visual_;
  // Null without X11.
  std::unique_ptr<CompositorWatch> compositor_;
  int scale_percent_ = 100;
  SDL_Cursor* arrow_ = nullptr;
  SDL_Cursor* hand_ = nullptr;
  // Dragging: the window, where the pointer and the window were at the press.
  SdlWindow* dragged_ = nullptr;
  int drag_pointer_x_ = 0;
  int drag_pointer_y_ = 0;
  TPoint drag_window_{};
};

}  // namespace platform::sdl
