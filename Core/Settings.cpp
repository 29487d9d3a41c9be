#include "Core/Settings.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Framework/Resources.h"
#include "Core/FileUtils.h"

namespace {

[[noreturn]] void ReportMissingSettings(const std::string& exception_text) {
  platform::ShowMessageBox("No settings. Please use Packsmith.exe", "Error", platform::MessageIcon::Error);
  throw platform::Exception(exception_text);
}

// Reads up to 8 bytes of data.dat into a zeroed buffer; a value that is no date's
// day count (IsDateTime) reads as 0. False when the file cannot be opened or a read fails
// (a folder in its place fails here).
bool ReadStoredTime(const std::string& path, double& stored_time) {
  platform::FileHandle file = platform::FileHandle::OpenForRead(path);
  if (!file.Valid()) return false;
  std::array<std::uint8_t, 8> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto n = file.Read(bytes.data() + filled, bytes.size() - filled);
    if (!n) return false;
    if (*n == 0) break;
    filled += *n;
  }
  std::uint64_t pattern = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) pattern |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  // A value no date can have was never a real time: nothing is known. Kept, a
  // huge one would have every later plain check trust every file.
  const double value = std::bit_cast<double>(pattern);
  stored_time = IsDateTime(value) ? value : 0.0;
  return true;
}

}  // namespace

Settings::Settings(std::uint16_t resource_id, double stored_time) : storedTime(stored_time) {
  const auto stored = platform::ProcessResources().Find(platform::ResourceType::RCData,
                                                        static_cast<std::int32_t>(resource_id));
  if (!stored) ReportMissingSettings("No resource!");
  SettingsFields fields;
  try {
    fields = DecodeSettingsResource(*stored);
  } catch (const SettingsFieldOverrun& error) {
    // A damaged resource is as useless as a missing one: the same box tells the
    // maker to write it again; the exception says which field overran.
    ReportMissingSettings(error.what());
  }
  newsUrl = std::move(fields.newsUrl);
  serverAddress = std::move(fields.serverAddress);
  shortcutName = std::move(fields.shortcutName);
  noShortcut = SettingsFlagValue(fields.noShortcutText);
  reservedFlag = SettingsFlagValue(fields.reservedFlagText);
  gameExe = std::move(fields.gameExe);
}

bool SettingsFlagValue(std::string_view text) { return text != "0"; }

Settings& LauncherSettings() {
  static Settings settings;
  return settings;
}

bool LoadLauncherSettings() {
  try {
    Settings& configuration = LauncherSettings();
    configuration = Settings(static_cast<std::uint16_t>(kSettingsResourceId), 0.0);
    const std::string path = platform::NativePath(PathBesideGame(configuration.gameExe, "data.dat"));
    if (!platform::FileExists(path)) return true;  // no stored time yet: 0.0
    return ReadStoredTime(path, configuration.storedTime);
  } catch (const platform::Exception&) {
    // The settings box has already been shown; the caller ends the process.
    return false;
  }
}
