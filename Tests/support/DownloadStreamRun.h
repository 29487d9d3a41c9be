#pragma once
// Feeds replies to a download stream the way a stage does and records what it
// leaves: files, boxes, results, progress. Header-only, so that the fuzz target
// (which links only the program's units) shares it with the tests.
//
// Main thread: the progress reporter applies on the calling thread, which must
// be bound as the main-thread queue's thread.

#include <bzlib.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Framework/Controls/Label.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Tests/support/Bzip2Blocks.h"
#include "Skin/ALProgressBar.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/ProgressReporter.h"
#include "Skin/ImgBtn.h"
#include "Core/MessageTable.h"
#include "Core/FileUtils.h"

namespace testing_support {

inline std::string Md5HexOf(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) text += {kDigits[digest[i] >> 4], kDigits[digest[i] & 15]};
  return text;
}

// A progress reporter over controls that show nothing, for a decoder or stream
// whose progress a test does not look at.
class QuietProgress {
 public:
  ProgressReporter& Reporter() { return reporter_; }

 private:
  static std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < 21; ++i) texts.push_back("message " + std::to_string(i) + ": ");
    return texts;
  }

  platform::TLabel status_, percent_, size_, speed_;
  TALProgressBar fileBar_, totalBar_;
  TImgBtn startButton_, fullCheckButton_;
  MessageTable messages_{Texts()};
  DownloadSettings settings_{.statusLabel = &status_, .percentLabel = &percent_, .sizeLabel = &size_,
                             .speedLabel = &speed_, .fileBar = &fileBar_, .totalBar = &totalBar_,
                             .startButton = &startButton_, .fullCheckButton = &fullCheckButton_,
                             .messages = &messages_};
  platform::ITaskbarProgress* taskbar_ = nullptr;
  ProgressReporter reporter_{settings_, &taskbar_};
};

// What one stage of the download stream is given.
struct DecoderRun {
  std::vector<File> list{};              // the entries, ending with the end marker
  std::vector<std::string> transfers{};  // each transfer's reply, in order
  std::size_t chunkSize = 16'384;      // the most bytes one Consume call gets
};

// What it leaves.
struct DecoderOutcome {
  std::vector<platform::MessageBoxRequest> boxes;
  std::map<std::string, std::string> files;  // every file in the folder by "/" path
  std::vector<bool> accepted;                // per transfer fed
  std::ptrdiff_t currentEntry = 0;
  bool outputOpen = false;
  int lastBzResult = 0;
  std::string lastServerText;
  bool digestMismatch = false;
  std::int64_t received = 0;
  std::uint64_t peakDecodedHeld = 0;  // the parallel decoder's most decoded bytes held at once
  std::string statusText, percentText, sizeText;
  std::int64_t statusTag = 0, filePosition = 0, fileMax = 0, totalPosition = 0, totalMax = 0;

  // Every transfer accepted and every entry complete.
  bool StageComplete() const {
    return std::all_of(accepted.begin(), accepted.end(), [](bool ok) { return ok; });
  }
};

// Feeds `run` to a download stream with `threads` decoder threads (1: the single
// decoder) in a fresh temporary folder, transfer after transfer as a stage does:
// after a failed transfer only a reply that was not bzip2 data is followed by the
// next one (the repeated request).
inline DecoderOutcome RunDecoder(const DecoderRun& run, unsigned threads) {
  std::string pattern = (std::filesystem::temp_directory_path() / "decoder-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::filesystem::path folder = pattern;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);

  DecoderOutcome outcome;
  {
    platform::TLabel status, percent, size, speed;
    TALProgressBar file_bar, total_bar;
    TImgBtn start_button, full_check_button;
    std::vector<std::string> texts;
    for (int i = 0; i < 21; ++i) texts.push_back("message " + std::to_string(i) + ": ");
    MessageTable messages(texts);
    const DownloadSettings settings{.statusLabel = &status, .percentLabel = &percent, .sizeLabel = &size,
                                    .speedLabel = &speed, .fileBar = &file_bar, .totalBar = &total_bar,
                                    .startButton = &start_button, .fullCheckButton = &full_check_button,
                                    .messages = &messages};
    platform::ITaskbarProgress* taskbar = nullptr;
    ProgressReporter progress(settings, &taskbar);
    platform::MessageBoxRecorder boxes;
    std::vector<File> list = run.list;
    DownloadStream stream(progress, threads);
    stream.Begin(list.data());
    progress.ResetReceivedCount();
    std::int64_t planned = 0;
    for (const File& entry : list) planned += static_cast<std::int64_t>(entry.size);
    progress.SetPlannedTotal(planned);
    progress.Record().SetTotalPosition(0).SetTotalMax(planned);
    progress.Apply();
    progress.StartSpeedClock();

    for (const std::string& reply : run.transfers) {
      bool accepted = true;
      for (std::size_t at = 0; at < reply.size(); at += run.chunkSize) {
        const std::size_t n = std::min(run.chunkSize, reply.size() - at);
        if (stream.Consume(reply.data() + at, n) != n) {
          accepted = false;
          break;
        }
      }
      accepted = stream.TransferEnded() && accepted;
      outcome.accepted.push_back(accepted);
      if (!accepted && stream.LastBzResult() != BZ_DATA_ERROR_MAGIC) break;
    }
    // The stage ends with a status of its own: whatever was recorded is shown.
    progress.Apply();

    outcome.boxes = boxes.Boxes();
    outcome.currentEntry = stream.CurrentEntry() - list.data();
    outcome.outputOpen = stream.OutputOpen();
    outcome.lastBzResult = stream.LastBzResult();
    outcome.lastServerText = stream.ServerText();
    outcome.digestMismatch = stream.DigestMismatch();
    outcome.received = progress.ReceivedCount();
    outcome.peakDecodedHeld = stream.PeakDecodedHeld();
    outcome.statusText = status.Caption();
    outcome.statusTag = status.Tag();
    outcome.percentText = percent.Caption();
    outcome.sizeText = size.Caption();
    outcome.filePosition = file_bar.Position();
    outcome.fileMax = file_bar.Max();
    outcome.totalPosition = total_bar.Position();
    outcome.totalMax = total_bar.Max();
    stream.CloseOutput();
  }
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    outcome.files[std::filesystem::relative(item.path(), folder).generic_string()] = bytes.str();
  }
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  return outcome;
}

}  // namespace testing_support
