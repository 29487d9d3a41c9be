// The callbacks of the files.xml transfer: the list goes into memory, its size
// and average speed go to the window.
#include "Platform/Clock.h"
#include "Units/DownloaderThread.h"
#include "Units/DownloaderThread/CallbackGuard.h"

std::size_t ListHeaderCallback(char* line, std::size_t size, std::size_t count, void* run_pointer) {
  auto& run = *static_cast<TDownloaderThread*>(run_pointer);
  const std::size_t length = size * count;
  return GuardCallback(run, [&]() -> std::size_t {
    // A value that cannot be read leaves the bars as they are.
    if (const auto content_length = ParseContentLengthLine(std::string_view(line, length))) {
      run.ui.SetFilePosition(0).SetFileMax(*content_length).SetTotalPosition(0).SetTotalMax(*content_length);
      run.Apply();
    }
    return length;
  });
}

std::size_t ListWriteCallback(char* data, std::size_t size, std::size_t count, void* run_pointer) {
  auto& run = *static_cast<TDownloaderThread*>(run_pointer);
  const std::size_t length = size * count;
  return GuardCallback(run, [&]() -> std::size_t {
    run.listStream.insert(run.listStream.end(), data, data + length);
    const auto received = static_cast<std::int64_t>(run.listStream.size());
    // The bar's maximum changes only inside applies, while this thread waits, so
    // reading it here is safe.
    run.ui.SetFilePosition(received)
        .SetTotalPosition(received)
        .SetSizeText(FormatListSizeText(received, run.settings.totalBar->Max()));
    run.latestReading = platform::ReadPerformanceCounter();
    const std::int64_t elapsed = run.latestReading - run.sampleStart;
    // No time measured yet: a speed would be infinite, so the text waits for the
    // next chunk.
    if (elapsed > 0) {
      const double seconds = static_cast<double>(elapsed) / static_cast<double>(run.counterFrequency);
      run.ui.SetSpeedText(FormatSpeedText(static_cast<double>(received) / seconds));
    }
    run.Apply();
    return length;
  });
}
