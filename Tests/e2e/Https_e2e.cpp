// The launcher over HTTPS: the reference server behind a TLS server whose
// certificate a test authority issued. Trusted through CURL_CA_BUNDLE, the run
// installs the game; a certificate from an authority that is not trusted is
// refused before anything is asked or written, and so is a redirect from HTTPS
// to plain HTTP.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/Bzip2Data.h"
#include "Tests/support/HttpTestServer.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/TestCertificates.h"
#include "Tests/support/TlsFrontServer.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Every regular file below `root` by relative path, with its content.
std::map<std::string, std::vector<std::uint8_t>> Files(const fs::path& root) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (item.is_regular_file()) files[fs::relative(item.path(), root).string()] = ReadBytes(item.path().string());
  }
  return files;
}

// Sets an environment variable for the programs the test starts, and restores it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

class HttpsUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game / "data");
    fs::create_directories(game / "game");
    WriteBytes(game / "data/level.dat", testing_support::VariedContent(300000, 3));
    for (int i = 0; i < 5; ++i) WriteBytes(game / ("data/small" + std::to_string(i) + ".txt"), "small " + std::to_string(i));
    WriteBytes(game / "game/tarnholt", "#!/bin/sh\n");
    const auto published = RunProgram({PUBLISH_PATH, game.string(), served.string()});
    ASSERT_EQ(published.status, 0) << published.err;
    reference = std::make_unique<testing_support::ReferenceServer>(served);
    fs::create_directories(install);
    fs::copy_file(LAUNCHER_PATH, install / "launcher");
  }

  void Configure(const std::string& server_address) {
    const auto result = RunProgram({PACKSMITH_PATH, "settings", (install / "launcher").string(), "--news",
                                    "https://example.org/", "--server", server_address, "--shortcut", "Tarnholt",
                                    "--no-shortcut", "1", "--reserved", "0", "--game-exe", "game/tarnholt"});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  testing_support::TempFolder root;
  fs::path game = root.Path() / "game";
  fs::path served = root.Path() / "served";
  fs::path install = root.Path() / "install";
  std::unique_ptr<testing_support::ReferenceServer> reference;
  testing_support::TestCertificateAuthority authority{"Tarnholt Test Authority"};
  ScopedEnvironment trust{"CURL_CA_BUNDLE", authority.CertificatePath()};
};

TEST_F(HttpsUpdate, ATrustedTestCertificateInstallsTheGame) {
  testing_support::TlsFrontServer server(authority.IssueServerCertificate(), reference->Port());
  Configure(server.BaseUrl());
  const auto run = RunProgram({(install / "launcher").string(), "--headless"});
  ASSERT_EQ(run.status, 0) << run.out << run.err << reference->Log();
  auto installed = Files(install);
  for (const char* own : {"launcher", "launcher.lock", "game/data.dat", "game/files.last.xml"}) EXPECT_EQ(installed.erase(own), 1u) << own;
  EXPECT_EQ(installed, Files(game));
  EXPECT_GT(server.RequestCount(), 1);  // the list and the batch came over TLS
}

TEST_F(HttpsUpdate, ACertificateFromAnUntrustedAuthorityIsRefusedAndNothingIsWritten) {
  testing_support::TestCertificateAuthority stranger("Someone Else");
  testing_support::TlsFrontServer server(stranger.IssueServerCertificate(), reference->Port());
  Configure(server.BaseUrl());
  const auto before = Files(install);
  const auto run = RunProgram({(install / "launcher").string(), "--headless"});
  // The list cannot be fetched: the run ends not up to date.
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("Unable to download..."), std::string::npos) << run.err;
  // The box says why: curl's reason names the certificate problem.
  EXPECT_NE(run.err.find("SSL certificate problem"), std::string::npos) << run.err;
  auto after = Files(install);
  EXPECT_EQ(after.erase("launcher.lock"), 1u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(server.RequestCount(), 0);
}

TEST_F(HttpsUpdate, ARedirectFromHttpsToPlainHttpIsNotFollowed) {
  testing_support::HttpTestServer plain;  // where the redirect would lead
  plain.Serve("/files.xml", "<never asked/>");
  testing_support::HttpTestServer redirecting;
  redirecting.Serve("/files.xml", testing_support::TestReply{.status = 302, .location = plain.BaseUrl() + "files.xml"});
  testing_support::TlsFrontServer server(authority.IssueServerCertificate(), redirecting.Port());
  Configure(server.BaseUrl());
  const auto before = Files(install);
  const auto run = RunProgram({(install / "launcher").string(), "--headless"});
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  // The refused redirect is named, with where it would have led.
  EXPECT_NE(run.err.find("A redirect from https to http was refused (to " + plain.BaseUrl() + "files.xml)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(redirecting.RequestCount(), 1);
  EXPECT_EQ(plain.RequestCount(), 0);
  auto after = Files(install);
  EXPECT_EQ(after.erase("launcher.lock"), 1u);
  EXPECT_EQ(after, before);
}

}  // namespace
