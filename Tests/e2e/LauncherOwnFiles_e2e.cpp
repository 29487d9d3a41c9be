// The launcher's own files, with the built launcher against the reference server:
// nothing it writes goes through a symbolic link or lands outside its folder, its
// lock fails closed, a list may not name its files, and the names it writes under
// fit every length a file name may have.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <functional>
#include <memory>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

std::string ReadText(const fs::path& path) {
  const auto bytes = ReadBytes(path.string());
  return std::string(bytes.begin(), bytes.end());
}

bool IsLink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

class LauncherOwnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    environment.Set("XDG_STATE_HOME", (root.Path() / "state").string());
    fs::create_directories(game / "game");
    WriteBytes(game / "game/tarnholt", "#!/bin/sh\n");
    fs::create_directories(game / "data");
    WriteBytes(game / "data/level.dat", "level data");
    fs::create_directories(install);
    fs::copy_file(LAUNCHER_PATH, install / "launcher");
    fs::create_directories(outside);
    Publish();
    server = std::make_unique<testing_support::ReferenceServer>(served);
    Configure(install / "launcher");
    installed_launcher = ReadText(install / "launcher");
  }

  void Publish(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv = {PUBLISH_PATH, game.string(), served.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const auto result = RunProgram(argv);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // Brands `launcher` with the test server; another `news` page makes another launcher.
  void Configure(const fs::path& launcher, const std::string& news = "https://example.org/") {
    const auto result = RunProgram({PACKSMITH_PATH, "settings", launcher.string(), "--news", news,
                                    "--server", server->BaseUrl(), "--shortcut", "Tarnholt", "--no-shortcut", "1",
                                    "--reserved", "0", "--game-exe", "game/tarnholt"});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // The headless launcher, ended after a minute when it hangs (status 124).
  e2e::ProgramResult Launch() {
    return RunProgram({"/usr/bin/timeout", "60", (install / "launcher").string(), "--headless"});
  }

  testing_support::TempFolder root;
  testing_support::ScopedEnvironment environment;
  fs::path game = root.Path() / "game source";
  fs::path served = root.Path() / "served";
  fs::path install = root.Path() / "install";
  fs::path outside = root.Path() / "outside";
  std::unique_ptr<testing_support::ReferenceServer> server;
  std::string installed_launcher;  // the launcher's bytes as installed
};

TEST_F(LauncherOwnFiles, NothingIsWrittenThroughALinkAtTheLaunchersOwnFiles) {
  const struct {
    const char* link;         // in the installation
    const char* pointsTo;     // in the outside folder
    bool exists;              // whether the file pointed to exists
    bool selfUpdate;          // the list offers a new launcher
    int status;               // expected exit status
    const char* message;      // a piece of standard error; empty: none expected
    bool linkStays;           // the link is left as it is (else: removed as a leftover)
  } cases[] = {
      // The files are installed; only the stored time is not recorded (the next
      // run verifies every file by its digest).
      {"game/data.dat", "time", true, false, 0, "data.dat\" is a symbolic link", true},
      {"files.last.xml.tarnholt-part", "kept", true, false, 0, "", false},
      {"update.sh", "script", true, true, 2, "update.sh\" is a symbolic link", true},
      {"launcher.lock", "lock", false, false, 1, "launcher.lock", true},
  };
  const fs::path new_launcher = root.Path() / "new/launcher";
  fs::create_directories(new_launcher.parent_path());
  fs::copy_file(install / "launcher", new_launcher);
  const std::string precious(8, '\0');  // read as the stored time 0: every file is fetched
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove_all(install);
    fs::create_directories(install);
    fs::copy_file(LAUNCHER_PATH, install / "launcher");
    Configure(install / "launcher");
    fs::remove_all(outside);
    fs::create_directories(outside);
    if (c.selfUpdate) {
      Configure(new_launcher, "https://example.org/news-of-the-new-launcher");
      Publish({"--self", new_launcher.string()});
    } else {
      Publish();
    }
    const fs::path link = install / c.link;
    const fs::path target = outside / c.pointsTo;
    if (c.exists) WriteBytes(target, precious);
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);

    const auto result = Launch();
    EXPECT_EQ(result.status, c.status) << result.out << result.err;
    if (*c.message != '\0') {
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // Outside the installation: exactly what was there.
    if (c.exists) {
      EXPECT_EQ(ReadText(target), precious);
    }
    EXPECT_EQ(fs::exists(target), c.exists);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), c.exists ? 1 : 0);
    if (c.linkStays) {
      EXPECT_TRUE(IsLink(link));
      EXPECT_EQ(fs::read_symlink(link), target);
    } else {
      EXPECT_FALSE(IsLink(link));
      EXPECT_FALSE(fs::exists(link));
    }
    // The running launcher was never replaced.
    EXPECT_EQ(ReadText(install / "launcher"), installed_launcher);
  }
}

// Makes `folder` read-only for the object's life: for root (who may write in any
// folder) through a read-only bind mount of the folder over itself, for other
// users through its permissions.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
    if (::geteuid() == 0) {
      const std::string quoted = "'" + folder_.string() + "'";
      mounted_ = std::system(("mount --bind " + quoted + " " + quoted + " 2>/dev/null").c_str()) == 0;
      ready_ = mounted_ && std::system(("mount -o remount,bind,ro " + quoted + " 2>/dev/null").c_str()) == 0;
    } else {
      fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
      ready_ = true;
    }
  }
  ~ReadOnlyFolder() {
    if (mounted_) std::system(("umount '" + folder_.string() + "'").c_str());
    fs::permissions(folder_, fs::perms::owner_all);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool Ready() const { return ready_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
  bool ready_ = false;
};

TEST_F(LauncherOwnFiles, ALockThatCannotBeTakenStopsTheLauncher) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<ReadOnlyFolder>(const fs::path&)> make;
  } cases[] = {
      {"a folder",
       [](const fs::path& lock) {
         fs::create_directory(lock);
         return nullptr;
       }},
      {"a FIFO",
       [](const fs::path& lock) {
         EXPECT_EQ(::mkfifo(lock.c_str(), 0644), 0);
         return nullptr;
       }},
      {"a read-only folder", [this](const fs::path&) { return std::make_unique<ReadOnlyFolder>(install); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::permissions(install, fs::perms::owner_all);
    fs::remove_all(install / "launcher.lock");
    const std::unique_ptr<ReadOnlyFolder> read_only = c.make(install / "launcher.lock");
    if (read_only && !read_only->Ready()) {
      std::cerr << "left out: the installation folder cannot be made read-only here\n";
      continue;
    }
    const auto result = Launch();
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.err.find((install / "launcher.lock").string()), std::string::npos) << result.err;
    // Stopped before its list: nothing was installed.
    EXPECT_FALSE(fs::exists(install / "game")) << result.out;
    EXPECT_FALSE(fs::exists(install / "data"));
  }
}

TEST_F(LauncherOwnFiles, AListMayNotNameTheLaunchersOwnFiles) {
  // A careless studio published its own test installation: the lock, the stored
  // time, the kept list and the rest came along.
  for (const char* name : {"launcher.lock", "launcher", "update.sh", "game/data.dat", "game/release.dat",
                           "game/ULang.dat", "game/files.last.xml"})
    WriteBytes(game / name, std::string("from the list: ") + name);
  Publish();
  const auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  for (const char* name : {"launcher.lock", "launcher", "update.sh", "game\\data.dat", "game\\release.dat",
                           "game\\ULang.dat", "game\\files.last.xml"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(result.err.find(std::string("\"") + name + "\" names the launcher's own file"), std::string::npos)
        << result.err;
  }
  // The rest of the game is installed; none of the launcher's files holds list content.
  EXPECT_EQ(ReadText(install / "data/level.dat"), "level data");
  EXPECT_EQ(ReadText(install / "launcher"), installed_launcher);
  EXPECT_EQ(ReadText(install / "launcher.lock"), "");
  EXPECT_EQ(fs::file_size(install / "game/data.dat"), 8u);
  EXPECT_FALSE(fs::exists(install / "update.sh"));
  EXPECT_FALSE(fs::exists(install / "game/release.dat"));
  EXPECT_FALSE(fs::exists(install / "game/ULang.dat"));
  EXPECT_EQ(ReadText(install / "game/files.last.xml"), ReadText(served / "files.xml"));
}

TEST_F(LauncherOwnFiles, ALauncherEntryMayNotTakeTheNameOfTheLaunchersFiles) {
  for (const char* name : {"update.sh", "launcher.lock"}) {
    SCOPED_TRACE(name);
    const fs::path named = root.Path() / "renamed" / name;
    fs::create_directories(named.parent_path());
    fs::remove(named);
    fs::copy_file(install / "launcher", named);
    Configure(named, "https://example.org/news-of-the-new-launcher");
    Publish({"--self", named.string()});
    const auto result = Launch();
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.err.find(std::string("\"") + name + "\" names the launcher's own file"), std::string::npos)
        << result.err;
    EXPECT_EQ(ReadText(install / "launcher"), installed_launcher);
    EXPECT_FALSE(fs::exists(install / "update.sh"));
    EXPECT_EQ(ReadText(install / "data/level.dat"), "level data");
  }
}

TEST_F(LauncherOwnFiles, AKilledFirstInstallLeavesNoStagedListBehind) {
  // What a launcher killed during its first install left in the launcher's folder
  // (the game's folder did not exist yet): later runs keep their lists in the
  // game's folder. And what one killed later left beside the kept list.
  const auto first = Launch();
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  WriteBytes(install / "files.last.xml.tarnholt-part", "<files>");
  const auto next = Launch();
  ASSERT_EQ(next.status, 0) << next.out << next.err;
  EXPECT_FALSE(fs::exists(install / "files.last.xml.tarnholt-part"));
  WriteBytes(install / "game/files.last.xml.tarnholt-part", "<files>");
  const auto second = Launch();
  ASSERT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_FALSE(fs::exists(install / "game/files.last.xml.tarnholt-part"));
  // Nothing else of the launcher's making is left but its own files.
  EXPECT_EQ(e2e::Tree(install, {"launcher", "launcher.lock", "game/data.dat", "game/files.last.xml"}),
            e2e::Tree(game, {}));
}

TEST_F(LauncherOwnFiles, LongNamesAreInstalled) {
  // 255 bytes is the longest name the file system takes; the server keeps each
  // file's copy under its name and ".bz2".
  const std::vector<std::string> names = {std::string(242, 'n'), std::string(246, 'o') + ".dat",
                                          std::string(251, 'p')};
  for (const std::string& name : names) WriteBytes(game / "data" / name, "a file of " + std::to_string(name.size()));
  Publish();
  const auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(ReadText(install / "data" / name), "a file of " + std::to_string(name.size()));
  }
  EXPECT_EQ(e2e::Tree(install, {"launcher", "launcher.lock", "game/data.dat", "game/files.last.xml"}),
            e2e::Tree(game, {}));
}

}  // namespace
