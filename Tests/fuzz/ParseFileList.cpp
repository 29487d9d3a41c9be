// Feeds arbitrary bytes to the files.xml reader. Refusals (boxes) and the
// exceptions for invalid digests and timestamps are expected outcomes; anything
// else, a crash or a leak, is a fault.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Exception.h"
#include "Platform/MessageBox.h"
#include "Units/DownloaderThread/FileListReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Boxes are answered at once and not shown: the reader's reply to bad input is
  // part of what is fuzzed, its text is not.
  static const bool quiet = [] {
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) {});
    return true;
  }();
  (void)quiet;

  const std::vector<std::uint8_t> list(data, data + size);
  FileSet entries;
  File launcher;
  try {
    ParseFileList(list, entries, launcher);
  } catch (const platform::Exception&) {
    // Invalid hash or timestamp: the update run shows these and ends.
  }
  return 0;
}
