// The safe file writer: exclusive temporary files that nothing planted can
// redirect, symbolic links resolved and kept, read-only targets refused, mode
// kept, and no temporary file left behind by a failure, a dropped writer or a
// terminating signal.

#include "Platform/SafeWrite.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::ReadOnlyTarget;
using platform::SafeFileWriter;
using platform::SafeWriteError;
using platform::SafeWriteFailure;
using platform::SafeWriteOptions;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// A view, not a copy: the string must outlive its use. A temporary passed within the same call
// expression lives long enough.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Contents(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// lstat reports on a link itself instead of its target. The mask drops the file type and keeps the
// permission, set-id and sticky bits.
unsigned ModeOf(const std::string& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Directory order is unspecified, so the names are sorted before they are compared. Listing the
// whole folder is how these tests notice a leftover temporary file.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SafeWrite, ALinkPlantedUnderTheOldPredictableNameIsNeverFollowed) {
  testing_support::TempFolder folder;
  const std::string target = folder / "launcher", victim = folder / "victim";
  WriteBytes(target, "old launcher");
  WriteBytes(victim, "precious");
  // Earlier versions wrote through "<path>.tmp-<pid>" without O_EXCL.
  const std::string planted = target + ".tmp-" + std::to_string(::getpid());
  fs::create_symlink(victim, planted);

  // The planted link occupies a name the writer might pick. The write must still succeed, under
  // another temporary name, and return the path it wrote.
  EXPECT_EQ(platform::SafeWriteFile(target, AsBytes("new launcher")), target);

  EXPECT_EQ(Contents(victim), "precious");
  // The planted link is neither followed nor removed: it stays a link, and its target keeps its
  // text.
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(Contents(target), "new launcher");
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"launcher", "launcher.tmp-" + std::to_string(::getpid()),
                                                             "victim"}));
}

TEST(SafeWrite, ASymbolicLinkIsResolvedAndKept) {
  testing_support::TempFolder folder;
  fs::create_directory(folder.Path() / "real");
  const std::string real = folder / "real/launcher", link = folder / "launcher";
  WriteBytes(real, "old");
  // An uncommon mode, so that finding it again after the write shows it was carried over from the
  // old file and not taken from a default.
  ASSERT_EQ(::chmod(real.c_str(), 0751), 0);
  // The link's text is relative and has to be resolved from the folder that holds the link, not
  // from the current directory.
  fs::create_symlink("real/launcher", link);

  // The link is resolved at construction, so TargetPath already names the real file before
  // anything is written.
  SafeFileWriter writer(link);
  EXPECT_TRUE(writer.TargetWasLink());
  // Both sides are compared in canonical form, because the temporary folder's own path may contain
  // links.
  EXPECT_EQ(fs::path(writer.TargetPath()), fs::canonical(real));
  writer.Write(AsBytes("new"));
  EXPECT_EQ(fs::path(writer.Commit()), fs::canonical(real));

  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path("real/launcher"));
  EXPECT_EQ(Contents(real), "new");
  EXPECT_EQ(ModeOf(real), 0751u);
  // The real file's folder holds nothing but the replaced file once Commit is done.
  EXPECT_EQ(Names(folder.Path() / "real"), (std::vector<std::string>{"launcher"}));
}

TEST(SafeWrite, ALinkIsRefusedWhenAskedAndLeftAsItIs) {
  testing_support::TempFolder folder;
  testing_support::TempFolder outside;
  const std::string target = outside / "precious", link = folder / "data.dat", dangling = folder / "launcher.lock";
  WriteBytes(target, "precious");
  fs::create_symlink(target, link);
  // A link to nothing must be refused as well: writing through it would create a file in the other
  // folder.
  fs::create_symlink(outside / "created", dangling);
  SafeWriteOptions refuse;
  refuse.link = platform::LinkAtPath::Refuse;
  for (const std::string& path : {link, dangling}) {
    SCOPED_TRACE(path);
    try {
      platform::SafeWriteFile(path, AsBytes("new"), refuse);
      ADD_FAILURE() << "written";
    } catch (const SafeWriteError& error) {
      EXPECT_EQ(error.Failure(), SafeWriteFailure::LinkRefused);
      EXPECT_EQ(std::string(error.what()), "\"" + path + "\" is a symbolic link: the launcher does not write through it");
    }
    // The launcher's own helper says the same.
    const platform::Status written = platform::WriteFileAtomically(path, "new", 3);
    // WriteFileAtomically reports through its Status instead of throwing, and takes no link option
    // here; refusal is its own behaviour.
    ASSERT_FALSE(written);
    EXPECT_NE(written.Error().text.find("is a symbolic link"), std::string::npos) << written.Error().text;
    EXPECT_TRUE(fs::is_symlink(path));
  }
  EXPECT_EQ(Contents(target), "precious");
  // The dangling link's target was not created by either writer.
  EXPECT_FALSE(fs::exists(outside / "created"));
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"data.dat", "launcher.lock"}));
  EXPECT_EQ(Names(outside.Path()), (std::vector<std::string>{"precious"}));
}

TEST(SafeWrite, NamesOfTheLongestLengthAreWritten) {
  testing_support::TempFolder folder;
  // One byte plus 127 two-byte characters makes 255 bytes, the usual limit for a file name on
  // Linux. The leading "x" puts every character at an odd offset, so a cut after an even number of
  // bytes would split one.
  std::string umlauts = "x";
  for (int i = 0; i < 127; ++i) umlauts += "\xC3\xA4";
  // The temporary name takes a part of the name, cut between two characters.
  for (const std::string& name : {std::string(255, 'a'), umlauts}) {
    SCOPED_TRACE(name.size());
    const std::string path = (folder.Path() / name).string();
    platform::SafeWriteFile(path, AsBytes("long"));
    EXPECT_EQ(Contents(path), "long");
  }
  // Both long names exist, and no temporary file is left beside them.
  EXPECT_EQ(Names(folder.Path()).size(), 2u);
}

TEST(SafeWrite, RefusesTargetsItMustNotReplace) {
  testing_support::TempFolder folder;
  const std::string read_only = folder / "read-only", broken = folder / "broken", sub = folder / "sub";
  WriteBytes(read_only, "keep me");
  // POSIX lets a rename replace a read-only file if the folder is writable, so the refusal has to
  // come from the writer's look at the mode.
  ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
  fs::create_symlink("nowhere", broken);
  fs::create_directory(sub);
  struct Case {
    std::string path{};
    SafeWriteFailure failure{};
    const char* message;
  };
  const Case cases[] = {
      {read_only, SafeWriteFailure::ReadOnlyTarget, "is read-only (mode 0444)"},
      {broken, SafeWriteFailure::BrokenLink, "is a symbolic link to nowhere, which does not exist"},
      {sub, SafeWriteFailure::NotARegularFile, "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      platform::SafeWriteFile(c.path, AsBytes("new"));
      ADD_FAILURE() << "written";
    } catch (const SafeWriteError& error) {
      EXPECT_EQ(error.Failure(), c.failure);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
  // After the three refusals the old content, the mode and the folder's list of names are
  // unchanged.
  EXPECT_EQ(Contents(read_only), "keep me");
  EXPECT_EQ(ModeOf(read_only), 0444u);
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"broken", "read-only", "sub"}));

  // Replace (a tool's --force) writes it and keeps it read-only.
  SafeWriteOptions force;
  force.readOnly = ReadOnlyTarget::Replace;
  platform::SafeWriteFile(read_only, AsBytes("forced"), force);
  EXPECT_EQ(Contents(read_only), "forced");
  EXPECT_EQ(ModeOf(read_only), 0444u);
}

TEST(SafeWrite, AFolderWithoutWritePermissionIsNamedAsTheCause) {
  testing_support::TempFolder folder;
  const std::string locked = folder / "locked";
  fs::create_directory(locked);
  WriteBytes(locked + "/launcher", "old");
  // The folder forbids new files while the file itself is writable by everyone, so the folder is
  // the sole possible cause. The outer folder is opened to 0755 so that another user can reach the
  // path.
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(::chmod((locked + "/launcher").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  // Root may write into any folder: run the write as "nobody" then.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    try {
      platform::SafeWriteFile(locked + "/launcher", AsBytes("new"));
      ::_exit(1);
    } catch (const SafeWriteError& error) {
      // The child reports through its exit status. `_exit` skips destructors, so the child does
      // not delete the temporary folder that the parent still uses.
      const bool named = error.Failure() == SafeWriteFailure::FolderNotWritable &&
                         std::string(error.what()).find("the folder " + locked + " does not allow creating files") !=
                             std::string::npos;
      ::_exit(named ? 0 : 2);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: written, 2: another failure, 3: cannot become nobody";
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(Contents(locked + "/launcher"), "old");
}

TEST(SafeWrite, ANewFileGetsTheNewFileModeAndADroppedWriterLeavesNothing) {
  testing_support::TempFolder folder;
  SafeWriteOptions options;
  options.newFileAccess = platform::FileAccess::OwnerOnly;
  platform::SafeWriteFile(folder / "fresh", AsBytes("x"), options);
  // OwnerOnly gives mode 0600 for a file that did not exist before.
  EXPECT_EQ(ModeOf(folder / "fresh"), 0600u);
  {
    // This writer goes out of scope without Commit, so its destructor must remove the temporary
    // file and leave "fresh" with its old content.
    SafeFileWriter writer(folder / "fresh");
    writer.Write(AsBytes("half"));
    EXPECT_TRUE(fs::exists(writer.TemporaryPath()));
    // The temporary file sits beside its target, which keeps both on one file system, as an atomic
    // rename requires.
    EXPECT_EQ(fs::path(writer.TemporaryPath()).parent_path(), folder.Path());
  }
  EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"fresh"}));
  EXPECT_EQ(Contents(folder / "fresh"), "x");
}

TEST(SafeWrite, ATerminatingSignalRemovesTheTemporaryFile) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    testing_support::TempFolder folder;
    const std::string target = folder / "launcher";
    WriteBytes(target, "old");
    // The pipe orders the two processes: the child writes a byte once its temporary file holds
    // data, and the parent waits for that byte before it sends the signal.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Half-way through a write when the signal comes.
      SafeFileWriter writer(target);
      writer.Write(AsBytes("half of a new launcher"));
      const char byte = 1;
      (void)!::write(ready[1], &byte, 1);
      // pause returns after a handled signal, so the loop keeps the child from running on into the
      // test code.
      for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(Names(folder.Path()).size(), 2u);  // the launcher and the temporary file
    ASSERT_EQ(::kill(child, signal_number), 0);
    int status = 0;
    // Waiting for the child first makes sure that any cleanup is finished before the folder is
    // listed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(ready[1]);
    // The signal still ends the process as it would have without the writer.
    EXPECT_TRUE(WIFSIGNALED(status));
    // The parent must see a death by this very signal, not a normal exit, so the cleanup may not
    // swallow it.
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"launcher"}));
    EXPECT_EQ(Contents(target), "old");
  }
}

}  // namespace
