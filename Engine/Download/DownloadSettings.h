#pragma once
// What the window hands to an update run. The run copies it; the controls and the
// message table belong to the window and outlive the run.

#include <cstdint>
#include <string>

#include "Core/TrustedKeys.h"

namespace platform {
class TLabel;
}
class TALProgressBar;
class TImgBtn;
class MessageTable;

// Time limits of every transfer of a run (the list, single files, batches and the
// launcher's own download). A stalled server or a dead address must never hang a
// run: a transfer that cannot connect in time, or that receives nothing for the
// stall time, fails like any other failed transfer.
//
// A server that trickles a few bytes a second must not hold a run either: a
// transfer slower than `slowestBytesPerSecond` for the stall time fails. 1,000
// bytes a second is far below any connection a game is installed over.
//
// A transfer that fails for a reason that may pass (no connection, a reset, a time
// limit, an HTTP status of 500 or more) is tried again up to `retries` times,
// after pauses that start at `firstRetryPauseMilliseconds` and double each time,
// each with up to a quarter added at random.
//
// Bounds on what a server may send: a list longer than `largestList` is refused
// before it can exhaust memory; a file without a listed length stops before the
// disk's free space falls under `diskSpaceReserve`.
struct TransferLimits {
  long connectSeconds = 30;
  long stallSeconds = 60;
  long slowestBytesPerSecond = 1'000;
  int retries = 3;
  long firstRetryPauseMilliseconds = 1'000;
  std::uint64_t largestList = 256ull << 20;
  std::uint64_t diskSpaceReserve = 256ull << 20;
};

// Filled with designated initialisers; every pointer must be set.
struct DownloadSettings {
  std::string serverAddress{};  // must end with "/"
  std::string gameExe{};        // relative to the launcher's folder
  bool reservedFlag = false;  // carried; no behaviour depends on it
  bool fullCheck = false;     // verify every existing file by its digest
  platform::TLabel* statusLabel = nullptr;   // lblStatus
  platform::TLabel* percentLabel = nullptr;  // Percentage
  platform::TLabel* sizeLabel = nullptr;     // downloadStatus
  platform::TLabel* speedLabel = nullptr;    // speedStatus
  TALProgressBar* fileBar = nullptr;         // file_progress
  TALProgressBar* totalBar = nullptr;        // total_progress
  TImgBtn* startButton = nullptr;            // StartBtn
  TImgBtn* fullCheckButton = nullptr;        // FullCheckBtn
  const MessageTable* messages = nullptr;    // the current language's texts; not owned
  bool skipPeerVerify = false;  // TLS certificate verification off (the window passes false)
  bool skipHostVerify = false;  // TLS host-name verification off (the window passes false)
  TransferLimits limits{};
  // Blocks of the download stream decoded at once: 0 one per logical processor,
  // 1 on the run's own thread with no thread started (ResolveDecoderThreads).
  unsigned decoderThreads = 0;
  // The keys the launcher trusts to sign the list; none: no signature is required
  // (ListSignature.h).
  TrustedKeys trustedKeys{};
};
