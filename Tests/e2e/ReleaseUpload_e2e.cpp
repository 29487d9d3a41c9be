// scripts/upload-release.sh puts publish's output on an rclone remote (here rclone's
// local backend: a folder) in the order that keeps every player's view whole:
// objects first, then the copies at their paths, the list after them and its
// signature last. The order is read from rclone's own log: with -v it writes one
// line for each file as its transfer completes, and the script runs each step as
// its own rclone process, so the log's order is the order in which the files
// appeared on the remote.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramResult;
using e2e::RunProgram;
using testing_support::WriteBytes;

class ReleaseUploadE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(e2e::ProgramOnPath("rclone").empty()) << "rclone is missing: scripts/setup.sh installs it";
    ASSERT_EQ(RunProgram({PUBLISH_PATH, "keygen", key_.string()}).status, 0);
  }

  void PublishSigned() {
    const ProgramResult result = RunProgram({PUBLISH_PATH, game_.string(), out_.string(), "--sign", key_.string()});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  ProgramResult Upload(const fs::path& out) {
    return RunProgram({"/bin/bash", std::string(TARNHOLT_SOURCE_DIR) + "/scripts/upload-release.sh", out.string(),
                       remote_.string(), "-v", "--config", (root_.Path() / "rclone.conf").string()});
  }

  // The files rclone copied, in the order its log names them.
  static std::vector<std::string> Copied(const ProgramResult& upload) {
    std::vector<std::string> names;
    const std::regex copied("INFO  : (.+): Copied \\((new|replaced existing)\\)");
    for (auto it = std::sregex_iterator(upload.err.begin(), upload.err.end(), copied); it != std::sregex_iterator(); ++it)
      names.push_back((*it)[1]);
    return names;
  }

  // Objects come before every other file, the list after all of them and the
  // signature last.
  static void ExpectUploadOrder(const std::vector<std::string>& copied) {
    ASSERT_GE(copied.size(), 3u);
    EXPECT_EQ(copied[copied.size() - 1], "files.xml.sig");
    EXPECT_EQ(copied[copied.size() - 2], "files.xml");
    bool past_objects = false;
    for (const std::string& name : copied) {
      const bool object = name.rfind("objects/", 0) == 0;
      EXPECT_FALSE(object && past_objects) << name << " was copied after a file that is no object";
      past_objects = past_objects || !object;
    }
  }

  testing_support::TempFolder root_;
  fs::path key_ = root_.Path() / "release.key";
  fs::path game_ = root_.Path() / "game";
  fs::path out_ = root_.Path() / "served";
  fs::path remote_ = root_.Path() / "bucket" / "tarnholt";
};

TEST_F(ReleaseUploadE2e, ObjectsGoFirstTheListAndSignatureLastAndEarlierObjectsStay) {
  fs::create_directories(game_ / "data");
  WriteBytes((game_ / "data/kept.pak").string(), testing_support::VariedContent(40000, 1));
  WriteBytes((game_ / "data/changed.pak").string(), "release 1");
  WriteBytes((game_ / "settings.cfg").string(), "volume=5\n");
  PublishSigned();
  ProgramResult upload = Upload(out_);
  ASSERT_EQ(upload.status, 0) << upload.err;
  std::vector<std::string> copied = Copied(upload);
  ExpectUploadOrder(copied);
  const auto first_release = e2e::Tree(out_, {});
  EXPECT_EQ(copied.size(), first_release.size()) << upload.err;
  EXPECT_EQ(e2e::Tree(remote_, {}), first_release);

  // The next release: only what is new or changed goes up, in the same order, and
  // the objects of the release before stay for players who still hold its list.
  WriteBytes((game_ / "data/changed.pak").string(), "release 2");
  PublishSigned();
  upload = Upload(out_);
  ASSERT_EQ(upload.status, 0) << upload.err;
  copied = Copied(upload);
  ExpectUploadOrder(copied);
  EXPECT_EQ(std::set<std::string>(copied.begin(), copied.end()),
            (std::set<std::string>{copied.front(), "data/changed.pak.bz2", "files.xml", "files.xml.sig"}));
  EXPECT_EQ(copied.front().rfind("objects/", 0), 0u) << copied.front();
  const auto remote = e2e::Tree(remote_, {});
  for (const auto& [name, digest] : first_release) {
    if (name.rfind("objects/", 0) == 0) {
      EXPECT_EQ(remote.at(name), digest) << name;
    }
  }
  EXPECT_EQ(remote.at("files.xml"), e2e::Tree(out_, {}).at("files.xml"));
  EXPECT_EQ(remote.at("files.xml.sig"), e2e::Tree(out_, {}).at("files.xml.sig"));

  // A folder that publish did not write is refused before anything is copied.
  fs::create_directories(root_.Path() / "elsewhere");
  upload = Upload(root_.Path() / "elsewhere");
  EXPECT_EQ(upload.status, 1);
  EXPECT_NE(upload.err.find("holds no files.xml"), std::string::npos) << upload.err;
}

}  // namespace
