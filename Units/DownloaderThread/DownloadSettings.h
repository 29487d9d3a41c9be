#pragma once
// What the window hands to an update run. The run copies it; the controls and the
// message table belong to the window and outlive the run.

#include <string>

#include "Units/TrustedKeys.h"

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
struct TransferLimits {
  long connectSeconds = 30;
  long stallSeconds = 60;
};

// Filled with designated initialisers; every pointer must be set.
struct DownloadSettings {
  std::string serverAddress;  // must end with "/"
  std::string gameExe;        // relative to the launcher's folder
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
  TransferLimits limits;
  // Decoder threads of the download stream: 0 one per logical processor, 1 the
  // single decoder (ResolveDecoderThreads).
  unsigned decoderThreads = 0;
  // The keys the launcher trusts to sign the list; none: no signature is required
  // (ListSignature.h).
  TrustedKeys trustedKeys;
};
