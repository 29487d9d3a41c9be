// The download stage: the order of the download list and its transfers.
//
// Transfers are not built yet: a list with entries ends the run through its
// exception handler, an empty one reports that everything is current.
#include <utility>

#include "Platform/Exception.h"
#include "Units/DownloaderThread.h"

void OrderLargeFilesFirst(std::vector<File>& list) {
  std::size_t k = 0;
  while (k < list.size() && list[k].size > kLargeFileLimit) ++k;
  // k is the first entry that is not large; the swaps move every later large entry
  // to k, so large entries keep their order and the end marker stays last.
  for (std::size_t j = k + 1; j < list.size(); ++j) {
    if (list[j].size > kLargeFileLimit) std::swap(list[k++], list[j]);
  }
}

bool TDownloaderThread::DownloadFiles(std::vector<File>& list) {
  if (list.empty()) {
    SetStatusMessage(7);
    Apply();
    return true;
  }
  throw platform::Exception("Downloading files is not available in this build");
}
