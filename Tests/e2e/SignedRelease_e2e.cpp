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

  // Settings for the reference server and the trusted keys (names in `keys`; none:
  // the launcher trusts no key).
  void Brand(const fs::path& launcher, const std::vector<std::string>& public_keys) {
    auto result = RunProgram({PACKSMITH_PATH, "settings", launcher.string(), "--news", "https://example.org/news",
                              "--server", server->BaseUrl(), "--shortcut", "", "--no-shortcut", "1", "--reserved",
                              "0", "--game-exe", "game.sh"});
    ASSERT_EQ(result.status, 0) << result.err;
    if (public_keys.empty()) return;  // a launcher that trusts no key
    std::vector<std::string> argv = {PACKSMITH_PATH, "keys", launcher.string()};
    for (const std::string& key : public_keys) argv.push_back((keys / key).string());
    result = RunProgram(argv);
    ASSERT_EQ(result.status, 0) << result.err;
  }

  e2e::ProgramResult Launch() { return RunProgram({(install / "launcher").string(), "--headless"}); }

  // The release recorded in release.dat for the key `public_key` (a name in `keys`).
  std::uint64_t AcceptedRelease(const std::string& public_key = "a.key.pub") {
    const std::string text = ReadText(install / "release.dat");
    EXPECT_EQ(text.rfind("tarnholt-releases 1\n", 0), 0u) << text;
    const std::string id = KeyId(public_key);
    const std::size_t at = text.find("\n" + id + " ");
    EXPECT_NE(at, std::string::npos) << id << " in " << text;
    if (at == std::string::npos) return 0;
    return std::stoull(text.substr(at + 1 + id.size() + 1));
  }

  // The identifier of the public key `name` in `keys`, as packsmith shows it.
  std::string KeyId(const std::string& name) {
    const fs::path probe = root.Path() / "probe";
    fs::copy_file(LAUNCHER_PATH, probe, fs::copy_options::overwrite_existing);
    EXPECT_EQ(RunProgram({PACKSMITH_PATH, "keys", probe.string(), (keys / name).string()}).status, 0);
    const std::string shown = RunProgram({PACKSMITH_PATH, "show", probe.string()}).out;
    const std::size_t at = shown.find("  key ");
    return at == std::string::npos ? std::string() : shown.substr(at + 6, 16);
  }

  // After a self-update: true once the script put `successor` in place and the
  // successor's run, writing into `output`, brought the game up to date.
  bool WaitForSuccessor(const fs::path& successor, const fs::path& output) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline &&
           (fs::exists(install / "update.sh") || ReadText(install / "launcher") != ReadText(successor) ||
            ReadText(output).find("Files are up to date") == std::string::npos))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return ReadText(install / "launcher") == ReadText(successor) &&
           ReadText(output).find("Files are up to date") != std::string::npos;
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

  // The address of the first release's map, which the server keeps for a release.
  const std::string list_one = ReadText(served / "files.xml");
  const std::size_t first_object = list_one.find("object=\"", list_one.find("map.dat"));
  ASSERT_NE(first_object, std::string::npos) << list_one;
  const std::string object_one = list_one.substr(first_object, list_one.find('"', first_object + 8) + 1 - first_object);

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

  // ... or points the map at the first release's object, still served: the
  // signature covers the object addresses as it covers the rest.
  list = ReadText(served / "files.xml");
  list[list.find("nap.dat")] = 'm';  // the list as signed again
  const std::size_t second_object = list.find("object=\"", list.find("map.dat"));
  ASSERT_NE(second_object, std::string::npos) << list;
  list.replace(second_object, object_one.size(), object_one);
  WriteBytes(served / "files.xml", list);
  result = Launch();
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_NE(result.err.find("the signature does not match files.xml"), std::string::npos) << result.err;
  EXPECT_EQ(GetsSince(log_line), (std::vector<std::string>{"/files.xml", "/files.xml.sig"}));
  EXPECT_FALSE(fs::exists(install / "data/map.dat"));
}

TEST_F(SignedReleaseTest, ASelfUpdateRotatesTheTrustedKey) {
  ASSERT_EQ(Launch().status, 0);
  // Step one: a launcher that trusts A and B, published under a list signed by A.
  const fs::path both = root.Path() / "both" / "launcher";
  fs::create_directories(both.parent_path());
  fs::copy_file(LAUNCHER_PATH, both);
  Brand(both, {"a.key.pub", "b.key.pub"});
  Publish({"--self", both.string(), "--sign", (keys / "a.key").string()});
  const fs::path output = root.Path() / "output.txt";
  int status = e2e::RunProgramIntoFile({(install / "launcher").string(), "--headless"}, output.string());
  ASSERT_NE(status, -1) << ReadText(output);
  EXPECT_EQ(status, 4) << ReadText(output);
  // The update script puts it in place and starts it; it accepts A's list.
  ASSERT_TRUE(WaitForSuccessor(both, output)) << ReadText(output);
  auto result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;

  // Step two: publishing switches to B; the next release number comes from A's
  // earlier signature, which the --self launcher's keys verify.
  Publish({"--self", both.string(), "--sign", (keys / "b.key").string()});
  EXPECT_NE(ReadText(served / "files.xml.sig").find("\nrelease 3\n"), std::string::npos);
  result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;

  // Step three: a launcher that trusts only B, signed by B. The installed launcher
  // (A and B) takes it: it keeps trusting B.
  const fs::path only_b = root.Path() / "only-b" / "launcher";
  fs::create_directories(only_b.parent_path());
  fs::copy_file(LAUNCHER_PATH, only_b);
  Brand(only_b, {"b.key.pub"});
  Publish({"--self", only_b.string(), "--sign", (keys / "b.key").string()});
  status = e2e::RunProgramIntoFile({(install / "launcher").string(), "--headless"}, output.string());
  EXPECT_EQ(status, 4) << ReadText(output);
  ASSERT_TRUE(WaitForSuccessor(only_b, output)) << ReadText(output);

  // B's lists are accepted from now on, A's refused.
  result = Launch();
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  Publish({"--sign", (keys / "a.key").string(), "--release", "100"});
  result = Launch();
  EXPECT_EQ(result.status, 2) << result.out << result.err;
  EXPECT_NE(result.err.find("does not trust"), std::string::npos) << result.err;
}

TEST_F(SignedReleaseTest, PublishSignRefusesASelfLauncherThatDoesNotTrustTheSigningKey) {
  const std::string signature = ReadText(served / "files.xml.sig");
  const struct {
    const char* name;
    std::vector<std::string> trusted;
    const char* error;  // empty: published
  } cases[] = {
      {"trusting no key", {}, "trusts no signing key"},
      {"trusting only B", {"b.key.pub"}, "does not trust the signing key"},
      {"trusting A and B", {"a.key.pub", "b.key.pub"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path launcher = root.Path() / c.name / "launcher";
    fs::create_directories(launcher.parent_path());
    fs::copy_file(LAUNCHER_PATH, launcher);
    Brand(launcher, c.trusted);
    const auto result = RunProgram({PUBLISH_PATH, game.string(), served.string(), "--self", launcher.string(),
                                    "--sign", (keys / "a.key").string()});
    if (*c.error == '\0') {
      EXPECT_EQ(result.status, 0) << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("a signed release never lowers players' protection"), std::string::npos) << result.err;
    EXPECT_EQ(ReadText(served / "files.xml.sig"), signature);
  }
}

TEST_F(SignedReleaseTest, PublishTakesTheNextReleaseOnlyFromASignatureItVerifies) {
  // A thief who holds key B signs the largest release into the output.
  Publish({"--sign", (keys / "b.key").string(), "--release", "18446744073709551615"});
  auto result = RunProgram({PUBLISH_PATH, game.string(), served.string(), "--sign", (keys / "a.key").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("is signed with key " + KeyId("b.key.pub") + ", which is neither the signing key"),
            std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Give the next release number with --release NUMBER"), std::string::npos) << result.err;
  // The studio gives the number; the thief's does not stand in its way.
  Publish({"--sign", (keys / "a.key").string(), "--release", "2"});
  EXPECT_NE(ReadText(served / "files.xml.sig").find("\nrelease 2\n"), std::string::npos);

  // A number changed in the signature file without a signature.
  std::string signature = ReadText(served / "files.xml.sig");
  signature.replace(signature.find("release 2"), 9, "release 9");
  WriteBytes(served / "files.xml.sig", signature);
  result = RunProgram({PUBLISH_PATH, game.string(), served.string(), "--sign", (keys / "a.key").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("does not match the earlier files.xml"), std::string::npos) << result.err;

  // A genuine earlier signature still gives the next number by itself.
  Publish({"--sign", (keys / "a.key").string(), "--release", "3"});
  Publish({"--sign", (keys / "a.key").string()});
  EXPECT_NE(ReadText(served / "files.xml.sig").find("\nrelease 4\n"), std::string::npos);
}

TEST_F(SignedReleaseTest, PublishKeepsPrivateKeysOutOfTheRelease) {
  const std::string signature = ReadText(served / "files.xml.sig");
  const std::string private_key = ReadText(keys / "a.key");
  WriteBytes(game / "release.key", private_key);
  WriteBytes(served / "release.key", private_key);
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::string error;
  } cases[] = {
      {"the signing key in the game folder", {"--sign", (game / "release.key").string()},
       "the private key lies inside the game folder"},
      {"the signing key in the output folder", {"--sign", (served / "release.key").string()},
       "the private key lies inside the output folder"},
      {"a private key among the game's files", {"--sign", (keys / "a.key").string()},
       "\"" + (game / "release.key").string() + "\" holds a PEM private key"},
      {"a private key among the game's files, unsigned", {}, "holds a PEM private key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {PUBLISH_PATH, game.string(), served.string()};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const auto result = RunProgram(argv);
    EXPECT_EQ(result.status, 1) << result.out << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(ReadText(served / "files.xml.sig"), signature);
    EXPECT_EQ(ReadText(served / "release.key"), private_key);
    EXPECT_FALSE(fs::exists(served / "release.key.bz2"));
  }
  // A studio that means to ship a key file says so.
  fs::remove(served / "release.key");
  Publish({"--sign", (keys / "a.key").string(), "--allow-private-keys"});
  EXPECT_TRUE(fs::exists(served / "release.key.bz2"));
}

TEST_F(SignedReleaseTest, ASignedListIsValidForAYearAtMost) {
  auto result = RunProgram({PUBLISH_PATH, game.string(), served.string(), "--sign", (keys / "a.key").string(),
                            "--expires-in", "366"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("is not a number of days from 1 to 365 (a signed list is valid for a year at most)"),
            std::string::npos) << result.err;
  Publish({"--sign", (keys / "a.key").string(), "--expires-in", "365"});
}

TEST_F(SignedReleaseTest, PacksmithKeysRefusesKeysThatAreNotWhatTheySeem) {
  const std::string good = ReadText(keys / "a.key.pub");
  const std::string other = ReadText(keys / "b.key.pub");
  const struct {
    const char* name;
    std::string text;
    const char* error;
  } cases[] = {
      {"the identity point, for which anyone signs",
       "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAAQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n-----END PUBLIC KEY-----\n",
       "a point of small order"},
      {"y = 2, off the curve",
       "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEAAgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n-----END PUBLIC KEY-----\n",
       "not a point of the curve"},
      {"two keys", good + other, "more than one PEM block"},
      {"a private key beside the public one", good + ReadText(keys / "b.key"), "holds a private key"},
      {"trailing bytes", good + "more", "text follows the line"},
  };
  const std::string launcher_before = ReadText(install / "launcher");
  for (const auto& c : cases) {
    WriteBytes(root / "candidate.pub", c.text);
    const auto result = RunProgram({PACKSMITH_PATH, "keys", (install / "launcher").string(), root / "candidate.pub"});
    EXPECT_EQ(result.status, 1) << c.name << ": " << result.out << result.err;
    EXPECT_NE(result.err.find("is refused as a trusted key: "), std::string::npos) << c.name << ": " << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << c.name << ": " << result.err;
    EXPECT_EQ(ReadText(install / "launcher"), launcher_before) << c.name;
  }
}

}  // namespace
