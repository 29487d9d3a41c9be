// Signed releases end to end, as a studio and a player meet them: publish keygen,
// publish --sign, packsmith keys, and launcher --headless against the reference
// server. The signature is checked with the openssl command as well, so the format
// that docs/signing.md gives is the one the tools write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Tests/e2e/RunProgram.h"
#include "Tests/support/ReferenceServer.h"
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

class SignedReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game / "data");
    WriteBytes(game / "game.sh", "#!/bin/sh\necho game\n");
    WriteBytes(game / "data/map.dat", "the first map");
    fs::create_directories(keys);
    fs::create_directories(install);
    fs::copy_file(LAUNCHER_PATH, install / "launcher");
    Keygen("a.key");
    Keygen("b.key");
    Publish({"--sign", (keys / "a.key").string()});
    server = std::make_unique<testing_support::ReferenceServer>(served);
    Brand(install / "launcher", {"a.key.pub"});
  }

  void Keygen(const std::string& name) {
    const auto result = RunProgram({PUBLISH_PATH, "keygen", (keys / name).string()});
    ASSERT_EQ(result.status, 0) << result.err;
  }

  void Publish(std::vector<std::string> extra) {
    std::vector<std::string> argv = {PUBLISH_PATH, game.string(), served.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const auto result = RunProgram(argv);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  // Settings for the reference server and the trusted keys (names in `keys`).
  void Brand(const fs::path& launcher, const std::vector<std::string>& public_keys) {
    auto result = RunProgram({PACKSMITH_PATH, "settings", launcher.string(), "--news", "https://example.org/news",
                              "--server", server->BaseUrl(), "--shortcut", "", "--no-shortcut", "1", "--reserved",
                              "0", "--game-exe", "game.sh"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> argv = {PACKSMITH_PATH, "keys", launcher.string()};
    for (const std::string& key : public_keys) argv.push_back((keys / key).string());
    result = RunProgram(argv);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  e2e::ProgramResult Launch() { return RunProgram({(install / "launcher").string(), "--headless"}); }

  std::uint64_t AcceptedRelease() {
    const std::string bytes = ReadText(install / "release.dat");
    EXPECT_EQ(bytes.size(), 8u);
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
  }

  // GET requests of the server's log from line `from` on, advancing it.
  std::vector<std::string> GetsSince(std::size_t& from) {
    std::vector<std::string> gets;
    const std::string log = server->Log();
    std::size_t line = 0;
    for (std::size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1, ++line) {
      if (line < from) continue;
      const std::string text = log.substr(start, end - start);
      if (const auto at = text.find("GET /"); at != std::string::npos) gets.push_back(text.substr(at + 4));
      if (text.find("POST /") != std::string::npos) gets.push_back("POST");
    }
    from = line;
    return gets;
  }

  testing_support::TempFolder root;
  fs::path game = root.Path() / "game";
  fs::path served = root.Path() / "served";
  fs::path keys = root.Path() / "keys";
  fs::path install = root.Path() / "install";
  std::unique_ptr<testing_support::ReferenceServer> server;
};

TEST_F(SignedReleaseTest, KeygenWritesAnOwnerOnlyKeyOpensslReadsAndNeverOverwrites) {
  EXPECT_EQ(fs::status(keys / "a.key").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const std::string private_key = ReadText(keys / "a.key");
  EXPECT_EQ(private_key.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
  // openssl derives the same public key from the private one.
  const auto derived = RunProgram({"/usr/bin/openssl", "pkey", "-in", (keys / "a.key").string(), "-pubout"});
  ASSERT_EQ(derived.status, 0) << derived.err;
  EXPECT_EQ(derived.out, ReadText(keys / "a.key.pub"));

  const auto again = RunProgram({PUBLISH_PATH, "keygen", (keys / "a.key").string()});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already exists; a key is never overwritten"), std::string::npos) << again.err;
  EXPECT_EQ(ReadText(keys / "a.key"), private_key);
  // A public key left alone (its private key moved away) is not overwritten either.
  fs::rename(keys / "a.key", keys / "moved.key");
  EXPECT_EQ(RunProgram({PUBLISH_PATH, "keygen", (keys / "a.key").string()}).status, 1);
  EXPECT_FALSE(fs::exists(keys / "a.key"));
}

TEST_F(SignedReleaseTest, TheSignatureIsTheDocumentedFormatThatOpensslVerifies) {
  const std::string signature = ReadText(served / "files.xml.sig");
  ASSERT_NE(signature.find("\nsignature "), std::string::npos) << signature;
  const std::size_t header_end = signature.find("\nsignature ") + 1;
  const std::string header = signature.substr(0, header_end);
  EXPECT_EQ(header.rfind("tarnholt-signature 1\nrelease 1\nexpires ", 0), 0u) << header;
  WriteBytes(root / "message", header + ReadText(served / "files.xml"));
  std::string raw;
  const std::string digits = signature.substr(header_end + 10, 128);
  for (std::size_t i = 0; i < digits.size(); i += 2) raw += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  WriteBytes(root / "signature.bin", raw);
  const auto verified = RunProgram({"/usr/bin/openssl", "pkeyutl", "-verify", "-pubin", "-inkey",
                                    (keys / "a.key.pub").string(), "-rawin", "-in", root / "message", "-sigfile",
                                    root / "signature.bin"});
  EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
  // Every entry carries the SHA-256 of its content.
  EXPECT_NE(ReadText(served / "files.xml").find(
                "sha256=\"2d51d88f45a22e46a3d318842435629a4e28020b2084f2643fca196aab4218a3\""),
            std::string::npos) << ReadText(served / "files.xml");
  // A release number that does not grow is refused before anything is written.
  const auto lower = RunProgram({PUBLISH_PATH, game.string(), served.string(), "--sign", (keys / "a.key").string(),
                                 "--release", "1"});
  EXPECT_EQ(lower.status, 1);
  EXPECT_NE(lower.err.find("--release 1 is not greater than the earlier output's release 1"), std::string::npos)
      << lower.err;
  EXPECT_EQ(ReadText(served / "files.xml.sig"), signature);
}

TEST_F(SignedReleaseTest, ALauncherTrustingTheKeyInstallsSignedReleasesAndRefusesAChangedList) {
  const auto shown = RunProgram({PACKSMITH_PATH, "show", (install / "launcher").string()});
  EXPECT_NE(shown.out.find("trusted keys: 1"), std::string::npos) << shown.out;

  std::size_t log_line = 0;
  auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(ReadText(install / "data/map.dat"), "the first map");
  EXPECT_EQ(AcceptedRelease(), 1u);
  GetsSince(log_line);

  // A new release is fetched as without signatures.
  WriteBytes(game / "data/map.dat", "the second map");
  Publish({"--sign", (keys / "a.key").string()});
  result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(ReadText(install / "data/map.dat"), "the second map");
  EXPECT_EQ(AcceptedRelease(), 2u);
  GetsSince(log_line);

  // Someone between the studio and the player changes one byte of the list.
  std::string list = ReadText(served / "files.xml");
  list[list.find("map.dat")] = 'n';
  WriteBytes(served / "files.xml", list);
  fs::remove(install / "data/map.dat");
  result = Launch();
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_NE(result.err.find("Update list refused: The update list was refused: the signature does not match files.xml"),
            std::string::npos) << result.err;
  EXPECT_EQ(GetsSince(log_line), (std::vector<std::string>{"/files.xml", "/files.xml.sig"}));
  EXPECT_FALSE(fs::exists(install / "data/map.dat"));
  EXPECT_EQ(AcceptedRelease(), 2u);
}

TEST_F(SignedReleaseTest, ASelfUpdateRotatesTheTrustedKey) {
  ASSERT_EQ(Launch().status, 0);
  // A launcher that trusts only B, published under a list signed by A.
  const fs::path new_launcher = root.Path() / "launcher";
  fs::copy_file(LAUNCHER_PATH, new_launcher);
  Brand(new_launcher, {"b.key.pub"});
  Publish({"--self", new_launcher.string(), "--sign", (keys / "a.key").string()});

  const fs::path output = root.Path() / "output.txt";
  const int status = e2e::RunProgramIntoFile({(install / "launcher").string(), "--headless"}, output.string());
  ASSERT_NE(status, -1) << ReadText(output);
  EXPECT_EQ(status, 4) << ReadText(output);

  // The new launcher, started by the update script, trusts only B: the list signed
  // by A is refused.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline && ReadText(output).find("Update list refused") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ReadText(install / "launcher"), ReadText(new_launcher));
  EXPECT_NE(ReadText(output).find("which this launcher does not trust"), std::string::npos) << ReadText(output);

  // B's lists are accepted from now on, A's refused.
  Publish({"--self", new_launcher.string(), "--sign", (keys / "b.key").string()});
  auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  Publish({"--self", new_launcher.string(), "--sign", (keys / "a.key").string()});
  result = Launch();
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_NE(result.err.find("does not trust"), std::string::npos) << result.err;
}

}  // namespace
