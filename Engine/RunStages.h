#pragma once
// What an update run owns besides its settings: the progress reporter, the list
// transfer, the streaming transfer shared by the self-update and the download
// stage, and the run's transfer handle. Private to the run's own files.

#include "Engine/Download/CurlHandle.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/List/ListSignature.h"
#include "Engine/List/ListTransfer.h"
#include "Engine/ProgressReporter.h"
#include "Engine/DownloaderThread.h"

struct TDownloaderThread::Stages {
  Stages(const DownloadSettings& settings, platform::ITaskbarProgress* const* taskbar)
      : progress(settings, taskbar),
        list(progress),
        signature(settings, progress),
        stream(progress, settings.decoderThreads, settings.limits.diskSpaceReserve) {}

  ProgressReporter progress;
  ListTransfer list;
  ListSignature signature;  // the settings it keeps are the run's own copy
  DownloadStream stream;
  CurlEasyHandle handle;  // the run's handle: list, self-update and batches
};
