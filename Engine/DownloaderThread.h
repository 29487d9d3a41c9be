#pragma once
// One update run: fetch files.xml, read it, replace the launcher when the list
// names a newer one, check the local files, download what is missing or changed,
// record the stored time, and tell the window that the run has ended.
//
// Threads: the constructor and destructor run on the main thread; Execute and the
// stages run on the run's own thread (libcurl calls the callbacks on that thread
// too). The run never touches a control itself: its progress reporter fills the UI
// update record and applies it with a synchronous call to the main thread. The main
// thread must keep serving its queue while a run works; TThread::WaitFor does so.
//
// The run composes one object per stage (Engine/): the list
// transfer, the check, the download stage, the self-update, and the streaming
// transfer and progress reporter that they share.

#include <memory>
#include <optional>
#include <vector>

#include "Framework/Thread.h"
#include "Engine/Download/DownloadSettings.h"

namespace platform {
class ITaskbarProgress;
}
struct File;
class ProgressReporter;

class TDownloaderThread final : public platform::TThread {
 public:
  // Creates the run suspended (start it with Start). Shows "Address is not ending
  // with "/"! (Did you use Packsmith?)" (caption "Error") and ends the process
  // (start-up failure) when the server address is empty or lacks its final "/".
  // Asserts that curl_global_init succeeds. `stored_time` and `taskbar` are the
  // window's, and outlive the run. Main thread.
  TDownloaderThread(double* stored_time, platform::ITaskbarProgress* const* taskbar,
                    const DownloadSettings& settings);
  // Waits for the thread to end (serving the main-thread queue meanwhile), releases
  // what a run cut short left behind and pairs curl_global_init. Main thread.
  ~TDownloaderThread() override;

  // Writes `timestamp` into data.dat beside the game (exactly 8 bytes, little
  // endian) and then into the stored time. Throws platform::Exception naming the
  // file when it cannot be written; the stored time then keeps its value. Run's
  // thread (tests call it on theirs).
  void RecordStoredTime(double timestamp);
  // After a successful download stage: records `newest` when there is one and it is
  // greater than the stored time; an equal or smaller value writes nothing.
  void RecordIfNewer(std::optional<double> newest);

 protected:
  void Execute() override;

 private:
  struct Stages;
  // How an update ends: with the window given back to the player, with the new
  // launcher taking over, or with a failed download stage that ends the process.
  enum class Ending { RestoreWindow, ReplacedBySelfUpdate, DownloadStageFailed };

  // Fetches and reads the list, replaces the launcher when the list says so,
  // checks the installed files, downloads what is missing or out of date and
  // removes what the release dropped.
  Ending UpdateInstallation();
  // The list could not be fetched: the "could not update" status after the box naming `cause`.
  void ReportTransferFailure(const std::string& cause);
  // Hides the transfer labels, fills the bars and enables the buttons again.
  void RestoreWindow();

  const DownloadSettings settings_;
  double* const storedTime_;
  std::unique_ptr<Stages> stages_;
};
