/*
 * Runs one update with no window: a TDownloaderThread works on controls that are never drawn,
 * while the calling thread serves the main-thread queue and a ConsoleReport prints what changed in
 * those controls. The result comes back the same way, since the status label's tag and the
 * run-ended message together decide the exit status.
 */
#include "Headless/HeadlessLauncher.h"

#include <chrono>
#include <cstdio>

#include "Framework/Application.h"
#include "Platform/Clock.h"
#include "Platform/Console.h"
#include "Framework/Controls/Label.h"
#include "Platform/Files.h"
#include "Framework/MainForm.h"
#include "Framework/MainThread.h"
#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Framework/Resources.h"
#include "Skin/ALProgressBar.h"
#include "Engine/DownloaderThread.h"
#include "Engine/FixedNumbers.h"
#include "Headless/ConsoleReport.h"
#include "Skin/ImgBtn.h"
#include "Core/Languages.h"
#include "Core/MessageTable.h"
#include "Core/Settings.h"
#include "Core/FileUtils.h"

namespace {

// The player's language from ULang.dat beside the game, read as the window reads
// it. A missing or unreadable file, or a language without its complete table of
// texts, is English.
std::vector<std::string> ChosenLanguageTexts(const std::string& game_exe) {
  // English stands unless the file is both read and parsed, so neither failure needs a branch of
  // its own.
  std::int32_t language = kEnglish;
  if (const auto bytes = platform::ReadFileBytes(PathBesideGame(game_exe, "ULang.dat"), 64)) {
    if (const auto chosen = ParseLanguageFile(*bytes)) language = *chosen;
  }
  std::vector<std::string> texts = LanguageMessages(platform::ProcessResources(), language);
  // A table of the wrong size is dropped whole, so the texts never mix two languages.
  return texts.size() == kMessageCount ? texts : LanguageMessages(platform::ProcessResources(), kEnglish);
}

void WriteBoxSafely(const platform::MessageBoxRequest& request) {
  platform::WriteMessageBoxToStandardError(
      {TerminalSafeMessage(request.text), TerminalSafe(request.caption), request.icon});
}

}  // namespace

int RunHeadless(const RunOptions& options) {
  // Exit mode and box handler are set before the settings load, so that a failure there already
  // ends and reports as a headless one.
  platform::SetExitMode(platform::ExitMode::Headless);
  platform::SetMessageBoxHandler(&WriteBoxSafely);
  auto& queue = platform::MainThreadQueue::Instance();
  queue.BindToCurrentThread();
  if (!LoadLauncherSettings()) platform::EndProcess(platform::ExitReason::StartupFailure);
  Settings& launcher = LauncherSettings();

  // The controls the window would hand the run, without drawing.
  platform::TLabel status, percent, size, speed;
  TALProgressBar file_bar, total_bar;
  TImgBtn start_button, full_check_button;
  MessageTable messages(ChosenLanguageTexts(launcher.gameExe));
  // The report picks its progress line by this tag, and the exit status is read from it after the
  // run.
  status.SetTag(message::kChecking);
  // Nothing is drawn: bars without pixels make each of the check's 100,000
  // progress repaints free.
  file_bar.SetBounds(0, 0, 0, 0);
  total_bar.SetBounds(0, 0, 0, 0);
  // No list length is known until the server sends one (the terminal's progress
  // line then shows only what arrived).
  total_bar.SetMax(0);
  // The settings carry the addresses of the locals above, which must outlive the thread: declared
  // before `run`, they are destroyed after it.
  const DownloadSettings settings{.serverAddress = launcher.serverAddress,
                                  .gameExe = launcher.gameExe,
                                  .reservedFlag = launcher.reservedFlag,
                                  .fullCheck = options.fullCheck,
                                  .statusLabel = &status,
                                  .percentLabel = &percent,
                                  .sizeLabel = &size,
                                  .speedLabel = &speed,
                                  .fileBar = &file_bar,
                                  .totalBar = &total_bar,
                                  .startButton = &start_button,
                                  .fullCheckButton = &full_check_button,
                                  .messages = &messages,
                                  .decoderThreads = options.decoderThreads,
                                  .trustedKeys = TrustedKeys::FromBundle(platform::ProcessResources())};

  bool ended = false;
  platform::SetMainFormMessageHandler([&ended](unsigned message) {
    if (message == platform::kUpdateRunEndedMessage) ended = true;
  });
  // The run receives the address of this null pointer, not a null address.
  platform::ITaskbarProgress* const no_taskbar = nullptr;
  ConsoleReport report(stdout, platform::IsTerminal(platform::StandardStream::Output) ? ConsoleReport::Output::Terminal : ConsoleReport::Output::Log,
                       RunControls{&status, &total_bar});

  TDownloaderThread run(&launcher.storedTime, &no_taskbar, settings);
  run.Start();
  // Either condition ends the loop, so a thread that finishes without sending its message cannot
  // leave it waiting forever.
  while (!ended && !run.Finished()) {
    queue.WaitAndProcess(std::chrono::milliseconds(100));
    report.Update(platform::ReadPerformanceCounter());
  }
  // The message can end the loop while the thread still runs; joining first lets the last Update
  // see the controls' final state.
  run.WaitFor();
  report.Update(platform::ReadPerformanceCounter());
  report.Finish();
  // The handler holds a reference to the local `ended`, so it must be gone before this function
  // returns.
  platform::SetMainFormMessageHandler(nullptr);

  // Tested first, so a requested termination wins over whatever the tag says.
  if (platform::TerminationRequested()) return headless_status::kReplaced;
  const std::int64_t index = status.Tag();
  // Both parts are needed: a kUpToDate tag without the run-ended message still returns
  // kNotUpToDate.
  const bool up_to_date = ended && (index == message::kDownloaded || index == message::kUpToDate);
  return up_to_date ? headless_status::kUpToDate : headless_status::kNotUpToDate;
}
