// The check stage: which listed entries must be fetched.
//
// Comparing files on disk is not built yet. Until it is, every entry is kept to
// be fetched: every doubt fetches, the safe direction.
#include "Units/DownloaderThread.h"

void TDownloaderThread::CheckLocalFiles(std::vector<File>& list, int comparison_mode, double stored_time) {
  if (Terminated()) return;
  SetStatusMessage(1);
  ui.SetTotalMax(static_cast<std::int64_t>(list.size())).SetTotalPosition(0);
  Apply();

  // Size 0 means "nothing to fetch" (and marks the end of the list).
  std::erase_if(list, [](const File& entry) { return entry.size == 0; });
  plannedTotal = 0;
  for (const File& entry : list) plannedTotal += static_cast<std::int64_t>(entry.size);
  if (!list.empty()) list.emplace_back();

  ui.SetStatusText("");
  Apply();
}
