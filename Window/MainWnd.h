#pragma once
// TMainForm: the launcher's window, made of two instances of one class.
//
// The first instance is the backdrop window: it reads the launcher configuration,
// writes the desktop shortcut and shows the skin's background with per-pixel alpha;
// it is the application's main form (closing it ends the program) and it receives
// the update run's "run ended" message. The second is the interactive window above
// it: it holds every control of the form (Window/FormLayout.h), the message
// table and the language, the window shape, the hit mask and the update run.
//
// Files: Form.cpp (construction, creation paths, update runs, painting, mouse),
// Languages.cpp (message table and language choice), Shell.cpp (backdrop, shape,
// hit mask, dragging, thumbnails, font registration), Actions.cpp (the player's
// actions), Program.cpp (the windowed program entry).
//
// Threads: everything here runs on the main thread. The update run reaches the
// window only through the synchronous calls of its engine and SendMessageToMainForm.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Framework/Controls/Control.h"
#include "Framework/Controls/Image.h"
#include "Framework/Graphics/Bitmap.h"
#include "Framework/Graphics/DisplayScale.h"
#include "Framework/Graphics/PngImage.h"
#include "Platform/Taskbar.h"
#include "Platform/Window.h"
#include "Skin/ALProgressBar.h"
#include "Core/CommandLine.h"
#include "Skin/ImgBtn.h"
#include "Window/FormLayout.h"
#include "Window/NewsBrowser.h"
#include "Core/MessageTable.h"
#include "Skin/PngPack.h"

class TDownloaderThread;

// The colour of the skin's keyboard focus mark: a frame along the focused button's edge.
inline constexpr platform::TRgba kFocusMarkColour{240, 196, 96, 255};

// The windowed program: both windows, the message loop, exit status 0 when the main
// form closes (1 for start-up failures, which end the process where they happen).
// Without a display it says so on standard error, suggests `--headless` and
// returns 1. `options` are the command line's: a full check for the first run, the
// decoder threads of every run (when not given, TARNHOLT_DECODER_JOBS decides).
// Call from main() on the main thread.
int RunWindowedLauncher(const RunOptions& options);

class TMainForm {
 public:
  // The constructor: the form's controls from the form data (with their pictures),
  // then the members (empty message table, language 0, empty image pack, hit mask,
  // no thread, no browser, empty edit brush map) and the native window. The first
  // instance becomes the backdrop window, the next the interactive window; the
  // process-wide reference is set before anything else. Does not run FormCreate.
  explicit TMainForm(platform::IWindowSystem& system);
  // Destroy: edit brushes, news browser, update thread (waits for a running run
  // while serving its calls), hit mask, image pack, message table, then the form.
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  bool IsBackdrop() const { return role_ == platform::WindowRole::Backdrop; }

  // ---- Creation (Form.cpp) ----
  // Runs FormCreate; an exception it throws is shown with the standard exception
  // box and the rest of that creation path is skipped.
  void Create();
  // The creation handler: the backdrop path or the interactive path.
  void FormCreate();
  // Loads the image pack (resource 1): the first step of both creation paths.
  void LoadImagePack();
  // The command line's wishes: whether the first run is a full check, and the
  // decoder threads of every run. Call before Create.
  void UseRunOptions(const RunOptions& options) { run_options_ = options; }
  // Starts one update run (the previous run's object is freed first, serving its
  // last calls while it ends).
  void StartUpdateRun(bool reserved_flag, bool full_check);
  // WM_USER + 1 on the main form: Downloaded and Start follow whether the status
  // line shows message 6 or 7 of the interactive window's table.
  void WMUpdateRunEnded();
  // Shows the native window.
  void Show();
  // Closes the form: for the main form, the message loop ends.
  void Close() { closed_ = true; }
  bool Closed() const { return closed_; }
  // Composes what changed since the last call and shows it (interactive window).
  void Repaint();
  // The whole window as composed now (controls over the white window colour), at
  // the display's scale: art resampled smoothly, texts drawn at the scaled size.
  const platform::TBitmap& Frame();
  // The display's scale changed (the window moved to another monitor, or the
  // desktop's scale changed): the window takes its new size, shape and pixels.
  void ScaleChanged(int percent);
  const platform::DisplayScale& Scale() const { return scale_; }

  // ---- Languages (Languages.cpp) ----
  void LoadLanguageChoice();
  // Throws platform::Exception when ULang.dat cannot be written.
  void SaveLanguageChoice();
  void ApplyLanguage(const std::string& status_suffix);
  void engBtnClick();
  void secondlangBtnClick();
  void thirdlangBtnClick();
  void SwitchBtn_ENClick();
  void SwitchBtn_PTClick();
  void SwitchBtn_SPClick();
  std::int32_t Language() const { return language_; }
  const MessageTable& Messages() const { return messages_; }

  // ---- Window shell (Shell.cpp) ----
  void PaintBackdrop(const platform::TPngImage& image);
  // Throws platform::Exception "Wrong Form" unless this is the backdrop window.
  void SwitchBackdrop(std::int32_t id);
  void BuildWindowRegion();
  void BuildHitMask();
  // Throws platform::Exception "Non-empty brushes!" when the map is not empty.
  void BuildEditBrushes();
  void RefreshEditBrushes();
  // Hit test at a point in screen coordinates: Caption drags the window. Changes
  // nothing (Windows asks it on every pointer move).
  platform::HitTestResult WMNCHitTest(int screen_x, int screen_y);
  // A drag of this window began (a press the hit test answered Caption) or ended:
  // while the interactive window is dragged by a drag handle, its moves take the
  // backdrop along.
  void DragStarted();
  void DragEnded();
  void WMMove();
  // The taskbar pictures: the interactive window with the background's alpha, the
  // thumbnail scaled to fit `max_width` x `max_height`.
  platform::TBitmap WMDwmSendIconicThumbnail(int max_width, int max_height);
  platform::TBitmap WMDwmSendIconicLivePreviewBitmap();
  // Registers the fonts that entry 0 of each language names; a missing or unusable
  // font resource ends the process (start-up failure) after an error box.
  void RegisterEmbeddedFonts();
  void LoadEmbeddedFont(const std::string& resource_name);
  const platform::TBitmap& RegionMask() const { return region_mask_; }
  const platform::TBitmap& HitMask() const { return hit_mask_; }
  platform::IWindow& Window() { return *window_; }

  // ---- The player's actions (Actions.cpp) ----
  void StartBtnClick();
  void FullCheckBtnClick();
  void CloseBtnClick();
  void MinBtnClick();
  void WebsiteBtnClick();
  void PassRecoveryClick();
  void DiscordBtnClick();
  void AccountBtnClick();
  void YouTubeBtnClick();
  void FbBtnClick();
  void BrowserDocumentComplete(TNewsBrowser* browser);
  const TNewsBrowser* NewsBrowser() const { return browser_.get(); }

  // ---- Controls (the form's names); null in the backdrop after its creation ----
  platform::TImage* background = nullptr;
  TALProgressBar* file_progress = nullptr;
  TImgBtn* CloseBtn = nullptr;
  TALProgressBar* total_progress = nullptr;
  TImgBtn* MinBtn = nullptr;
  TImgBtn* FbBtn = nullptr;
  TFormLabel* downloadStatus = nullptr;
  TImgBtn* StartBtn = nullptr;
  TImgBtn* FullCheckBtn = nullptr;
  TFormLabel* lblStatus = nullptr;
  TImgBtn* engBtn = nullptr;
  TImgBtn* secondlangBtn = nullptr;
  TFormLabel* speedStatus = nullptr;
  TFormLabel* fileProgress = nullptr;
  TFormLabel* totalProgress = nullptr;
  TImgBtn* WebsiteBtn = nullptr;
  TImgBtn* DiscordBtn = nullptr;
  TImgBtn* YouTubeBtn = nullptr;
  TImgBtn* thirdlangBtn = nullptr;
  TFormLabel* PassRecovery = nullptr;
  TFormLabel* Info = nullptr;
  TFormLabel* Media = nullptr;
  TFormLabel* Percentage = nullptr;
  TFormLabel* Downloaded = nullptr;
  TImgBtn* SwitchBtn_SP = nullptr;
  TImgBtn* SwitchBtn_PT = nullptr;
  TImgBtn* SwitchBtn_EN = nullptr;
  TImgBtn* AccountBtn = nullptr;
  platform::TControl* Panel1 = nullptr;

  // Every control in creation order (empty after the backdrop's creation).
  std::vector<platform::TControl*> Controls() const;
  // Mouse input in window coordinates, as the window system delivers it.
  void MouseDown(platform::TMouseButton button, int x, int y);
  void MouseUp(platform::TMouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseLeave();
  // The keyboard (either window's, handled by the interactive window): Tab and
  // Shift+Tab move the focus over the visible, enabled buttons inside the window in
  // reading order (top to bottom, left to right), round again after the last;
  // Enter and Space press the focused button as a click does; Escape closes as
  // Close does (the process ends).
  void KeyDown(platform::Key key, platform::KeyShift shift);
  // The button with the keyboard focus, or null before the first Tab.
  TImgBtn* FocusedButton() const { return focused_; }

 private:
  void CreateControls();
  void CreateBackdrop();
  void CreateInteractive();
  void FreeControls();
  // The language change shared by the six handlers (see Languages.cpp).
  enum class LanguageButton { Backdrop, Switch };
  void ChangeLanguage(std::int32_t tag, LanguageButton kind);
  void ApplyPictures(TImgBtn& button, std::int32_t first_id, platform::TPngImage& work);
  void OpenNewsPage();
  void OpenLanguageLink(const std::array<std::string, 3>& addresses);
  platform::TControl* ControlAt(int x, int y) const;
  // Whether (x, y) lies on the shown news page, and the address of its link there.
  bool InNewsPage(int x, int y) const;
  std::string NewsLinkAt(int x, int y) const;
  void ComposeArea(const platform::TRect& area);
  // The buttons Tab visits, in order.
  std::vector<TImgBtn*> FocusOrder() const;
  void MoveFocus(platform::KeyShift shift);
  // Draws the focus mark on the focused button, inside the device rectangle `clip`.
  void DrawFocusMark(const platform::TRect& clip);
  // Draws `surface` placed at design `bounds` (clipped to them) into the frame,
  // inside the device rectangle `clip`. At another scale than the design's, the
  // surface of `owner` is resampled once per change of the control (its
  // invalidations) and kept; without an owner it is resampled where it is drawn.
  void ComposeSurface(const platform::TControl* owner, const platform::TBitmap& surface,
                      const platform::TRect& bounds, const platform::TRect& clip);
  // The window's shape at the display's scale: the region less the white pixels.
  void ApplyShape();
  // Shows the backdrop's picture at the display's scale.
  void ShowBackdrop();

  platform::IWindowSystem& system_;
  platform::WindowRole role_;
  std::unique_ptr<platform::IWindow> window_;
  // Device pixels per design pixel of the display the window is on.
  platform::DisplayScale scale_;
  // The backdrop's picture at design size, premultiplied.
  platform::TBitmap backdrop_pixels_{platform::TPixelFormat::pf32bit};
  std::vector<std::unique_ptr<platform::TControl>> controls_;
  MessageTable messages_;
  std::int32_t language_ = 0;
  TPngPack pack_;
  platform::TBitmap hit_mask_{platform::TPixelFormat::pf32bit};
  platform::TBitmap region_mask_{platform::TPixelFormat::pf32bit};
  std::unique_ptr<TDownloaderThread> update_thread_;
  // The taskbar progress of the main form's button (null where the system has none);
  // the update runs reach it through taskbar_.
  std::unique_ptr<platform::ITaskbarProgress> taskbar_object_;
  platform::ITaskbarProgress* taskbar_ = nullptr;
  std::unique_ptr<TNewsBrowser> browser_;
  std::map<platform::TControl*, std::optional<platform::TBitmap>> edit_brushes_;
  bool closed_ = false;
  RunOptions run_options_;

  // Composition: the frame, and what each control looked like when last composed.
  struct Snapshot {
    std::uint64_t invalidations = 0;
    bool visible = false;
    platform::TRect bounds;
  };
  platform::TBitmap frame_{platform::TPixelFormat::pf24bit};
  // Controls' surfaces resampled to the display's scale, by control.
  struct ScaledSurface {
    const platform::TBitmap* source = nullptr;
    std::uint64_t invalidations = 0;
    int percent = 0;
    platform::TBitmap pixels{platform::TPixelFormat::pf32bit};
  };
  std::map<const platform::TControl*, ScaledSurface> scaled_surfaces_;
  std::vector<Snapshot> snapshots_;
  bool frame_valid_ = false;
  platform::TRect last_dirty_;
  platform::TControl* pressed_ = nullptr;
  std::string news_pressed_link_;  // the news page's link a press began on
  platform::TControl* hovered_ = nullptr;
  TImgBtn* focused_ = nullptr;
  platform::TRect focus_dirty_;  // where the focus mark changed since the last frame
};

// The two process-wide references: the backdrop window (first instance) and the
// interactive window (null while the first is being created).
TMainForm* BackdropForm();
TMainForm* InteractiveForm();
