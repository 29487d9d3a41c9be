// data.dat: the stored time, the newest timestamp a successful run has fetched,
// as 8 bytes of a little-endian IEEE-754 double beside the game's executable.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Engine/DownloaderThread.h"
#include "Engine/Download/DownloadOrder.h"

std::optional<double> NewestTimestamp(const std::vector<File>& list) {
  if (list.empty()) return std::nullopt;
  // The greatest timestamp that a date can have. An infinity, a NaN or a time
  // past 9999-12-31 in the list says nothing about when the installation was
  // current: recorded, it would make every later plain run trust every file. Such
  // entries are fetched like the others; they only never become the stored time.
  std::optional<double> newest;
  for (const File& entry : list) {
    const double value = entry.TimestampValue();
    if (IsDateTime(value) && (!newest || value > *newest)) newest = value;
  }
  return newest;
}

void TDownloaderThread::RecordStoredTime(double timestamp) {
  const std::string path = PathBesideGame(settings_.gameExe, "data.dat");
  const auto pattern = std::bit_cast<std::uint64_t>(timestamp);
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(pattern >> (8 * i));
  // Written beside and renamed into place: a crash never leaves a torn value, and
  // a longer old file becomes exactly 8 bytes.
  if (const platform::Status written = platform::WriteFileAtomically(path, bytes, sizeof bytes); !written)
    throw platform::Exception("Cannot create file \"" + path + "\". " + written.Error().text);
  *storedTime_ = timestamp;
}

void TDownloaderThread::RecordIfNewer(std::optional<double> newest) {
  // Strictly greater: an equal value leaves the file and its time untouched. Only
  // a date's day count is ever written.
  if (newest && IsDateTime(*newest) && *newest > *storedTime_) RecordStoredTime(*newest);
}
