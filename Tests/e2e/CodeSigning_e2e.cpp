// Signing the Windows programs a studio ships: packsmith sign and packsmith setup
// --cert/--key sign launcher.exe and setup.exe so that osslsigncode, given the
// test's own certificate authority, accepts them; the signed launcher keeps its
// resources; a packsmith change after signing removes the signature with a
// warning, and packsmith check and publish --self tell an unsigned or broken one.
//
// Needs the Windows launcher.exe (LAUNCHER_WINDOWS_EXE, named by
// scripts/windows-test.sh), osslsigncode and makensis; no Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/TestCertificates.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class WindowsSigningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("LAUNCHER_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') {
      GTEST_SKIP() << "no Windows launcher.exe named in LAUNCHER_WINDOWS_EXE (scripts/windows-test.sh runs these)";
    }
    fs::copy_file(exe, launcher);
    authority = std::make_unique<testing_support::TestCertificateAuthority>("Tarnholt Test Code Signing CA");
    signer = authority->IssueCodeSigningCertificate("Nordlicht Studio");
    Packsmith({"settings", launcher.string(), "--news", "https://nordlicht.example/news", "--server",
               "http://localhost:9/live/", "--shortcut", "Nordlicht", "--no-shortcut", "1", "--reserved", "0",
               "--game-exe", "game/nordlicht.exe"});
    Packsmith({"branding", launcher.string(), "--product", "Nordlicht", "--publisher", "Nordlicht Studio",
               "--version", "1.4"});
  }

  e2e::ProgramResult Packsmith(std::vector<std::string> args, int expected_status = 0) {
    args.insert(args.begin(), PACKSMITH_PATH);
    auto result = e2e::RunProgram(args);
    EXPECT_EQ(result.status, expected_status) << args[1] << ": " << result.out << result.err;
    return result;
  }

  std::vector<std::string> SigningOptions() { return {"--cert", signer.certificatePath, "--key", signer.keyPath}; }

  // osslsigncode's verdict with the test's authority as the only one trusted.
  bool Verified(const fs::path& file) {
    return e2e::RunProgram({"/usr/bin/osslsigncode", "verify", "-in", file.string(), "-CAfile",
                            authority->CertificatePath()})
               .status == 0;
  }

  testing_support::TempFolder root;
  fs::path launcher = root.Path() / "nordlicht-launcher.exe";
  // Made in SetUp, once the test is known to run.
  std::unique_ptr<testing_support::TestCertificateAuthority> authority;
  testing_support::ServerCertificate signer;
};

TEST_F(WindowsSigningTest, TheSignedLauncherIsAcceptedAndKeepsItsResources) {
  ASSERT_FALSE(Verified(launcher));
  auto args = std::vector<std::string>{"sign", launcher.string()};
  for (const auto& option : SigningOptions()) args.push_back(option);
  Packsmith(args);
  EXPECT_TRUE(Verified(launcher));
  // Another authority's signer is not accepted: the verification means something.
  testing_support::TestCertificateAuthority other("Another CA");
  EXPECT_NE(e2e::RunProgram({"/usr/bin/osslsigncode", "verify", "-in", launcher.string(), "-CAfile",
                             other.CertificatePath()})
                .status,
            0);
  const auto shown = Packsmith({"show", launcher.string()});
  EXPECT_TRUE(Contains(shown.out, "game/nordlicht.exe")) << shown.out;
  EXPECT_TRUE(Contains(shown.out, "Nordlicht Studio")) << shown.out;
  // check has nothing to say about an intact signature (its server is not there).
  const auto checked = Packsmith({"check", launcher.string()}, 1);
  EXPECT_FALSE(Contains(checked.err, "signature")) << checked.err;
  // Signing again replaces the signature: still one, still accepted.
  Packsmith(args);
  EXPECT_TRUE(Verified(launcher));
}

TEST_F(WindowsSigningTest, AChangeAfterSigningRemovesTheSignatureAndIsTold) {
  auto sign = std::vector<std::string>{"sign", launcher.string()};
  for (const auto& option : SigningOptions()) sign.push_back(option);
  // Every command that writes into the launcher, each on a freshly signed one.
  const std::vector<std::vector<std::string>> changes = {
      {"branding", launcher.string(), "--caption", "Nordlicht Online"},
      {"settings", launcher.string(), "--news", "https://nordlicht.example/other"},
      {"links", launcher.string(), "--discord", "https://chat.example/nordlicht"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change[0]);
    Packsmith(sign);
    const auto changed = Packsmith(change);
    EXPECT_TRUE(Contains(changed.err, "was signed; this change removed its signature")) << changed.err;
    EXPECT_FALSE(Verified(launcher));
    const auto checked = Packsmith({"check", launcher.string()}, 1);
    EXPECT_TRUE(Contains(checked.err, "note: signature: " + launcher.string() + " is not signed")) << checked.err;
    // The change itself is there and the launcher still reads its resources.
    EXPECT_TRUE(Contains(Packsmith({"show", launcher.string()}).out, change.back())) << change.back();
  }
  // A byte changed behind packsmith's back: the digest no longer matches, a
  // broken signature is a thing to fix.
  Packsmith(sign);
  auto bytes = ReadBytes(launcher.string());
  bytes[bytes.size() / 2] ^= 0x01;
  WriteBytes(launcher.string(), std::string(bytes.begin(), bytes.end()));
  const auto checked = Packsmith({"check", launcher.string()}, 1);
  EXPECT_TRUE(Contains(checked.err, "packsmith: signature: broken: the file changed after it was signed")) << checked.err;
}

TEST_F(WindowsSigningTest, SetupSignsTheLauncherInsideAndItself) {
  const fs::path setup = root.Path() / "Nordlicht setup.exe";
  auto args = std::vector<std::string>{"setup", launcher.string(), setup.string()};
  for (const auto& option : SigningOptions()) args.push_back(option);
  const auto made = Packsmith(args);
  EXPECT_TRUE(Contains(made.out, "the launcher and the setup are signed")) << made.out;
  EXPECT_TRUE(Verified(launcher));
  EXPECT_TRUE(Verified(setup));
}

TEST_F(WindowsSigningTest, SigningRefusesWhatItCannotSign) {
  const fs::path text = root.Path() / "notes.txt";
  WriteBytes(text.string(), "not a program");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"sign", text.string(), "--cert", signer.certificatePath, "--key", signer.keyPath}, "is not a Windows executable"},
      {{"sign", launcher.string(), "--cert", signer.certificatePath}, "--cert needs --key KEY.pem"},
      {{"sign", launcher.string(), "--cert", signer.certificatePath, "--key", (root.Path() / "none.key").string()},
       "cannot be read"},
      // A key that does not belong to the certificate: osslsigncode refuses.
      {{"sign", launcher.string(), "--cert", signer.certificatePath, "--key", authority->IssueServerCertificate().keyPath},
       "osslsigncode refused to sign"},
  };
  const auto before = ReadBytes(launcher.string());
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    const auto result = Packsmith(args, 1);
    EXPECT_TRUE(Contains(result.err, message)) << result.err;
    EXPECT_EQ(ReadBytes(launcher.string()), before);
  }
}

TEST_F(WindowsSigningTest, PublishWarnsWhenTheListedLauncherIsNotSigned) {
  const fs::path game = root.Path() / "game";
  fs::create_directories(game / "game");
  WriteBytes((game / "game/nordlicht.exe").string(), "MZ stands in for the game");
  Packsmith({"links", launcher.string(), "--website", "https://nordlicht.example/", "--pass-recovery",
             "https://nordlicht.example/help", "--discord=", "--account=", "--youtube=", "--facebook="});
  const auto publish = [&] {
    const auto result = e2e::RunProgram({PUBLISH_PATH, game.string(), (root.Path() / "served").string(), "--self",
                                         launcher.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.err;
  };
  const std::string unsigned_warning = publish();
  EXPECT_TRUE(Contains(unsigned_warning, "publish: warning: --self \"" + launcher.string() + "\" is not signed"))
      << unsigned_warning;
  auto sign = std::vector<std::string>{"sign", launcher.string()};
  for (const auto& option : SigningOptions()) sign.push_back(option);
  Packsmith(sign);
  const std::string signed_warning = publish();
  EXPECT_FALSE(Contains(signed_warning, "signed")) << signed_warning;
}

}  // namespace

namespace {

// The Linux launcher has nothing to sign and no Windows setup: both commands say
// so and leave it as it was. Runs everywhere.
TEST(CodeSigningTest, TheLinuxLauncherIsNeitherSignedNorPackedIntoASetup) {
  testing_support::TempFolder root;
  const fs::path launcher = root.Path() / "tarnholt-launcher";
  fs::copy_file(LAUNCHER_PATH, launcher);
  const auto before = ReadBytes(launcher.string());
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"sign", launcher.string(), "--cert", "c.pem", "--key", "k.pem"}, "is not a Windows executable"},
      {{"setup", launcher.string(), (root.Path() / "setup.exe").string()}, "is not a Windows launcher"},
      {{"setup", launcher.string(), (root.Path() / "setup.exe").string(), "--cert", "c.pem"},
       "--cert needs --key KEY.pem"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> argv = {PACKSMITH_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto result = e2e::RunProgram(argv);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.err, message)) << result.err;
    EXPECT_EQ(ReadBytes(launcher.string()), before);
    EXPECT_FALSE(fs::exists(root.Path() / "setup.exe"));
  }
  const auto checked = e2e::RunProgram({PACKSMITH_PATH, "check", launcher.string()});
  EXPECT_FALSE(Contains(checked.err, "signature")) << checked.err;
}

}  // namespace
