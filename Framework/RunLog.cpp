#include "Framework/RunLog.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "Platform/AppendFile.h"
#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/UserFolders.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The file's name as the system takes it: UTF-8 text whatever the system's code
// page is.
fs::path FilePath(const std::string& path) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

// "2026-12-15 21:40:01": the time in UTC, the same for every player's clock.
std::string UtcTimeText() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// One event on one line: line breaks become " | ", other control characters "?".
std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // "\r\n" is one break
    if (byte == '\n' || byte == '\r') {
      line += " | ";
    } else if (byte < 0x20 || byte == 0x7F) {
      line += '?';
    } else {
      line += static_cast<char>(byte);
    }
  }
  return line;
}

struct ProcessLog {
  std::mutex mutex;
  std::unique_ptr<BoundedLogFile> file;
};

ProcessLog& TheLog() {
  static ProcessLog log;
  return log;
}

}  // namespace

BoundedLogFile::BoundedLogFile(std::string path, std::uintmax_t limit) : path_(std::move(path)), limit_(limit) {
  std::error_code error;
  const fs::path file = FilePath(path_);
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
  file_ = OpenFileForAppending(path_);
  if (file_ == nullptr) return;
  const auto size = fs::file_size(file, error);
  size_ = error ? 0 : size;
}

BoundedLogFile::~BoundedLogFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void BoundedLogFile::Rotate() {
  std::fclose(file_);
  file_ = nullptr;
  std::error_code error;
  // When the rename fails the file goes on growing past the limit rather than
  // losing what it holds; the next append tries again.
  fs::rename(FilePath(path_), FilePath(path_ + ".1"), error);
  file_ = OpenFileForAppending(path_);
  const auto size = fs::file_size(FilePath(path_), error);
  size_ = error ? 0 : size;
}

bool BoundedLogFile::Append(std::string_view text) {
  if (file_ == nullptr) return false;
  if (size_ > 0 && size_ + text.size() > limit_) {
    Rotate();
    if (file_ == nullptr) return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0;
  // Other launchers of the same game may append to the same file: the position
  // after an append is the file's real size.
  const long end = std::ftell(file_);
  size_ = end >= 0 ? static_cast<std::uintmax_t>(end) : size_ + text.size();
  return written;
}

std::string RunLogPath(std::string_view game) {
  const std::string state = UserStateFolder();
  if (state.empty()) return {};
  // One folder name that both systems accept: no separators, control characters
  // or characters Windows keeps out of names, no trailing dot or space, never
  // "." or "..".
  std::string folder;
  for (const char c : game) {
    const auto byte = static_cast<unsigned char>(c);
    const bool refused = std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
    folder += (refused || byte < 0x20 || byte == 0x7F) ? '_' : c;
  }
  while (!folder.empty() && (folder.back() == '.' || folder.back() == ' ')) folder.pop_back();
  if (folder.empty()) folder = "launcher";
  return JoinPath(JoinPath(state, folder), "launcher.log");
}

void OpenRunLog(const std::string& path, std::uintmax_t limit) {
  ProcessLog& log = TheLog();
  std::lock_guard lock(log.mutex);
  log.file.reset();
  if (!path.empty()) log.file = std::make_unique<BoundedLogFile>(path, limit);
}

void LogLine(std::string_view text) {
  try {
    ProcessLog& log = TheLog();
    std::lock_guard lock(log.mutex);
    if (!log.file) return;
    // A line that cannot be written is dropped: the log never stops a run.
    log.file->Append(UtcTimeText() + " [" + std::to_string(CurrentProcessId()) + "] " + OneLine(text) + "\n");
  } catch (...) {
    // Out of memory while building the line: the event goes unlogged.
  }
}

bool RunLogOpen() {
  ProcessLog& log = TheLog();
  std::lock_guard lock(log.mutex);
  return log.file != nullptr && log.file->Open();
}

}  // namespace platform
