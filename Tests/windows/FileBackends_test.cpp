// The Windows file backends: replacement, exclusive creation, appending, sizes and
// free space, on paths with spaces and non-ASCII letters.
#include <gtest/gtest.h>
#include <windows.h>

#include <aclapi.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "Platform/AppendFile.h"
#include "Platform/ExclusiveFile.h"
#include "Platform/FileReplace.h"
#include "Platform/SystemError.h"
#include "Tests/windows/TempFolder.h"

namespace {

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class FileBackends : public ::testing::TestWithParam<const char*> {};

TEST_P(FileBackends, ReplaceTakesTheNewFileAndRemovesTheTemporary) {
  TempFolder folder;
  const std::string target = folder.Path(GetParam());
  const std::string temporary = target + ".part";
  WriteText(target, "old contents");
  WriteText(temporary, "new");
  ASSERT_FALSE(platform::ReplaceFile(temporary, target).has_value());
  EXPECT_EQ(ReadText(target), "new");
  EXPECT_FALSE(platform::RegularFileSize(temporary).has_value());
  EXPECT_EQ(platform::RegularFileSize(target), 3u);
  EXPECT_FALSE(platform::FindSymbolicLink(target).link.has_value());
  EXPECT_GT(platform::AvailableDiskSpace(folder.Path("")).value_or(0), 0u);
}

TEST_P(FileBackends, ReplaceFailsWhenTheTemporaryIsMissingAndKeepsTheTarget) {
  TempFolder folder;
  const std::string target = folder.Path(GetParam());
  WriteText(target, "old contents");
  const auto failure = platform::ReplaceFile(target + ".part", target);
  ASSERT_TRUE(failure.has_value());
  EXPECT_NE(failure->code, 0);
  EXPECT_EQ(ReadText(target), "old contents");
}

TEST_P(FileBackends, RemoveIfPresentAcceptsAMissingFile) {
  TempFolder folder;
  const std::string path = folder.Path(GetParam());
  EXPECT_FALSE(platform::RemoveFileIfPresent(path).has_value());
  WriteText(path, "x");
  EXPECT_FALSE(platform::RemoveFileIfPresent(path).has_value());
  EXPECT_FALSE(platform::RegularFileSize(path).has_value());
}

TEST_P(FileBackends, NewFileIsCreatedOnceAndNeverReplaced) {
  TempFolder folder;
  const std::string path = folder.Path(GetParam());
  for (const auto readers : {platform::NewFileReaders::OwnerOnly, platform::NewFileReaders::Everyone}) {
    ASSERT_EQ(platform::WriteNewFile(path, Bytes("first"), readers), 0);
    EXPECT_NE(platform::WriteNewFile(path, Bytes("second"), readers), 0) << "an existing file was opened";
    EXPECT_EQ(ReadText(path), "first");
    ASSERT_FALSE(platform::RemoveFileIfPresent(path).has_value());
  }
}

// The access list of `path`: whether it is protected from inheritance, and the
// SIDs its entries allow, in order.
struct AccessList {
  bool isProtected = false;
  std::vector<std::vector<std::uint8_t>> allowed;
};
AccessList ReadAccessList(const std::string& path) {
  const std::wstring wide = std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  AccessList list;
  if (GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    ADD_FAILURE() << "GetNamedSecurityInfoW failed for " << path;
    return list;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* sid = reinterpret_cast<PSID>(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart);
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    list.allowed.emplace_back(bytes, bytes + GetLengthSid(sid));
  }
  LocalFree(descriptor);
  return list;
}

std::vector<std::uint8_t> CurrentUserSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  std::vector<std::uint8_t> buffer(256);
  DWORD size = 0;
  const bool read = GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
  CloseHandle(token);
  if (!read) return {};
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const std::uint8_t*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_P(FileBackends, AFileForItsOwnerOnlyAllowsTheUserAloneAndInheritsNothing) {
  // Wine reports an access list of its own for the file (unprotected, with more
  // than one entry), not the one it was created with: this is for Windows itself.
  if (RunsUnderWine()) GTEST_SKIP() << "Wine does not report the access list a file was created with";
  TempFolder folder;
  const std::string owner_only = folder.Path("owner " + std::string(GetParam()));
  const std::string everyone = folder.Path("everyone " + std::string(GetParam()));
  ASSERT_EQ(platform::WriteNewFile(owner_only, Bytes("secret"), platform::NewFileReaders::OwnerOnly), 0);
  ASSERT_EQ(platform::WriteNewFile(everyone, Bytes("public"), platform::NewFileReaders::Everyone), 0);

  const AccessList for_owner = ReadAccessList(owner_only);
  EXPECT_TRUE(for_owner.isProtected);
  ASSERT_EQ(for_owner.allowed.size(), 1u);
  EXPECT_EQ(for_owner.allowed[0], CurrentUserSid());
  EXPECT_FALSE(ReadAccessList(everyone).isProtected) << "a file for everyone takes the folder's access list";
}

TEST_P(FileBackends, AppendingAddsToTheEnd) {
  TempFolder folder;
  const std::string path = folder.Path(GetParam());
  WriteText(path, "one\n");
  for (const char* line : {"two\n", "three\n"}) {
    std::FILE* file = platform::OpenFileForAppending(path);
    ASSERT_NE(file, nullptr);
    std::fputs(line, file);
    std::fclose(file);
  }
  EXPECT_EQ(ReadText(path), "one\ntwo\nthree\n");
  EXPECT_EQ(platform::OpenFileForAppending(folder.Path("missing folder/log.txt")), nullptr);
}

// A target that cannot be replaced says why: a file another program holds open
// without sharing (as a running game holds its executable) is "in use"; a
// read-only file is refused as such, never as "in use". Both keep the old file.
TEST_P(FileBackends, AReplaceRefusedTellsAHeldFileFromAReadOnlyOne) {
  const struct {
    const char* name;
    bool held;          // opened here without sharing while the replace runs
    bool inUse;         // what IsFileInUse says of the failure
  } cases[] = {
      {"held open without sharing", true, true},
      {"read-only", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Wine replaces a read-only file as any other.
    if (!c.held && RunsUnderWine()) continue;
    TempFolder folder;
    const std::string target = folder.Path(GetParam());
    const std::string temporary = target + ".part";
    WriteText(target, "old contents");
    WriteText(temporary, "new");
    const std::filesystem::path native(std::u8string(target.begin(), target.end()));
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.held) {
      holder = ::CreateFileW(native.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    } else {
      ASSERT_TRUE(::SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    const auto failure = platform::ReplaceFile(temporary, target);
    if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);
    ::SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(platform::IsFileInUse(*failure), c.inUse) << failure->code << " " << failure->text;
    if (!c.inUse) { EXPECT_EQ(failure->code, static_cast<int>(ERROR_ACCESS_DENIED)); }
    EXPECT_EQ(ReadText(target), "old contents");
  }
}

INSTANTIATE_TEST_SUITE_P(Names, FileBackends,
                         ::testing::Values("plain.txt", "with spaces.txt", "\xC3\xA4rger \xE2\x82\xAC.dat"));

TEST(FileBackendsLinks, MissingNameEndsTheSearchWithoutFailure) {
  TempFolder folder;
  const platform::LinkSearch search = platform::FindSymbolicLink(folder.Path("no folder/no file"));
  EXPECT_FALSE(search.link.has_value());
  EXPECT_FALSE(search.failure.has_value());
}

}  // namespace
