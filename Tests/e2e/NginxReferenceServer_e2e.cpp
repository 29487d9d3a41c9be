// The reference update server set up exactly as Server/README.md tells a studio:
// nginx with the README's server block in front of php-fpm with the README's pool
// (Tests/support/NginxServer takes both from the README's text). A game of many
// small files with long, hash-like names installs through it, and what nginx
// serves by itself stays inside the served folder.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/FakeUpdateServer.h"
#include "Tests/support/NginxServer.h"
#include "Tests/support/ScopedEnvironment.h"
#include "Tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;
using testing_support::WriteBytes;

constexpr int kGameFiles = 30'000;

// 40 hexadecimal digits that differ from one index to the next as a digest's do.
std::string HashLikeName(std::uint64_t index) {
  std::string hex;
  std::uint64_t state = index * 0x9E3779B97F4A7C15ull + 1;
  while (hex.size() < 40) {
    state ^= state >> 31;
    state *= 0xBF58476D1CE4E5B9ull;
    state ^= state >> 29;
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(state));
    hex += digits;
  }
  return hex.substr(0, 40);
}

class NginxReferenceServerE2e : public ::testing::Test {
 protected:
  // A served folder as publish lays it out (files.xml and a .bz2 copy of each file)
  // for a game of kGameFiles small files in 256 folders, named as a content store
  // names them ("objects\\3f\\3f8a...c2.dat"), and a link in it that leads out of
  // it. The folder is written here rather than by publish: sixteen contents, each
  // compressed once, keep the suite's set-up to a few seconds.
  static void SetUpTestSuite() {
    folders_ = new testing_support::TempFolder;
    installed_ = new std::map<std::string, std::string>;
    std::vector<std::string> contents, copies, digests;
    for (int k = 0; k < 16; ++k) {
      contents.push_back("object " + std::to_string(k) + "\n");
      copies.push_back(testing_support::Bzip2Compress(contents.back()));
      digests.push_back(testing_support::Md5Hex(contents.back()));
    }
    std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n";
    for (int i = 0; i < kGameFiles; ++i) {
      const std::string name = HashLikeName(static_cast<std::uint64_t>(i));
      const std::string relative = "objects/" + name.substr(0, 2) + "/" + name + ".dat";
      fs::create_directories((Served() / relative).parent_path());
      WriteBytes((Served() / (relative + ".bz2")).string(), copies[i % 16]);
      list += "  <normal path=\"objects\\" + name.substr(0, 2) + "\\" + name + ".dat\" size=\"" +
              std::to_string(copies[i % 16].size()) + "\" hash=\"" + digests[i % 16] + "\" timestamp=\"" +
              testing_support::TimestampText(1.0) + "\" />\n";
      (*installed_)[relative] = digests[i % 16];
    }
    WriteBytes((Served() / "files.xml").string(), list + "</files>\n");
    WriteBytes((folders_->Path() / "secret.bz2").string(), "not to be served");
    fs::create_symlink(folders_->Path() / "secret.bz2", Served() / "link out.bz2");
    server_ = new testing_support::NginxServer(Served());
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete installed_;
    installed_ = nullptr;
    delete folders_;
    folders_ = nullptr;
  }
  static fs::path Served() { return folders_->Path() / "served"; }

  static inline testing_support::TempFolder* folders_ = nullptr;
  // Every game file by its path in the installation, with the MD5 of its content.
  static inline std::map<std::string, std::string>* installed_ = nullptr;
  static inline testing_support::NginxServer* server_ = nullptr;
};

TEST_F(NginxReferenceServerE2e, AGameOfManySmallFilesWithLongNamesInstalls) {
  testing_support::TempFolder root;
  testing_support::ScopedEnvironment environment;
  environment.Set("XDG_STATE_HOME", (root.Path() / "state").string());
  const fs::path install = root.Path() / "install";
  fs::create_directories(install);
  fs::copy_file(LAUNCHER_PATH, install / "launcher");
  const auto configured = RunProgram({PACKSMITH_PATH, "settings", (install / "launcher").string(), "--server",
                                      server_->BaseUrl(), "--game-exe", "game/tarnholt"});
  ASSERT_EQ(configured.status, 0) << configured.err;

  const auto started = std::chrono::steady_clock::now();
  const auto run = RunProgram({(install / "launcher").string(), "--headless"});
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(run.status, 0) << run.out << run.err << server_->Logs();
  RecordProperty("install_seconds", std::to_string(seconds));
  EXPECT_EQ(e2e::Tree(install, {"launcher", "launcher.lock", "game/data.dat", "game/files.last.xml"}), *installed_);
}

TEST_F(NginxReferenceServerE2e, ALinkOutOfTheServedFolderIsNotServed) {
  httplib::Client client("127.0.0.1", server_->Port());
  client.set_url_encode(false);  // the path is sent exactly as written here
  const auto inside = client.Get("/files.xml");
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->status, 200);
  const auto link = client.Get("/link%20out.bz2");
  ASSERT_TRUE(link);
  EXPECT_NE(link->status, 200);
  EXPECT_EQ(link->body.find("not to be served"), std::string::npos) << server_->Configuration();
}

}  // namespace
