// Paths for the wide file calls: the classic limit of 260 characters counts the
// whole path, so a short relative name in a deep current folder needs the "\\?\"
// form as much as a long name does.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "Platform/windows/Wide.h"
#include "Tests/windows/TempFolder.h"

namespace {

// Makes the current folder `folder` for the object's life.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::wstring& folder) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    saved_.assign(buffer, length);
    changed_ = SetCurrentDirectoryW(folder.c_str()) != 0;
  }
  ~CurrentFolder() { SetCurrentDirectoryW(saved_.c_str()); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;
  bool Changed() const { return changed_; }

 private:
  std::wstring saved_;
  bool changed_ = false;
};

TEST(LongPaths, TheFullPathsLengthDecidesTheLongForm) {
  TempFolder temp;
  // A current folder of about 230 characters: a name of 40 takes the whole path past
  // 260, one of 5 leaves it below the limit.
  std::wstring deep = platform::win::Wide(temp.Path(""));
  while (!deep.empty() && (deep.back() == L'\\' || deep.back() == L'/')) deep.pop_back();
  while (deep.size() < 230) {
    deep += L"\\" + std::wstring(std::min<std::size_t>(40, 230 - deep.size()), L'd');
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }
  CurrentFolder current(deep);
  ASSERT_TRUE(current.Changed()) << GetLastError();

  const std::string long_name(40, 'n');
  const std::wstring long_form = platform::win::FilePath("sub/" + long_name);
  EXPECT_TRUE(long_form.starts_with(L"\\\\?\\")) << platform::win::Narrow(long_form);
  EXPECT_TRUE(long_form.ends_with(L"\\sub\\" + platform::win::Wide(long_name))) << platform::win::Narrow(long_form);
  EXPECT_EQ(long_form.find(L'/'), std::wstring::npos);

  // A short name stays relative, as the listed paths are.
  EXPECT_EQ(platform::win::FilePath("a/b.txt"), L"a\\b.txt");

  // The long form reaches the file that the relative name names.
  ASSERT_TRUE(CreateDirectoryW(platform::win::FilePath("sub").c_str(), nullptr));
  const HANDLE file = CreateFileW(long_form.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(file);
  EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + deep + L"\\sub\\" + platform::win::Wide(long_name)).c_str()),
            INVALID_FILE_ATTRIBUTES);
}

}  // namespace
