// The order of the download list: large entries first.
#include "Engine/Download/DownloadOrder.h"

#include <utility>

void OrderLargeFilesFirst(std::vector<File>& list) {
  std::size_t k = 0;
  while (k < list.size() && list[k].size > kLargeFileLimit) ++k;
  // k is the first entry that is not large; the swaps move every later large entry
  // to k, so large entries keep their order and the end marker stays last.
  for (std::size_t j = k + 1; j < list.size(); ++j) {
    if (list[j].size > kLargeFileLimit) std::swap(list[k++], list[j]);
  }
}
