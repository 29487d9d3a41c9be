#pragma once
// The window system on Win32. The backdrop is a layered window painted with
// per-pixel alpha through UpdateLayeredWindow; it owns the taskbar button. Each
// interactive window is owned by the backdrop (so Windows keeps it above the
// backdrop and minimises and restores it with it), has no frame, and takes its
// shape as a window region. A press that the owner's hit test calls Caption is
// answered HTCAPTION from WM_NCHITTEST, so Windows drags the window.
//
// The main-thread call queue and the timers are served by a message-only window:
// other threads wake it with a posted message, and Windows' own modal loops (a
// drag, a message box on the main thread) keep serving both. Main thread.

#include <windows.h>

#include <memory>
#include <vector>

#include "Platform/Window.h"
#include "Platform/windows/Win32Text.h"

namespace platform::win32 {

class Win32Window;

class Win32WindowSystem : public IWindowSystem {
 public:
  // Registers the window classes and opens the queue's message window. Throws
  // platform::Exception saying which step failed.
  Win32WindowSystem();
  ~Win32WindowSystem() override;
  Win32WindowSystem(const Win32WindowSystem&) = delete;
  Win32WindowSystem& operator=(const Win32WindowSystem&) = delete;

  std::unique_ptr<IWindow> OpenWindow(const std::string& title, int width, int height, WindowRole role,
                                        WindowEvents events) override;
  ITextRenderer& Text() override { return text_; }
  // The primary monitor's scale (the system DPI; LogPixels under Wine). Each
  // window then follows its own monitor's (WM_DPICHANGED).
  int ScalePercent() const override;
  std::unique_ptr<ITaskbarProgress> OpenTaskbarProgress(IWindow& main_window) override;
  void RunLoop(const std::function<bool()>& idle) override;

  // Window bookkeeping for Win32Window.
  void Forget(Win32Window* window);
  Win32Window* Backdrop() const;
  HCURSOR Cursor(CursorShape shape) const { return shape == CursorShape::Hand ? hand_ : arrow_; }

 private:
  static LRESULT CALLBACK QueueProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Runs the due timers and sets the queue window's timer for the next one.
  void ServeTimers();

  GdiTextRenderer text_;
  std::vector<Win32Window*> windows_;
  HWND queue_window_ = nullptr;
  HCURSOR arrow_ = nullptr;
  HCURSOR hand_ = nullptr;
  bool com_initialised_ = false;
};

}  // namespace platform::win32
