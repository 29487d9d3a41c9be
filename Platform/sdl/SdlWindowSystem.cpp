#include "Platform/sdl/SdlWindowSystem.h"

#include <SDL_shape.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "Framework/Graphics/DisplayScale.h"
#include "Platform/Clock.h"
#include "Framework/Exception.h"
#include "Framework/MainThread.h"
#include "Framework/MessageBox.h"
#include "Framework/Timer.h"
#include "Platform/sdl/BackdropOutline.h"
#include "Platform/sdl/X11Display.h"
#include "Platform/sdl/SdlLibrary.h"

namespace platform::sdl {

namespace {

// Longest wait for an event when no timer is due; queued calls wake the loop at once.
constexpr int kIdleWaitMs = 100;

struct SurfaceFree {
  void operator()(SDL_Surface* surface) const { Sdl().SDL_FreeSurface(surface); }
};

// Calls `step`, showing an escaping class-library exception with the standard box.
template <typename Step>
void Guarded(Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    ShowExceptionBox(error.what());
  }
}

// The pointer on the screen: asked of the X server where there is one, else the
// event's window position plus its coordinates.
void GlobalPointer(const IWindow* window, int event_x, int event_y, int& x, int& y) {
  if (std::strcmp(Sdl().SDL_GetCurrentVideoDriver(), "x11") == 0 && PointerOnScreen(x, y)) return;
  const TPoint origin = window->Position();
  x = origin.x + event_x;
  y = origin.y + event_y;
}

// The keys the window answers; others are not its.
std::optional<Key> KeyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_TAB: return Key::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    default: return std::nullopt;
  }
}

TMouseButton ButtonOf(Uint8 button) {
  if (button == SDL_BUTTON_RIGHT) return TMouseButton::mbRight;
  if (button == SDL_BUTTON_MIDDLE) return TMouseButton::mbMiddle;
  return TMouseButton::mbLeft;
}

}  // namespace

class SdlWindow : public IWindow {
 public:
  SdlWindow(SdlWindowSystem& system, SDL_Window* window, WindowRole role, WindowEvents events, bool argb)
      : system_(system), window_(window), role_(role), events_(std::move(events)), argb_(argb) {}
  ~SdlWindow() override {
    system_.Forget(this);
    Sdl().SDL_DestroyWindow(window_);
  }

  TPoint Position() const override {
    TPoint point;
    if (!WindowOnScreen(window_, point.x, point.y)) Sdl().SDL_GetWindowPosition(window_, &point.x, &point.y);
    return point;
  }
  int Width() const override {
    int w = 0;
    Sdl().SDL_GetWindowSize(window_, &w, nullptr);
    return w;
  }
  int Height() const override {
    int h = 0;
    Sdl().SDL_GetWindowSize(window_, nullptr, &h);
    return h;
  }

  void MoveAndRaise(int left, int top) override {
    const bool moves = Position() != TPoint{left, top};
    Sdl().SDL_SetWindowPosition(window_, left, top);
    Sdl().SDL_RaiseWindow(window_);
    if (role_ == WindowRole::Backdrop) system_.RaiseInteractiveWindows();
    // SDL reports no move that it made itself; the owner hears of it here.
    if (moves && events_.moved) events_.moved();
  }
  void Resize(int width, int height) override {
    if (width == Width() && height == Height()) return;
    Sdl().SDL_SetWindowSize(window_, width, height);
  }
  void Show() override {
    // An interactive window shows with its first shape (or, if it never gets
    // one, its first frame): mapped before, it would show as a bare rectangle.
    if (role_ == WindowRole::Interactive && Sdl().SDL_IsShapedWindow(window_) == SDL_TRUE && !has_shape_) {
      show_pending_ = true;
      return;
    }
    Map();
  }
  void Minimize() override { Sdl().SDL_MinimizeWindow(window_); }

  void PaintLayered(const TBitmap& premultiplied) override {
    Resize(premultiplied.Width(), premultiplied.Height());
    if (argb_) {
      // Kept to be shown again in the other look when the compositor comes or goes.
      layered_ = premultiplied;
      ShowLayered();
      return;
    }
    // No compositor: hard edges along the art's outline instead of a black rim.
    const TBitmap outline = HardOutline(premultiplied);
    SetShape(outline);
    Present(outline, outline.Bounds());
  }

  // A compositor started or stopped. A window with an alpha visual shows its soft
  // edges through a compositor, and without one the art's hard outline, cut by
  // hand (the server would show the alpha visual's transparent pixels black). A
  // window made without an alpha visual keeps its outline.
  void SetComposition(Composition composition) {
    if (!argb_ || composition == composition_) return;
    composition_ = composition;
    if (layered_.Width() > 0) ShowLayered();
  }

  void SetShape(const TBitmap& mask) override {
    // A window made without the shape extension stays a rectangle.
    if (Sdl().SDL_IsShapedWindow(window_) != SDL_TRUE || mask.Width() <= 0 || mask.Height() <= 0) return;
    std::unique_ptr<SDL_Surface, SurfaceFree> surface(
        Sdl().SDL_CreateRGBSurfaceWithFormat(0, mask.Width(), mask.Height(), 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) return;
    for (int y = 0; y < mask.Height(); ++y) {
      std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch, mask.Row(y).data(),
                  static_cast<std::size_t>(mask.Width()) * 4);
    }
    SDL_WindowShapeMode mode{};
    mode.mode = ShapeModeBinarizeAlpha;
    mode.parameters.binarizationCutoff = 1;  // alpha 1 stays, only alpha 0 is cut
    if (Sdl().SDL_SetWindowShape(window_, surface.get(), &mode) != 0) {
      std::fprintf(stderr, "launcher: the window's shape was refused: %s\n", Sdl().SDL_GetError());
      return;
    }
    // SDL keeps a shaped window off screen until its first shape, then centres it;
    // an interactive window belongs on the backdrop's corner.
    has_shape_ = true;
    system_.KeepWithBackdrop(*this);
    if (show_pending_) Map();
  }

  void Present(const TBitmap& frame, const TRect& area) override {
    if (show_pending_) Map();
    SDL_Surface* target = Sdl().SDL_GetWindowSurface(window_);
    if (target == nullptr) return;
    const TRect clipped = Intersect(Intersect(area, frame.Bounds()), TRect{0, 0, target->w, target->h});
    if (clipped.IsEmpty()) return;
    const SDL_PixelFormat* format = target->format;
    const bool packed = format->BytesPerPixel == 4 && format->Rmask == 0xFF0000 && format->Gmask == 0xFF00 &&
                        format->Bmask == 0xFF;
    Sdl().SDL_LockSurface(target);
    for (std::int64_t y = clipped.Top; y < clipped.Bottom; ++y) {
      const auto row = frame.Row(static_cast<int>(y));
      auto* out = static_cast<std::uint8_t*>(target->pixels) + y * target->pitch;
      for (std::int64_t x = clipped.Left; x < clipped.Right; ++x) {
        const TRgba pixel = row[static_cast<std::size_t>(x)];
        if (packed) {
          // On an ARGB visual the fourth byte is the compositor's alpha.
          const Uint32 alpha = argb_ ? pixel.a : 0xFF;
          const Uint32 value = (alpha << 24) | (Uint32{pixel.r} << 16) | (Uint32{pixel.g} << 8) | pixel.b;
          std::memcpy(out + x * 4, &value, 4);
        } else {
          const Uint32 value = Sdl().SDL_MapRGBA(format, pixel.r, pixel.g, pixel.b, pixel.a);
          std::memcpy(out + x * format->BytesPerPixel, &value, format->BytesPerPixel);
        }
      }
    }
    Sdl().SDL_UnlockSurface(target);
    const SDL_Rect rect{static_cast<int>(clipped.Left), static_cast<int>(clipped.Top),
                        static_cast<int>(clipped.Width()), static_cast<int>(clipped.Height())};
    Sdl().SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
  }

  void SetCursor(CursorShape shape) override { system_.SetCursor(shape); }
  int ScalePercent() const override { return system_.ScalePercent(); }

  void SetIcon(const TBitmap& icon) override {
    if (icon.Width() <= 0 || icon.Height() <= 0) return;
    std::unique_ptr<SDL_Surface, SurfaceFree> surface(
        Sdl().SDL_CreateRGBSurfaceWithFormat(0, icon.Width(), icon.Height(), 32, SDL_PIXELFORMAT_RGBA32));
    if (!surface) return;  // the window keeps the desktop's generic icon
    for (int y = 0; y < icon.Height(); ++y) {
      std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch, icon.Row(y).data(),
                  static_cast<std::size_t>(icon.Width()) * 4);
    }
    // On X11 SDL copies the pixels into the window's _NET_WM_ICON.
    Sdl().SDL_SetWindowIcon(window_, surface.get());
  }

  SDL_Window* Handle() const { return window_; }
  bool HasAlphaVisual() const { return argb_; }
  WindowRole Role() const { return role_; }
  const WindowEvents& Events() const { return events_; }
  // Whether the window was shown (mapped) at least once.
  bool Mapped() const { return mapped_; }

 private:
  // The last layered picture in the current composition's look.
  void ShowLayered() {
    if (composition_ == Composition::Composited) {
      if (cut_) cut_ = !UncutWindow(window_);
      Present(layered_, layered_.Bounds());
      return;
    }
    const TBitmap outline = HardOutline(layered_);
    cut_ = CutWindowToMask(window_, outline);
    Present(outline, outline.Bounds());
  }

  void Map() {
    show_pending_ = false;
    mapped_ = true;
    if (role_ == WindowRole::Interactive) {
      system_.KeepWithBackdrop(*this);
    } else if (Sdl().SDL_IsShapedWindow(window_) == SDL_TRUE && !has_shape_) {
      // Still where SDL parks a shaped window before its first shape.
      Sdl().SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    Sdl().SDL_ShowWindow(window_);
    if (role_ == WindowRole::Interactive) {
      // The window manager may have placed it on its own while mapping it.
      system_.KeepWithBackdrop(*this);
      Sdl().SDL_RaiseWindow(window_);
    } else {
      system_.RaiseInteractiveWindows();
    }
  }

  SdlWindowSystem& system_;
  SDL_Window* window_;
  WindowRole role_;
  WindowEvents events_;
  bool argb_;
  // With an alpha visual: the look it shows, the last picture painted, and whether
  // the window is cut to the picture's outline.
  Composition composition_ = Composition::Composited;
  TBitmap layered_;
  bool cut_ = false;
  bool has_shape_ = false;
  bool show_pending_ = false;
  bool mapped_ = false;
};

SdlWindowSystem::SdlWindowSystem() {
  // The window's libraries load now, on the windowed path only.
  LoadSdlLibraries();
  // Keep SIGINT and SIGTERM ending the process as they always do.
  Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A first click on a window that is not focused still reaches its control.
  Sdl().SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  Sdl().SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Window surfaces stay in software: an accelerated surface would recreate the
  // native window for OpenGL, losing its shape and its visual.
  Sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Only desktop displays: without one SDL would take the console (KMS/DRM) or draw
  // off screen, where no player sees the window.
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  if ((x_display == nullptr || *x_display == '\0') && (wayland_display == nullptr || *wayland_display == '\0')) {
    throw Exception("no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
  }
  // X11 first (XWayland on Wayland desktops), which has window shapes.
  const bool wayland = wayland_display != nullptr && *wayland_display != '\0';
  Sdl().SDL_SetHint(SDL_HINT_VIDEODRIVER, wayland ? "x11,wayland" : "x11");
  if (Sdl().SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw Exception(std::string("no display to open a window on (") + Sdl().SDL_GetError() + ")");
  }
  if (Sdl().TTF_Init() != 0) {
    Sdl().SDL_Quit();
    throw Exception(std::string("the font library did not start (") + Sdl().SDL_GetError() + ")");
  }
  if (std::strcmp(Sdl().SDL_GetCurrentVideoDriver(), "x11") == 0) {
    compositor_ = std::make_unique<CompositorWatch>();
    argb_visual_ = CompositedArgbVisualId();
    scale_percent_ = ScalePercentOfDpi(XftDpi().value_or(96));
  }
  wake_event_ = Sdl().SDL_RegisterEvents(1);
  arrow_ = Sdl().SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  hand_ = Sdl().SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  const Uint32 wake = wake_event_;
  MainThreadQueue::Instance().SetWakeHook([wake] {
    SDL_Event event{};
    event.type = wake;
    Sdl().SDL_PushEvent(&event);  // thread-safe
  });
}

SdlWindowSystem::~SdlWindowSystem() {
  MainThreadQueue::Instance().SetWakeHook(nullptr);
  if (arrow_ != nullptr) Sdl().SDL_FreeCursor(arrow_);
  if (hand_ != nullptr) Sdl().SDL_FreeCursor(hand_);
  text_.reset();  // its fonts close before the font library ends
  Sdl().TTF_Quit();
  Sdl().SDL_Quit();
}

std::unique_ptr<IWindow> SdlWindowSystem::OpenWindow(const std::string& title, int width, int height,
                                                       WindowRole role, WindowEvents events) {
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (role == WindowRole::Interactive) flags |= SDL_WINDOW_SKIP_TASKBAR;
  const bool argb = role == WindowRole::Backdrop && !argb_visual_.empty();
  SDL_Window* window = nullptr;
  if (argb) {
    // The backdrop keeps its soft edges through the compositor: a 32-bit visual.
    Sdl().SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, argb_visual_.c_str());
    window = Sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    Sdl().SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
  } else {
    window = Sdl().SDL_CreateShapedWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height), flags);
    if (window == nullptr) {
      // No shape extension: a plain rectangle is still a usable window.
      window = Sdl().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    }
  }
  if (window == nullptr) throw Exception(std::string("cannot create a window: ") + Sdl().SDL_GetError());
  if (role == WindowRole::Interactive) {
    if (SdlWindow* backdrop = Backdrop()) {
      // Owned by the backdrop: a window manager keeps it above the backdrop and
      // minimises and restores it with the backdrop (WM_TRANSIENT_FOR on X11).
      if (Sdl().SDL_SetWindowModalFor(window, backdrop->Handle()) != 0) {
        std::fprintf(stderr, "launcher: the window could not be given to its backdrop: %s\n", Sdl().SDL_GetError());
      }
    }
  }
  auto created = std::make_unique<SdlWindow>(*this, window, role, std::move(events), argb);
  windows_.push_back(created.get());
  return created;
}

void SdlWindowSystem::Forget(SdlWindow* window) {
  if (dragged_ == window) dragged_ = nullptr;
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

void SdlWindowSystem::RaiseInteractiveWindows() {
  for (SdlWindow* window : windows_) {
    if (window->Role() == WindowRole::Interactive && window->Mapped()) Sdl().SDL_RaiseWindow(window->Handle());
  }
}

SdlWindow* SdlWindowSystem::Backdrop() const {
  for (SdlWindow* window : windows_) {
    if (window->Role() == WindowRole::Backdrop) return window;
  }
  return nullptr;
}

void SdlWindowSystem::KeepWithBackdrop(SdlWindow& window) {
  const SdlWindow* backdrop = Backdrop();
  if (window.Role() != WindowRole::Interactive || backdrop == nullptr) return;
  const TPoint corner = backdrop->Position();
  if (window.Position() != corner) Sdl().SDL_SetWindowPosition(window.Handle(), corner.x, corner.y);
}

void SdlWindowSystem::RestoreInteractiveWindows() {
  for (SdlWindow* window : windows_) {
    if (window->Role() != WindowRole::Interactive || !window->Mapped()) continue;
    const Uint32 flags = Sdl().SDL_GetWindowFlags(window->Handle());
    if ((flags & SDL_WINDOW_MINIMIZED) != 0) {
      Sdl().SDL_RestoreWindow(window->Handle());
    } else if ((flags & SDL_WINDOW_HIDDEN) != 0) {
      // Iconified by the window manager without SDL hearing of it as minimised.
      Sdl().SDL_ShowWindow(window->Handle());
    }
    KeepWithBackdrop(*window);
    Sdl().SDL_RaiseWindow(window->Handle());
  }
}

void SdlWindowSystem::MinimizeInteractiveWindows() {
  for (SdlWindow* window : windows_) {
    if (window->Role() != WindowRole::Interactive || !window->Mapped()) continue;
    if ((Sdl().SDL_GetWindowFlags(window->Handle()) & SDL_WINDOW_MINIMIZED) == 0) Sdl().SDL_MinimizeWindow(window->Handle());
  }
}

void SdlWindowSystem::SetCursor(CursorShape shape) {
  SDL_Cursor* cursor = shape == CursorShape::Hand ? hand_ : arrow_;
  if (cursor != nullptr && Sdl().SDL_GetCursor() != cursor) Sdl().SDL_SetCursor(cursor);
}

SdlWindow* SdlWindowSystem::Find(Uint32 window_id) const {
  for (SdlWindow* window : windows_) {
    if (Sdl().SDL_GetWindowID(window->Handle()) == window_id) return window;
  }
  return nullptr;
}

void SdlWindowSystem::FollowPointer(int event_x, int event_y) {
  int x = 0, y = 0;
  GlobalPointer(dragged_, event_x, event_y, x, y);
  const TPoint target{drag_window_.x + x - drag_pointer_x_, drag_window_.y + y - drag_pointer_y_};
  if (dragged_->Position() == target) return;
  Sdl().SDL_SetWindowPosition(dragged_->Handle(), target.x, target.y);
  // SDL reports no move that it made itself; the owner hears of it here.
  if (dragged_->Events().moved) dragged_->Events().moved();
}

void SdlWindowSystem::Dispatch(const SDL_Event& event) {
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN: {
      SdlWindow* window = Find(event.button.windowID);
      if (window == nullptr) return;
      const WindowEvents& events = window->Events();
      const bool caption = event.button.button == SDL_BUTTON_LEFT && events.hitTest &&
                           events.hitTest(event.button.x, event.button.y) == HitTestResult::Caption;
      if (caption) {
        dragged_ = window;
        GlobalPointer(window, event.button.x, event.button.y, drag_pointer_x_, drag_pointer_y_);
        drag_window_ = window->Position();
        Sdl().SDL_CaptureMouse(SDL_TRUE);
        if (events.dragStarted) events.dragStarted();
      } else if (events.mouseDown) {
        events.mouseDown(ButtonOf(event.button.button), event.button.x, event.button.y);
      }
      // A click on the backdrop brings the whole launcher up, the controls over
      // the backdrop (a window manager may have raised the backdrop alone; without
      // one nothing has raised it).
      if (window->Role() == WindowRole::Backdrop) {
        Sdl().SDL_RaiseWindow(window->Handle());
        RaiseInteractiveWindows();
      }
      return;
    }
    case SDL_MOUSEBUTTONUP: {
      if (dragged_ != nullptr && event.button.button == SDL_BUTTON_LEFT) {
        FollowPointer(event.button.x, event.button.y);
        SdlWindow* ended = dragged_;
        dragged_ = nullptr;
        Sdl().SDL_CaptureMouse(SDL_FALSE);
        if (ended->Events().dragEnded) ended->Events().dragEnded();
        return;
      }
      SdlWindow* window = Find(event.button.windowID);
      if (window != nullptr && window->Events().mouseUp) {
        window->Events().mouseUp(ButtonOf(event.button.button), event.button.x, event.button.y);
      }
      return;
    }
    case SDL_MOUSEMOTION: {
      if (dragged_ != nullptr) {
        FollowPointer(event.motion.x, event.motion.y);
        return;
      }
      SdlWindow* window = Find(event.motion.windowID);
      if (window != nullptr && window->Events().mouseMove) window->Events().mouseMove(event.motion.x, event.motion.y);
      return;
    }
    case SDL_WINDOWEVENT: {
      if (SdlWindow* window = Find(event.window.windowID)) DispatchWindowEvent(*window, event.window);
      return;
    }
    case SDL_KEYDOWN: {
      // SDL names no window when the focus came with the pointer (no window manager
      // gave it): the key was still sent to one of ours, and each hands it on.
      SdlWindow* window = Find(event.key.windowID);
      if (window == nullptr) window = Backdrop();
      if (window == nullptr || !window->Events().keyDown) return;
      const std::optional<Key> key = KeyOf(event.key.keysym.sym);
      if (!key) return;
      const KeyShift shift = (event.key.keysym.mod & KMOD_SHIFT) != 0 ? KeyShift::Shift : KeyShift::None;
      window->Events().keyDown(*key, shift);
      return;
    }
    default: return;
  }
}

void SdlWindowSystem::DispatchWindowEvent(SdlWindow& window, const SDL_WindowEvent& event) {
  const WindowEvents& events = window.Events();
  const bool backdrop = window.Role() == WindowRole::Backdrop;
  switch (event.event) {
    case SDL_WINDOWEVENT_MOVED:
      if (events.moved) events.moved();
      // A window manager places and moves windows on its own; an interactive
      // window goes back onto the backdrop (a drag moves both itself).
      if (!backdrop && dragged_ == nullptr) KeepWithBackdrop(window);
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      if (backdrop) {
        RestoreInteractiveWindows();
      } else {
        KeepWithBackdrop(window);
        Sdl().SDL_RaiseWindow(window.Handle());
      }
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (backdrop) MinimizeInteractiveWindows();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // A window manager raises the window it focuses: the controls go back on top.
      if (backdrop) RaiseInteractiveWindows();
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // Only a redraw: another window moved away, which is no reason to raise
      // (or focus) the launcher over the window the player is using.
      Sdl().SDL_UpdateWindowSurface(window.Handle());
      break;
    case SDL_WINDOWEVENT_LEAVE:
      if (events.mouseLeave) events.mouseLeave();
      break;
    case SDL_WINDOWEVENT_CLOSE:
      if (events.closeRequested) events.closeRequested();
      break;
    default: break;
  }
}

void SdlWindowSystem::FollowCompositor() {
  if (!compositor_) return;
  const std::optional<Composition> changed = compositor_->Changed();
  if (!changed) return;
  for (SdlWindow* window : windows_) {
    if (window->HasAlphaVisual()) window->SetComposition(*changed);
  }
}

void SdlWindowSystem::RunLoop(const std::function<bool()>& idle) {
  for (;;) {
    std::int64_t next_timer_ns = -1;
    Guarded([&] { next_timer_ns = TTimer::RunDueTimers(ReadPerformanceCounter()); });
    int wait_ms = kIdleWaitMs;
    if (next_timer_ns >= 0) wait_ms = static_cast<int>(std::min<std::int64_t>(kIdleWaitMs, next_timer_ns / 1'000'000));
    SDL_Event event;
    if (Sdl().SDL_WaitEventTimeout(&event, std::max(wait_ms, 1)) != 0) {
      Guarded([&] { Dispatch(event); });
      while (Sdl().SDL_PollEvent(&event) != 0) Guarded([&] { Dispatch(event); });
    }
    FollowCompositor();
    Guarded([] { MainThreadQueue::Instance().ProcessPending(); });
    if (!idle()) return;
  }
}

std::unique_ptr<IWindowSystem> OpenWindowSystem() { return std::make_unique<SdlWindowSystem>(); }

}  // namespace platform::sdl

namespace platform {

std::unique_ptr<IWindowSystem> OpenWindowSystem() { return sdl::OpenWindowSystem(); }

}  // namespace platform
