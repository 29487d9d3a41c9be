// Throughput of the download path without the network: bzip2 streams fed to the
// write callback in 16 KiB chunks (libcurl's usual size), decompressed, digested
// and written to files in a temporary folder; and the list reader on a large list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Framework/MainThread.h"
#include "Framework/MessageBox.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/UpdateRunWindow.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/List/FileListReader.h"
#include "Engine/ProgressReporter.h"

namespace {

using testing_support::Bzip2Compress;
using testing_support::Md5Hex;

constexpr std::size_t kChunk = 16 * 1024;

// Files of `file_size` bytes each, `files` of them, streamed through one stage.
void BM_StreamingTransfer(benchmark::State& state) {
  const auto file_size = static_cast<std::size_t>(state.range(0));
  const auto files = static_cast<std::size_t>(state.range(1));
  testing_support::TempFolder folder;
  // Destruction runs in reverse order, so this scope ends before the folder object it was given.
  testing_support::ScopedCurrentFolder current{folder.Path()};
  platform::MessageBoxRecorder boxes;
  testing_support::UpdateRunWindow window;
  platform::ITaskbarProgress* taskbar = nullptr;
  const DownloadSettings settings = window.Settings("http://127.0.0.1:1/");
  ProgressReporter progress(settings, &taskbar);
  DownloadStream stream(progress);

  // The list and the reply are built once, ahead of the timed loop, so compressing and hashing the
  // content do not count toward the result.
  std::vector<File> list;
  std::string reply;
  for (std::size_t i = 0; i < files; ++i) {
    const std::string content = testing_support::VariedContent(file_size, static_cast<unsigned>(i));
    const std::string stream = Bzip2Compress(content);
    list.emplace_back(false, false, "file" + std::to_string(i) + ".dat", Md5Hex(content), stream.size(), 0);
    // Streams follow one another in list order with no gap, so one 16 KiB chunk can hold the end
    // of one file and the start of the next.
    reply += stream;
  }
  // The default File ends the list: Begin gets a bare pointer and no count.
  list.emplace_back();

  for (auto _ : state) {
    // Here `stream` is the DownloadStream again, as the string of that name lived in the loop
    // above. Each pass starts over at the first entry with the same file names.
    stream.Begin(list.data());
    progress.ResetReceivedCount();
    progress.SetPlannedTotal(static_cast<std::int64_t>(reply.size()));
    for (std::size_t offset = 0; offset < reply.size(); offset += kChunk) {
      // The last chunk is the remainder: a reply of 40000 bytes goes in as 16384, 16384 and 7232.
      const std::size_t n = std::min(kChunk, reply.size() - offset);
      // As with libcurl, a returned count other than the one passed in means the transfer failed.
      if (DownloadWriteCallback(reply.data() + offset, 1, n, &stream) != n) {
        state.SkipWithError("the transfer callback refused a chunk");
        return;
      }
    }
  }
  if (!boxes.Boxes().empty()) state.SkipWithError(("box: " + boxes.Boxes().front().caption).c_str());
  // Counts decompressed bytes over all passes, while compressed_MB below is the input of a single
  // pass.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size * files));
  state.counters["compressed_MB"] = static_cast<double>(reply.size()) / 1e6;
}
// One file of 64 MiB, then 512 files of 16 KiB (8 MiB in all), which brings out the cost per file.
BENCHMARK(BM_StreamingTransfer)->Args({64 << 20, 1})->Args({16 << 10, 512})->Unit(benchmark::kMillisecond);

// Reading a files.xml of `entries` entries into the entry set.
void BM_ParseFileList(benchmark::State& state) {
  const auto entries = static_cast<std::size_t>(state.range(0));
  std::string xml = "<?xml version=\"1.0\"?>\n<files>\n";
  for (std::size_t i = 0; i < entries; ++i) {
    // The running number keeps the paths distinct, so the set must end up with exactly `entries`
    // members; folder names repeat after 97.
    xml += "<normal path=\"Data\\Folder" + std::to_string(i % 97) + "\\File" + std::to_string(i) +
           ".pak\" size=\"" + std::to_string(1000 + i) +
           "\" hash=\"0123456789abcdef0123456789abcdef\" timestamp=\"41D6F1C5C0000000\" />\n";
  }
  xml += "</files>\n";
  const std::vector<std::uint8_t> list(xml.begin(), xml.end());
  platform::MessageBoxRecorder boxes;
  for (auto _ : state) {
    FileSet set;
    File launcher;
    benchmark::DoNotOptimize(ParseFileList(list, set, launcher));
    if (set.size() != entries) state.SkipWithError("entries lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
}
BENCHMARK(BM_ParseFileList)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A hand-written main leaves room to bind the queue to this thread before a benchmark runs.
  platform::MainThreadQueue::Instance().BindToCurrentThread();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
