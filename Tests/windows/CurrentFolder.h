#pragma once
// Makes a folder the current one for the object's life and puts the previous one
// back after. Test thread only.
#include <windows.h>

#include <string>

#include "Platform/windows/Wide.h"

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path) {
    wchar_t previous[MAX_PATH];
    previous_.assign(previous, ::GetCurrentDirectoryW(MAX_PATH, previous));
    ::SetCurrentDirectoryW(platform::win::Wide(path).c_str());
  }
  ~CurrentFolder() { ::SetCurrentDirectoryW(previous_.c_str()); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::wstring previous_;
};
