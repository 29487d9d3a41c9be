#pragma once
// The controls an update run drives, held as the window holds them, with the
// English message table; and a recorder for the taskbar progress calls.
// Main-thread objects, like the window's.

#include <cstdint>
#include <string>
#include <vector>

#include "Framework/Controls/Label.h"
#include "Platform/Taskbar.h"
#include "Skin/ALProgressBar.h"
#include "Engine/Download/DownloadSettings.h"
#include "Skin/ImgBtn.h"
#include "Core/MessageTable.h"

namespace testing_support {

// Entries 0 to 20 of the English message table.
std::vector<std::string> EnglishMessages();

struct UpdateRunWindow {
  UpdateRunWindow();
  UpdateRunWindow(const UpdateRunWindow&) = delete;
  UpdateRunWindow& operator=(const UpdateRunWindow&) = delete;

  // Settings for a run against `server_address` that drives these controls.
  DownloadSettings Settings(std::string server_address, std::string game_exe = "game.exe",
                            bool full_check = false);

  platform::TLabel status;   // lblStatus: design Tag 1
  platform::TLabel percent;  // Percentage
  platform::TLabel size;     // downloadStatus
  platform::TLabel speed;    // speedStatus
  TALProgressBar fileBar;
  TALProgressBar totalBar;
  TImgBtn startButton;      // disabled, as the window leaves it before a run
  TImgBtn fullCheckButton;  // disabled, as the window leaves it before a run
  MessageTable messages;
};

class TaskbarRecorder : public platform::ITaskbarProgress {
 public:
  void SetProgressState(platform::TaskbarProgressState state) override { states.push_back(state); }
  void SetProgressValue(std::uint64_t completed, std::uint64_t total) override {
    values.push_back({completed, total});
  }

  struct Value {
    std::uint64_t completed;
    std::uint64_t total;
  };
  std::vector<platform::TaskbarProgressState> states;
  std::vector<Value> values;
};

}  // namespace testing_support
