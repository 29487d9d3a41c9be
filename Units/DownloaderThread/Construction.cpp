// Creating and destroying an update run.
#include "Platform/Assert.h"
#include "Platform/Clock.h"
#include "Platform/MessageBox.h"
#include "Platform/ProcessExit.h"
#include "Units/DownloaderThread.h"

DownloadSettings::DownloadSettings(std::string serverAddress, std::string gameExe, bool reservedFlag, bool fullCheck,
                                   platform::TLabel* statusLabel, platform::TLabel* percentLabel,
                                   platform::TLabel* sizeLabel, platform::TLabel* speedLabel,
                                   TALProgressBar* fileBar, TALProgressBar* totalBar, TImgBtn* startButton,
                                   TImgBtn* fullCheckButton, const MessageTable* messages, bool skipPeerVerify,
                                   bool skipHostVerify)
    : serverAddress(std::move(serverAddress)),
      gameExe(std::move(gameExe)),
      reservedFlag(reservedFlag),
      fullCheck(fullCheck),
      statusLabel(statusLabel),
      percentLabel(percentLabel),
      sizeLabel(sizeLabel),
      speedLabel(speedLabel),
      fileBar(fileBar),
      totalBar(totalBar),
      startButton(startButton),
      fullCheckButton(fullCheckButton),
      messages(messages),
      skipPeerVerify(skipPeerVerify),
      skipHostVerify(skipHostVerify) {}

TDownloaderThread::TDownloaderThread(double* storedTime, platform::ITaskbarProgress* const* taskbar,
                                     const DownloadSettings& settings)
    : settings(settings), taskbar(taskbar), storedTime(storedTime) {
  // Every request URL is the server address followed by a name, so the address
  // must be a folder. Without one nothing could be fetched: the launcher was built
  // without its settings tool.
  if (settings.serverAddress.empty() || settings.serverAddress.back() != '/') {
    platform::ShowMessageBox("Address is not ending with \"/\"! (Did you use Packsmith?)", "Error",
                             platform::MessageIcon::Error);
    platform::EndProcess(platform::ExitReason::StartupFailure);
  }
  LAUNCHER_ASSERT(curl_global_init(CURL_GLOBAL_DEFAULT) == 0, kDownloaderUnit, 376);
  counterFrequency = platform::PerformanceFrequency();
}

TDownloaderThread::~TDownloaderThread() {
  WaitFor();
  // A run whose exception handler skipped its end steps still holds its handle;
  // it is released here, before libcurl's global state goes.
  transferHandle.reset();
  outputFile.Close();  // the file of an abandoned transfer; a close error changes nothing now
  decoder.EndDecompressor();
  curl_global_cleanup();
}
