/*
 * Gives tests a folder of their own, a temporary change of the current folder, and whole-file
 * reading and writing that throws when a file cannot be opened.
 */
#include "Tests/support/TempFolder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "Platform/Files.h"

namespace testing_support {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnholt-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place and creates the folder for this user only, so path_ is
  // taken from the changed string afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;  // a folder left behind in /tmp is harmless
  std::filesystem::remove_all(path_, ignored);
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::filesystem::path& folder)
    : previous_(std::filesystem::current_path()) {
  // The old folder was already saved by the initializer; a failure here throws and leaves it
  // current.
  std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() { std::filesystem::current_path(previous_); }

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  return std::move(*bytes);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_support
