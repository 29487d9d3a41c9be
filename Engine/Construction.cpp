// Creating and destroying an update run.
#include <curl/curl.h>

#include "Framework/MessageBox.h"
#include "Framework/ProcessExit.h"
#include "Engine/AssertionSites.h"
#include "Engine/RunStages.h"

TDownloaderThread::TDownloaderThread(double* stored_time, platform::ITaskbarProgress* const* taskbar,
                                     const DownloadSettings& settings)
    : settings_(settings), storedTime_(stored_time) {
  // Every request URL is the server address followed by a name, so the address
  // must be a folder. Without one nothing could be fetched: the launcher was built
  // without its settings tool.
  if (settings_.serverAddress.empty() || settings_.serverAddress.back() != '/') {
    platform::ShowMessageBox("Address is not ending with \"/\"! (Did you use Packsmith?)", "Error",
                             platform::MessageIcon::Error);
    platform::EndProcess(platform::ExitReason::StartupFailure);
  }
  ENGINE_ASSERT(curl_global_init(CURL_GLOBAL_DEFAULT) == 0, engine_assert::Site::CurlGlobalInit);
  stages_ = std::make_unique<Stages>(settings_, taskbar);
}

TDownloaderThread::~TDownloaderThread() {
  WaitForEnd();
  // A run whose exception handler skipped its end steps still holds its handle,
  // file and decompressor; they go here, before libcurl's global state.
  stages_.reset();
  curl_global_cleanup();
}
