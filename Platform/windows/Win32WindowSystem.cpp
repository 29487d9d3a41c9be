#include "Platform/windows/Win32WindowSystem.h"

#include <dwmapi.h>
#include <objbase.h>
#include <windowsx.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "Framework/Graphics/DisplayScale.h"
#include "Platform/Clock.h"
#include "Framework/Exception.h"
#include "Framework/MainThread.h"
#include "Framework/MessageBox.h"
#include "Framework/Timer.h"
#include "Framework/Graphics/Resample.h"
#include "Platform/windows/Wide.h"
#include "Platform/windows/WindowRegion.h"
#include "Platform/windows/Win32Taskbar.h"

namespace platform::win32 {
namespace {

// The DPI of the primary monitor (the system's), as the process sees it: Windows
// 10's GetDpiForSystem where it exists, else the screen's logical pixels.
UINT SystemDpi() {
  using GetDpiForSystemFunction = UINT(WINAPI*)();
  static const auto get_dpi_for_system = reinterpret_cast<GetDpiForSystemFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
  if (get_dpi_for_system != nullptr) return get_dpi_for_system();
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The DPI of the monitor `window` lies on (per-monitor awareness, from the
// manifest); the system's where Windows cannot say (before Windows 10).
UINT WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto get_dpi_for_window = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const UINT dpi = get_dpi_for_window != nullptr && window != nullptr ? get_dpi_for_window(window) : 0;
  return dpi != 0 ? dpi : SystemDpi();
}

constexpr wchar_t kWindowClass[] = L"TarnholtWindow";
constexpr wchar_t kQueueClass[] = L"TarnholtQueue";
constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT_PTR kTimerId = 1;
#ifndef WM_DWMSENDICONICTHUMBNAIL
constexpr UINT WM_DWMSENDICONICTHUMBNAIL = 0x0323;
#endif
#ifndef WM_DWMSENDICONICLIVEPREVIEWBITMAP
constexpr UINT WM_DWMSENDICONICLIVEPREVIEWBITMAP = 0x0326;
#endif

// One wake message waits in the queue at most.
std::atomic<bool> g_wake_pending{false};
Win32WindowSystem* g_system = nullptr;

// Calls `step`, showing an escaping class-library exception with the standard box.
template <typename Step>
void Guarded(Step&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    ShowExceptionBox(error.what());
  }
}

// A top-down 32-bit section holding `pixels` as BGRA (colour bytes as they are).
HBITMAP SectionOf(const TBitmap& pixels, bool premultiply) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = pixels.Width();
  info.bmiHeader.biHeight = -pixels.Height();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < pixels.Height(); ++y) {
    for (const TRgba p : pixels.Row(y)) {
      const auto scale = [&](std::uint8_t c) {
        return premultiply ? static_cast<std::uint8_t>((c * p.a + 127) / 255) : c;
      };
      out[0] = scale(p.b);
      out[1] = scale(p.g);
      out[2] = scale(p.r);
      out[3] = p.a;
      out += 4;
    }
  }
  return section;
}

// Whether the primary button is still down: after the input that has arrived is
// read, no release waits for `window` and the button's state says so.
bool LeftButtonHeld(HWND window) {
  MSG waiting;
  if (PeekMessageW(&waiting, window, WM_NCLBUTTONUP, WM_NCLBUTTONUP, PM_NOREMOVE) ||
      PeekMessageW(&waiting, window, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE)) {
    return false;
  }
  const int button = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
  return (GetAsyncKeyState(button) & 0x8000) != 0;
}

// An icon of `pixels` (straight alpha, as icons hold it); null when the system
// refuses one. The caller destroys it.
HICON IconOf(const TBitmap& pixels) {
  if (pixels.Width() <= 0 || pixels.Height() <= 0) return nullptr;
  HBITMAP colour = SectionOf(pixels, false);
  // The mask is all zero: the colour's alpha alone says what shows.
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>((pixels.Width() + 15) / 16 * 2) * pixels.Height());
  HBITMAP mask = CreateBitmap(pixels.Width(), pixels.Height(), 1, 1, zeros.data());
  HICON icon = nullptr;
  if (colour != nullptr && mask != nullptr) {
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    icon = CreateIconIndirect(&info);
  }
  if (colour != nullptr) DeleteObject(colour);
  if (mask != nullptr) DeleteObject(mask);
  return icon;
}

TMouseButton ButtonOf(UINT message) {
  if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) return TMouseButton::mbRight;
  if (message == WM_MBUTTONDOWN || message == WM_MBUTTONUP) return TMouseButton::mbMiddle;
  return TMouseButton::mbLeft;
}

// A refused taskbar picture: the box the desktop compositor's failures show.
void ReportRefusedPicture(HRESULT result) {
  char caption[16];
  std::snprintf(caption, sizeof caption, "%08lX", static_cast<unsigned long>(result));
  ShowMessageBox(std::to_string(GetLastError()), caption, MessageIcon::None);
}

}  // namespace

class Win32Window : public IWindow {
 public:
  Win32Window(Win32WindowSystem& system, WindowRole role, WindowEvents events)
      : system_(system), role_(role), events_(std::move(events)) {}
  ~Win32Window() override {
    system_.Forget(this);
    if (frame_ != nullptr) DeleteObject(frame_);
    if (window_ != nullptr) {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
    // The window used them until it was destroyed.
    for (HICON icon : {big_icon_, small_icon_}) {
      if (icon != nullptr) DestroyIcon(icon);
    }
  }
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  void Attach(HWND window) { window_ = window; }
  HWND Handle() const { return window_; }
  WindowRole Role() const { return role_; }

  TPoint Position() const override {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return TPoint{rect.left, rect.top};
  }
  int Width() const override {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return rect.right - rect.left;
  }
  int Height() const override {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return rect.bottom - rect.top;
  }

  void MoveAndRaise(int left, int top) override {
    // Windows reports the move (WM_MOVE) to the owner itself.
    SetWindowPos(window_, HWND_TOP, left, top, 0, 0, SWP_NOSIZE);
  }
  void Resize(int width, int height) override {
    if (width == Width() && height == Height()) return;
    SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void Show() override {
    // An interactive window shows with its first shape (or its first frame):
    // shown before, it would show as a bare white rectangle.
    if (role_ == WindowRole::Interactive && !has_shape_ && frame_ == nullptr) {
      show_pending_ = true;
      return;
    }
    ShowNow();
  }
  void Minimize() override {
    // The pair goes to the taskbar through the backdrop, which owns the button:
    // Windows hides the owned windows with it and brings them back with it. A
    // minimised owned window of its own would sit on the desktop as a title bar.
    HWND owner = GetWindow(window_, GW_OWNER);
    ShowWindow(owner != nullptr ? owner : window_, SW_MINIMIZE);
  }

  void PaintLayered(const TBitmap& premultiplied) override {
    // The bitmap's colour bytes are premultiplied already (BGRA for ULW_ALPHA).
    HBITMAP section = SectionOf(premultiplied, false);
    if (section == nullptr) return;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, section);
    SIZE size{premultiplied.Width(), premultiplied.Height()};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (!UpdateLayeredWindow(window_, screen, nullptr, &size, memory, &source, 0, &blend, ULW_ALPHA)) {
      std::fprintf(stderr, "launcher: the backdrop could not be painted (error %lu)\n", GetLastError());
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(section);
  }

  void SetShape(const TBitmap& mask) override {
    HRGN region = RegionOfMask(mask);
    if (region == nullptr) return;
    // The window owns the region from here on.
    SetWindowRgn(window_, region, TRUE);
    has_shape_ = true;
    if (show_pending_) ShowNow();
  }

  void Present(const TBitmap& frame, const TRect& area) override {
    if (frame_ == nullptr || frame_width_ != frame.Width() || frame_height_ != frame.Height()) {
      if (frame_ != nullptr) DeleteObject(frame_);
      frame_ = SectionOf(frame, false);
      frame_width_ = frame.Width();
      frame_height_ = frame.Height();
      if (frame_ == nullptr) return;
      InvalidateRect(window_, nullptr, FALSE);
    } else {
      const TRect clipped = Intersect(area, frame.Bounds());
      if (clipped.IsEmpty()) return;
      DIBSECTION details{};
      GetObjectW(frame_, sizeof details, &details);
      auto* bits = static_cast<std::uint8_t*>(details.dsBm.bmBits);
      for (std::int64_t y = clipped.Top; y < clipped.Bottom; ++y) {
        const auto row = frame.Row(static_cast<int>(y));
        std::uint8_t* out = bits + (y * frame_width_ + clipped.Left) * 4;
        for (std::int64_t x = clipped.Left; x < clipped.Right; ++x) {
          const TRgba p = row[static_cast<std::size_t>(x)];
          out[0] = p.b, out[1] = p.g, out[2] = p.r, out[3] = 255;
          out += 4;
        }
      }
      RECT rect{static_cast<LONG>(clipped.Left), static_cast<LONG>(clipped.Top), static_cast<LONG>(clipped.Right),
                static_cast<LONG>(clipped.Bottom)};
      InvalidateRect(window_, &rect, FALSE);
    }
    if (show_pending_) ShowNow();
    UpdateWindow(window_);
  }

  void SetCursor(CursorShape shape) override {
    cursor_ = shape;
    ::SetCursor(system_.Cursor(shape));
  }
  int ScalePercent() const override { return ScalePercentOfDpi(static_cast<int>(WindowDpi(window_))); }

  // The big icon (Alt+Tab, the taskbar) and the small one (the window list), each
  // resampled to the size the system asks for rather than left to its stretching.
  void SetIcon(const TBitmap& icon) override {
    const struct {
      WPARAM kind;
      int width_metric, height_metric;
      HICON& handle;
    } sizes[] = {{ICON_BIG, SM_CXICON, SM_CYICON, big_icon_}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON, small_icon_}};
    for (const auto& size : sizes) {
      HICON made = IconOf(Resample(icon, GetSystemMetrics(size.width_metric), GetSystemMetrics(size.height_metric)));
      if (made == nullptr) continue;  // the window keeps the icon it has
      SendMessageW(window_, WM_SETICON, size.kind, reinterpret_cast<LPARAM>(made));
      if (size.handle != nullptr) DestroyIcon(size.handle);
      size.handle = made;
    }
  }

  // The window's messages; false leaves the message to the default handling.
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);

 private:
  void ShowNow() {
    show_pending_ = false;
    if (role_ == WindowRole::Interactive) {
      if (Win32Window* backdrop = system_.Backdrop()) {
        const TPoint corner = backdrop->Position();
        SetWindowPos(window_, HWND_TOP, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
  }
  void Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    if (frame_ != nullptr) {
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, frame_);
      const RECT& r = paint.rcPaint;
      BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, r.left, r.top, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    EndPaint(window_, &paint);
  }
  void SendPicture(UINT message, LPARAM lparam) {
    TBitmap picture;
    if (message == WM_DWMSENDICONICTHUMBNAIL) {
      if (!events_.iconicThumbnail) return;
      picture = events_.iconicThumbnail(HIWORD(lparam), LOWORD(lparam));
    } else {
      if (!events_.iconicLivePreview) return;
      picture = events_.iconicLivePreview();
    }
    if (picture.Width() <= 0 || picture.Height() <= 0) return;
    HBITMAP section = SectionOf(picture, false);
    if (section == nullptr) return;
    const HRESULT sent = message == WM_DWMSENDICONICTHUMBNAIL
                             ? DwmSetIconicThumbnail(window_, section, 0)
                             : DwmSetIconicLivePreviewBitmap(window_, section, nullptr, 0);
    if (FAILED(sent)) ReportRefusedPicture(sent);
    DeleteObject(section);
  }

  Win32WindowSystem& system_;
  WindowRole role_;
  WindowEvents events_;
  HWND window_ = nullptr;
  HBITMAP frame_ = nullptr;  // what the interactive window shows (BGRX)
  HICON big_icon_ = nullptr;    // the window's icons (SetIcon), owned here
  HICON small_icon_ = nullptr;
  int frame_width_ = 0;
  int frame_height_ = 0;
  bool has_shape_ = false;
  bool show_pending_ = false;
  bool tracking_leave_ = false;
  bool dragging_ = false;
  CursorShape cursor_ = CursorShape::Arrow;
};

bool Win32Window::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (message) {
    case WM_NCHITTEST: {
      // Windows asks on every pointer move: the owner's hit test changes nothing.
      result = DefWindowProcW(window_, message, wparam, lparam);
      if (result != HTCLIENT || !events_.hitTest) return true;
      POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ScreenToClient(window_, &point);
      if (events_.hitTest(point.x, point.y) == HitTestResult::Caption) result = HTCAPTION;
      return true;
    }
    case WM_NCLBUTTONDOWN:
      if (wparam == HTCAPTION) {
        // A press and its release that arrive together (a very short click) are
        // no drag: a move started with no button held never ends where a window
        // manager moves the window for the system.
        if (!LeftButtonHeld(window_)) {
          result = 0;
          return true;
        }
        dragging_ = true;
        if (events_.dragStarted) events_.dragStarted();
        // Windows' move loop runs inside; a window manager may take the drag over
        // instead, and then the loop ends at once.
        result = DefWindowProcW(window_, message, wparam, lparam);
        return true;
      }
      return false;
    case WM_EXITSIZEMOVE:
    case WM_NCLBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        if (events_.dragEnded) events_.dragEnded();
      }
      return false;
    case WM_MOVE:
      if (events_.moved) events_.moved();
      result = 0;
      return true;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      SetCapture(window_);
      if (events_.mouseDown) events_.mouseDown(ButtonOf(message), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      result = 0;
      return true;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      if ((wparam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) ReleaseCapture();
      if (events_.mouseUp) events_.mouseUp(ButtonOf(message), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      result = 0;
      return true;
    case WM_MOUSEMOVE:
      if (!tracking_leave_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
        tracking_leave_ = TrackMouseEvent(&track) != FALSE;
      }
      if (events_.mouseMove) events_.mouseMove(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      result = 0;
      return true;
    case WM_KEYDOWN: {
      std::optional<Key> key;
      switch (wparam) {
        case VK_TAB: key = Key::Tab; break;
        case VK_RETURN: key = Key::Enter; break;
        case VK_SPACE: key = Key::Space; break;
        case VK_ESCAPE: key = Key::Escape; break;
        default: break;
      }
      if (!key || !events_.keyDown) return false;
      events_.keyDown(*key, GetKeyState(VK_SHIFT) < 0 ? KeyShift::Shift : KeyShift::None);
      result = 0;
      return true;
    }
    case WM_MOUSELEAVE:
      tracking_leave_ = false;
      if (events_.mouseLeave) events_.mouseLeave();
      result = 0;
      return true;
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        ::SetCursor(system_.Cursor(cursor_));
        result = TRUE;
        return true;
      }
      return false;
    case WM_PAINT:
      if (role_ == WindowRole::Backdrop) return false;  // layered: Windows keeps its picture
      Paint();
      result = 0;
      return true;
    case WM_ERASEBKGND:
      result = 1;  // the frame covers everything
      return true;
    case WM_CLOSE:
      if (events_.closeRequested) events_.closeRequested();
      result = 0;
      return true;
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale (or the scale changed): the window
      // takes the place Windows suggests, and the owner redraws it at the new
      // scale, which sizes it.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      if (suggested != nullptr) {
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (events_.scaleChanged) events_.scaleChanged(ScalePercentOfDpi(HIWORD(wparam)));
      result = 0;
      return true;
    }
    case WM_DWMSENDICONICTHUMBNAIL:
    case WM_DWMSENDICONICLIVEPREVIEWBITMAP:
      Guarded([&] { SendPicture(message, lparam); });
      result = 0;
      return true;
    default: return false;
  }
}

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* owner = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (owner != nullptr) {
    LRESULT result = 0;
    bool handled = false;
    Guarded([&] { handled = owner->OnMessage(message, wparam, lparam, result); });
    if (handled) return result;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Win32WindowSystem::Win32WindowSystem() {
  // The taskbar list and the shell link are COM objects of this thread.
  com_initialised_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  HINSTANCE instance = GetModuleHandleW(nullptr);
  arrow_ = LoadCursorW(nullptr, IDC_ARROW);
  hand_ = LoadCursorW(nullptr, IDC_HAND);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = arrow_;
  // The executable's icon (resource 1, made from the skin's icon) for the taskbar button.
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) {
    throw Exception("cannot register the window class (error " + std::to_string(GetLastError()) + ")");
  }
  WNDCLASSEXW queue_class{};
  queue_class.cbSize = sizeof queue_class;
  queue_class.lpfnWndProc = QueueProc;
  queue_class.hInstance = instance;
  queue_class.lpszClassName = kQueueClass;
  if (RegisterClassExW(&queue_class) == 0) {
    throw Exception("cannot register the queue's window class (error " + std::to_string(GetLastError()) + ")");
  }
  queue_window_ = CreateWindowExW(0, kQueueClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (queue_window_ == nullptr) {
    throw Exception("cannot open the queue's message window (error " + std::to_string(GetLastError()) + ")");
  }
  g_system = this;
  HWND queue = queue_window_;
  MainThreadQueue::Instance().SetWakeHook([queue] {
    // Any thread; one wake message is enough for every call queued until it is served.
    if (!g_wake_pending.exchange(true)) PostMessageW(queue, kWakeMessage, 0, 0);
  });
}

Win32WindowSystem::~Win32WindowSystem() {
  MainThreadQueue::Instance().SetWakeHook(nullptr);
  g_system = nullptr;
  if (queue_window_ != nullptr) DestroyWindow(queue_window_);
  UnregisterClassW(kQueueClass, GetModuleHandleW(nullptr));
  UnregisterClassW(kWindowClass, GetModuleHandleW(nullptr));
  if (com_initialised_) CoUninitialize();
}

LRESULT CALLBACK Win32WindowSystem::QueueProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kWakeMessage) {
    g_wake_pending = false;
    Guarded([] { MainThreadQueue::Instance().ProcessPending(); });
    return 0;
  }
  if (message == WM_TIMER && wparam == kTimerId) {
    if (g_system != nullptr) g_system->ServeTimers();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void Win32WindowSystem::ServeTimers() {
  std::int64_t next_ns = -1;
  Guarded([&] { next_ns = TTimer::RunDueTimers(ReadPerformanceCounter()); });
  // With no timer running the loop still comes round every 100 ms.
  if (next_ns < 0) next_ns = 100'000'000;
  const auto ms = static_cast<UINT>(std::clamp<std::int64_t>(next_ns / 1'000'000, USER_TIMER_MINIMUM, 100));
  SetTimer(queue_window_, kTimerId, ms, nullptr);
}

std::unique_ptr<IWindow> Win32WindowSystem::OpenWindow(const std::string& title, int width, int height,
                                                         WindowRole role, WindowEvents events) {
  auto created = std::make_unique<Win32Window>(*this, role, std::move(events));
  const Win32Window* backdrop = Backdrop();
  HWND owner = role == WindowRole::Interactive && backdrop != nullptr ? backdrop->Handle() : nullptr;
  // The backdrop: layered, unowned, with the taskbar button (a minimise box so the
  // button minimises and restores it). The interactive window: owned, no button.
  const DWORD style = WS_POPUP | (role == WindowRole::Backdrop ? WS_MINIMIZEBOX | WS_SYSMENU : 0);
  const DWORD ex_style = role == WindowRole::Backdrop ? WS_EX_LAYERED | WS_EX_APPWINDOW : 0;
  // Centred on the primary screen, as the form is.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExW(ex_style, kWindowClass, win::Wide(title).c_str(), style, left, top, width, height,
                                owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (window == nullptr) throw Exception("cannot create a window (error " + std::to_string(GetLastError()) + ")");
  created->Attach(window);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created.get()));
  if (role == WindowRole::Backdrop) {
    // The layered backdrop alone would give the taskbar a picture without the
    // controls: the taskbar asks the window for its pictures instead.
    const BOOL on = TRUE;
    DwmSetWindowAttribute(window, DWMWA_FORCE_ICONIC_REPRESENTATION, &on, sizeof on);
    DwmSetWindowAttribute(window, DWMWA_HAS_ICONIC_BITMAP, &on, sizeof on);
  }
  windows_.push_back(created.get());
  return created;
}

int Win32WindowSystem::ScalePercent() const { return ScalePercentOfDpi(static_cast<int>(SystemDpi())); }

std::unique_ptr<ITaskbarProgress> Win32WindowSystem::OpenTaskbarProgress(IWindow& main_window) {
  for (Win32Window* window : windows_) {
    if (window == &main_window) return OpenTaskbarList(window->Handle());
  }
  return nullptr;
}

void Win32WindowSystem::Forget(Win32Window* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

Win32Window* Win32WindowSystem::Backdrop() const {
  for (Win32Window* window : windows_) {
    if (window->Role() == WindowRole::Backdrop) return window;
  }
  return nullptr;
}

void Win32WindowSystem::RunLoop(const std::function<bool()>& idle) {
  // Calls queued before the loop started.
  PostMessageW(queue_window_, kWakeMessage, 0, 0);
  for (;;) {
    ServeTimers();
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) return;  // WM_QUIT, or no queue
    TranslateMessage(&message);
    DispatchMessageW(&message);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Guarded([] { MainThreadQueue::Instance().ProcessPending(); });
    if (!idle()) return;
  }
}

}  // namespace platform::win32

namespace platform {

std::unique_ptr<IWindowSystem> OpenWindowSystem() { return std::make_unique<win32::Win32WindowSystem>(); }

}  // namespace platform
