#pragma once
// The window system as the launcher's units see it: borderless top-level windows
// that show pixels the units compose themselves, a window shape, dragging by a hit
// test, text drawn with registered fonts, and the message loop. The units never
// include a toolkit's headers; the Linux backend (SDL2, SDL_ttf, X11) lives in
// Platform/sdl/, the Windows backend (Win32, GDI, the shell's taskbar) in
// Platform/windows/.
//
// Everything here runs on the main thread, except where a comment says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Framework/Controls/GraphicControl.h"
#include "Framework/Graphics/Bitmap.h"
#include "Framework/Graphics/Geometry.h"
#include "Platform/Taskbar.h"

namespace platform {

// The two kinds of window of the launcher. The backdrop owns the taskbar button
// and shows an image with per-pixel alpha; an interactive window belongs to the
// backdrop: it stays above it and on its top-left corner, and is minimised and
// restored with it, under any window manager or none.
enum class WindowRole { Backdrop, Interactive };

// What a press at a point of a window does: reach the window's controls, or drag
// the window (as a press on a caption bar would).
enum class HitTestResult { Client, Caption };

enum class CursorShape { Arrow, Hand };

// The keys the window answers: Tab moves the focus between its buttons (with
// Shift, backwards), Enter and Space press the focused button, Escape closes.
enum class Key { Tab, Enter, Space, Escape };
enum class KeyShift { None, Shift };

// What the window system tells a window's owner. Coordinates are the window's.
struct WindowEvents {
  // What a press at (x, y) would do. Asked when a mouse button goes down, and on
  // Windows on every pointer move as well, so it must change nothing.
  std::function<HitTestResult(int x, int y)> hitTest;
  // A press that hitTest answered Caption started dragging the window; the drag
  // ends when the button is released.
  std::function<void()> dragStarted;
  std::function<void()> dragEnded;
  // The window's screen position changed (by dragging or by Move).
  std::function<void()> moved;
  std::function<void(TMouseButton button, int x, int y)> mouseDown;
  std::function<void(TMouseButton button, int x, int y)> mouseUp;
  std::function<void(int x, int y)> mouseMove;
  std::function<void()> mouseLeave;
  // A key of Key went down while the window had the keyboard focus.
  std::function<void(Key key, KeyShift shift)> keyDown;
  // The user asked to close the window (for example Alt+F4).
  std::function<void()> closeRequested;
  // The taskbar asks for pictures of the window (a system that shows taskbar
  // thumbnails): a thumbnail fitting max_width x max_height, and the live preview.
  // Colour bytes straight, the fourth byte the picture's alpha.
  std::function<TBitmap(int max_width, int max_height)> iconicThumbnail;
  std::function<TBitmap()> iconicLivePreview;
  // The window's display scale changed (it moved to a monitor of another scale,
  // or the desktop's scale changed): the owner redraws at `percent`.
  std::function<void(int percent)> scaleChanged;
};

struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
};

class IWindow {
 public:
  virtual ~IWindow() = default;

  // Screen position of the window's top-left corner and its size.
  virtual TPoint Position() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // Puts the top-left corner at (left, top) and raises the window (interactive
  // windows stay above the backdrop).
  virtual void MoveAndRaise(int left, int top) = 0;
  virtual void Resize(int width, int height) = 0;
  // Shows the window. An interactive window may wait for its shape (SetShape) or
  // its first frame (Present), so that it never shows as a bare rectangle.
  virtual void Show() = 0;
  virtual void Minimize() = 0;

  // Backdrop: shows `premultiplied` (colour bytes already multiplied by alpha) with
  // per-pixel alpha where a compositor runs; without one, the window keeps only
  // the pixels whose alpha is at least half, in their straight colour (hard edges
  // along the art's outline, no black rim). The window takes the bitmap's size.
  virtual void PaintLayered(const TBitmap& premultiplied) = 0;

  // Interactive: the window keeps only the pixels of `mask` whose alpha is not 0
  // (for drawing and for the mouse). `mask` has the window's size.
  virtual void SetShape(const TBitmap& mask) = 0;
  // Interactive: shows the opaque pixels of `frame` (window size) inside `area`.
  virtual void Present(const TBitmap& frame, const TRect& area) = 0;

  virtual void SetCursor(CursorShape shape) = 0;

  // The window's icon, for the taskbar, the window list and the title bars a
  // window manager draws: `icon` is a square picture, colour bytes straight, the
  // fourth byte alpha. A system without window icons ignores it.
  virtual void SetIcon(const TBitmap& /*icon*/) {}
  // The scale of the display the window is on, in percent (100 at 96 DPI): the
  // owner draws the window that much larger. The system does not scale it.
  virtual int ScalePercent() const { return 100; }
};

// Text alignment inside a label's bounds; text starts at the top.
enum class TextAlignment { Left, Right, Center };
enum class WordWrap { Off, On };

struct TextStyle {
  std::string face;  // font face name; unknown faces fall back to the first registered font
  int height = 12;   // character height in pixels
  TRgba colour{0, 0, 0, 255};
  TextAlignment alignment = TextAlignment::Left;
  WordWrap wrap = WordWrap::Off;
  bool operator==(const TextStyle&) const = default;
};

// How much room one line of text takes: its advance width and the font's line
// metrics at the style's height, in pixels.
struct TextExtent {
  int width = 0;
  int ascent = 0;
  int descent = 0;
  int lineHeight = 0;
};

class ITextRenderer {
 public:
  virtual ~ITextRenderer() = default;
  // Registers the font file in `bytes` (copied) for this process under its face
  // names ("Family" and "Family Style"). False when the bytes hold no usable font.
  virtual bool RegisterFont(std::span<const std::uint8_t> bytes) = 0;
  // Draws `text` inside `bounds` of `target`, blended over what is there, touching
  // only pixels inside `clip`. Text that does not fit is cut at the bounds.
  virtual void DrawText(TBitmap& target, const TRect& bounds, const TRect& clip, std::string_view text,
                        const TextStyle& style) = 0;
  // The extent of `text` drawn on one line in `style` (face, height). A renderer
  // that cannot measure gives a rough extent from the height alone (half of it a
  // character), so that pages laid out with it stay readable.
  virtual TextExtent Measure(std::string_view text, const TextStyle& style) {
    const int height = std::max(1, style.height);
    return TextExtent{static_cast<int>(text.size()) * ((height + 1) / 2), height * 4 / 5, height - height * 4 / 5,
                      height};
  }
};

class IWindowSystem {
 public:
  virtual ~IWindowSystem() = default;

  // The scale, in percent, of the display where new windows open (the primary
  // monitor's): the owner asks for windows that much larger.
  virtual int ScalePercent() const { return 100; }
  // A hidden borderless window centred on the screen.
  virtual std::unique_ptr<IWindow> OpenWindow(const std::string& title, int width, int height, WindowRole role,
                                                WindowEvents events) = 0;
  virtual ITextRenderer& Text() = 0;
  // The progress of `main_window`'s taskbar button, or null where the system has
  // none (Linux desktops, Windows before 7).
  virtual std::unique_ptr<ITaskbarProgress> OpenTaskbarProgress(IWindow& /*main_window*/) { return nullptr; }

  // The message loop: window events, the main-thread call queue (woken at once
  // when another thread queues a call) and the timers. After each round it calls
  // `idle`; the loop ends when `idle` returns false. An exception of the class
  // library (std::exception) that escapes an event handler, a queued call or a
  // timer is shown with the standard exception box and the loop goes on.
  virtual void RunLoop(const std::function<bool()>& idle) = 0;
};

// Opens the platform's window system. Throws platform::Exception saying why when
// there is no display to open.
std::unique_ptr<IWindowSystem> OpenWindowSystem();

// Shows message boxes as the window system's dialogs from now on. Any thread may
// then show boxes.
void UseWindowSystemMessageBoxes();

}  // namespace platform
