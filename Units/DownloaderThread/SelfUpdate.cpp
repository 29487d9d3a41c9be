// Replacing the launcher with the one the list names.
//
// Not built yet: a run whose list names a launcher entry shows this exception
// through its handler and ends without touching the running launcher.
#include "Platform/Exception.h"
#include "Units/DownloaderThread.h"

int TDownloaderThread::SelfUpdate(File launcher_entry) {
  throw platform::Exception("Launcher self-update is not available in this build");
}
