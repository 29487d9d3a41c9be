// The windowed program: the backdrop window first, then the interactive window,
// then the message loop until the main form closes.

#include <cstdio>
#include <exception>

#include "Framework/Application.h"
#include "Framework/Exception.h"
#include "Platform/FileSystem.h"
#include "Platform/Files.h"
#include "Framework/MainThread.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Framework/Timer.h"
#include "Window/MainWnd.h"

namespace {

// About 60 frames a second.
constexpr std::uint32_t kFrameIntervalMs = 16;

}  // namespace

int RunWindowedLauncher(const RunOptions& options) {
  platform::SetExitMode(platform::ExitMode::Gui);
  platform::MainThreadQueue::Instance().BindToCurrentThread();
  std::unique_ptr<platform::IWindowSystem> system;
  try {
    system = platform::OpenWindowSystem();
  } catch (const std::exception& error) {
    std::fprintf(stderr,
                 "launcher: cannot open the window: %s.\n"
                 "launcher: to update without a window, run: launcher --headless\n",
                 error.what());
    return 1;
  }
  platform::UseWindowSystemMessageBoxes();
  // The listed paths, data.dat and the game sit beside the launcher.
  if (!platform::ChangeWorkingFolder(platform::ExecutableFolder())) {
    // Paths are built from the executable's folder anyway; the game then inherits
    // the folder the launcher was started from.
  }
  try {
    auto backdrop = std::make_unique<TMainForm>(*system);
    backdrop->Create();
    backdrop->Show();
    auto interactive = std::make_unique<TMainForm>(*system);
    interactive->UseRunOptions(options);
    interactive->Show();
    interactive->Create();
    // One frame per display refresh at most: the calls a round serves (thousands
    // of check calls) only change values, and the next frame shows the last ones.
    platform::TTimer frames;
    frames.SetInterval(kFrameIntervalMs);
    frames.SetOnTimer([&](platform::TTimer*) { interactive->Repaint(); });
    interactive->Repaint();
    system->RunLoop([&] {
      // The main form closed, or the application was asked to end (a new
      // launcher takes over).
      return !backdrop->Closed() && !platform::TerminationRequested();
    });
    interactive.reset();
    backdrop.reset();
  } catch (const std::exception& error) {
    platform::ShowExceptionBox(error.what());
  } catch (...) {
    // Something thrown that is no exception: shown as one with an empty message.
    platform::ShowExceptionBox("");
  }
  return 0;
}
