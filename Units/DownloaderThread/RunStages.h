#pragma once
// What an update run owns besides its settings: the progress reporter, the list
// transfer, the streaming transfer shared by the self-update and the download
// stage, and the run's transfer handle. Private to the run's own files.

#include "Units/DownloaderThread/CurlHandle.h"
#include "Units/DownloaderThread/DownloadStream.h"
#include "Units/DownloaderThread/ListTransfer.h"
#include "Units/DownloaderThread/ProgressReporter.h"
#include "Units/DownloaderThread.h"

struct TDownloaderThread::Stages {
  Stages(const DownloadSettings& settings, platform::ITaskbarProgress* const* taskbar)
      : progress(settings, taskbar), list(progress), stream(progress, settings.decoderThreads) {}

  ProgressReporter progress;
  ListTransfer list;
  DownloadStream stream;
  CurlEasyHandle handle;  // the run's handle: list, self-update and batches
};
