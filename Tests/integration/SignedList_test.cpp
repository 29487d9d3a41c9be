// Update runs of a launcher that trusts signing keys, against the in-process
// server: a signed list is installed as before; every refusal (a changed list, a
// missing, truncated or foreign signature, an older release, an expired list)
// shows its reason, leaves the run not up to date, and fetches and writes nothing
// after the list and its signature.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "Platform/Files.h"
#include "Framework/MainForm.h"
#include "Framework/MessageBox.h"
#include "Platform/Process.h"
#include "Framework/ProcessExit.h"
#include "Framework/Resources.h"
#include "Tests/support/FakeUpdateServer.h"
#include "Tests/support/TempFolder.h"
#include "Tests/support/UpdateRunFixture.h"
#include "Tests/support/UpdateRunWindow.h"
#include "Engine/DownloaderThread.h"
#include "Engine/Download/DownloadStream.h"
#include "Engine/Removal/DroppedFiles.h"
#include "Engine/List/ListSignature.h"
#include "Core/ListSignatureFormat.h"

namespace {

namespace fs = std::filesystem;
using platform::Ed25519SigningKey;
using testing_support::EnglishMessages;
using testing_support::PublishedFile;

std::string Sha256HexOf(const std::string& content) { return testing_support::Sha256Hex(content); }

// A view, not a copy: the string must outlive the span. Sign uses it only within one call, on a
// string its caller holds.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whole seconds since the Unix epoch, the unit in which the tests give a signature's expiry: Now()
// + 3600 is an hour ahead, Now() - 1 has just passed.
std::uint64_t Now() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// The tests lean on these exact entries: kGame[0] serves as the file that stays the same when
// another changes, and "one.map" is looked up in the list text to alter one byte. The backslash
// path is installed as data/one.map.
const std::vector<PublishedFile> kGame = {
    {.path = "game.exe", .content = "#!/bin/sh\necho game\n", .timestamp = 3.0},
    {.path = "data\\one.map", .content = "the first map", .timestamp = 2.0},
};

// Each test follows the same order: publish the files, sign the list that results, serve the
// signature, then run and look at the boxes, the status tag and the folder. A signature covers the
// list's exact bytes, so publishing again calls for signing again.
class SignedListTest : public testing_support::UpdateRunFixture {
 protected:
  // Every entry gets its SHA-256 listed, because a run with trusted keys refuses a list that lacks
  // one. No signature is served here, so a test that trusts a key has to provide its own.
  void SetUp() override {
    UpdateRunFixture::SetUp();
    server.ListSha256(testing_support::Sha256Listing::OfContent);
    server.Publish(kGame);
  }

  // An `expires` of 0 stands for one hour from now, so 0 itself cannot be passed on as an expiry.
  // `list` is a parameter rather than the server's current list, which lets a test serve a list
  // other than the one signed.
  std::string Sign(const Ed25519SigningKey& key, const std::string& list, std::uint64_t release,
                   std::uint64_t expires = 0) {
    return MakeSignatureFile(key, Bytes(list), release, expires == 0 ? Now() + 3600 : expires);
  }

  // One run as the window starts it, trusting `keys`; a failed stage's process
  // exit is intercepted.
  Outcome RunTrusting(const TrustedKeys& keys) {
    // Clearing the boxes first means that those found afterwards belong to this run alone, so
    // tests with several runs can count them without a clear of their own.
    trustedKeys = keys;
    boxes.Clear();
    // The one-argument Run below hides the fixture's Run by name, hence the qualified call.
    return UpdateRunFixture::Run();
  }
  // One run that must not end the process.
  void Run(const TrustedKeys& keys) { ASSERT_EQ(RunTrusting(keys).exit, std::nullopt); }

  // The files of the installation folder besides the launcher, by relative path.
  std::vector<std::string> Installed() const {
    // Only regular files count, so an empty folder left behind would not show up. The launcher is
    // left out by file name, at whatever depth it lies.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
      if (entry.is_regular_file() && entry.path().filename() != "launcher")
        names.push_back(fs::relative(entry.path(), folder.Path()).string());
    // Directory iteration has no fixed order; sorting lets tests compare with a literal vector,
    // which must then be written in sorted order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A missing file gives nullopt before the reader is called, so "nothing recorded" can be checked
  // apart from a recorded number.
  std::optional<std::uint64_t> AcceptedRelease() const {
    if (!fs::exists(folder / kReleaseFileName)) return std::nullopt;
    return ReadAcceptedRelease(folder / kReleaseFileName);
  }

  // GoogleTest builds a new fixture object for each test, so both keys are generated anew each
  // time. Expected texts that hold a key id therefore compute it with KeyIdOf instead of spelling
  // it out.
  const Ed25519SigningKey keyA = *Ed25519SigningKey::Generate();
  const Ed25519SigningKey keyB = *Ed25519SigningKey::Generate();
};

// Three runs over one folder: release 4 installs, release 5 changes one file, release 5 again
// finds nothing to do. Tag 6 is expected after a run that installed files and tag 7 after one that
// found them all in place.
TEST_F(SignedListTest, ASignedListInstallsAndUpdatesAndRecordsItsRelease) {
  server.Http().Serve("/files.xml.sig", Sign(keyA, server.ListXml(), 4));
  Run(TrustedKeys({keyA.PublicKey()}));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(window.status.Tag(), 6);
  // In the order of Installed: '.' sorts just before '/', so data.dat comes ahead of data/one.map.
  // The two named constants have to sort where they stand here too.
  EXPECT_EQ(Installed(), (std::vector<std::string>{"data.dat", "data/one.map", kKeptListFileName, "game.exe",
                                                  kReleaseFileName}));
  EXPECT_EQ(AcceptedRelease(), 4u);

  // The next release changes a file; the launcher fetches it as without signatures.
  server.Publish({kGame[0], {.path = "data\\one.map", .content = "the second map", .timestamp = 5.0}});
  // The signature of release 4 covers the earlier list's bytes and would not match the republished
  // one, so the new list is signed afresh, with a higher release.
  server.Http().Serve("/files.xml.sig", Sign(keyA, server.ListXml(), 5));
  Run(TrustedKeys({keyA.PublicKey()}));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(window.status.Tag(), 6);
  const auto map = testing_support::ReadBytes(folder / "data/one.map");
  EXPECT_EQ(std::string(map.begin(), map.end()), "the second map");
  EXPECT_EQ(AcceptedRelease(), 5u);

  // The same release again is accepted (every start fetches it).
  Run(TrustedKeys({keyA.PublicKey()}));
  EXPECT_EQ(window.status.Tag(), 7);
  EXPECT_EQ(AcceptedRelease(), 5u);
}

// SetUp leaves the server without a signature, and with no keys that must not matter: the files
// are installed, the signature is not even asked for, and no release is recorded.
TEST_F(SignedListTest, WithoutTrustedKeysNoSignatureIsFetchedOrNeeded) {
  Run(TrustedKeys());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(window.status.Tag(), 6);
  for (const std::string& get : server.Http().Gets()) EXPECT_NE(get, "/files.xml.sig");
  EXPECT_EQ(AcceptedRelease(), std::nullopt);
}

// Each case spoils one thing and leaves the rest valid, so that the reason shown can only come
// from that one thing. The case table gives what is served, what release.dat holds beforehand and
// the text the box must contain.
TEST_F(SignedListTest, ARefusedListFetchesAndWritesNothingAndSaysWhy) {
  const std::string list = server.ListXml();
  std::string changed_list = list;
  // Turns "one.map" into "oNe.map": the length stays the same and the list stays readable, so only
  // the signature can tell the difference.
  changed_list[changed_list.find("one.map") + 1] = 'N';
  // Signed for release 10 by the trusted key. The same signature serves several cases; in the
  // "older release" case it is valid in itself and fails only because 10 is below the recorded 11.
  const std::string good = Sign(keyA, list, 10);
  const struct {
    const char* name;
    std::optional<std::string> list;       // empty: as published
    std::optional<std::string> signature;  // empty: none on the server (404)
    std::uint64_t acceptedBefore;          // 0: no release.dat
    std::string reason;
    std::string releaseFile = "";          // set: release.dat's bytes instead
  } cases[] = {
      {"list changed by one byte", changed_list, good, 0, "the signature does not match files.xml"},
      {"signature missing", std::nullopt, std::nullopt, 0, "files.xml.sig is missing on the server (HTTP status 404)"},
      {"signature truncated", std::nullopt, good.substr(0, good.size() / 2), 0, "files.xml.sig is malformed"},
      {"signed with another key", std::nullopt, Sign(keyB, list, 10), 0,
       "signed with key " + HexDigits(platform::KeyIdOf(keyB.PublicKey())) + ", which this launcher does not trust"},
      {"older release", std::nullopt, good, 11, "release 10 is older than release 11 accepted before"},
      {"expired", std::nullopt, Sign(keyA, list, 10, Now() - 1), 0, "the list expired at"},
      {"release.dat damaged", std::nullopt, good, 0, "release.dat\" is not 8 readable bytes", "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so what an earlier one left, release.dat above all, has to go
    // before the next.
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
    if (c.acceptedBefore != 0) {
      std::string bytes;
      // The lowest byte goes first: 11 becomes 0B followed by seven zero bytes, the eight-byte
      // form of release.dat that carries no key id.
      for (int i = 0; i < 8; ++i) bytes += static_cast<char>(c.acceptedBefore >> (8 * i));
      testing_support::WriteBytes(folder / kReleaseFileName, bytes);
    }
    if (!c.releaseFile.empty()) testing_support::WriteBytes(folder / kReleaseFileName, c.releaseFile);
    server.Http().Serve("/files.xml", c.list.value_or(list));
    if (c.signature) {
      server.Http().Serve("/files.xml.sig", *c.signature);
    } else {
      // The 404 comes with a page as its body. The expected reason names the status, so the body
      // must not be taken for a signature, which would be reported as malformed instead.
      server.Http().Serve("/files.xml.sig", "<html>404 Not Found</html>", 404);
    }
    // The server's counters run on across the cases, so each case compares with the values from
    // just before its run.
    const int requests_before = server.Http().RequestCount();
    const std::size_t batches_before = server.Http().Batches().size();
    Run(TrustedKeys({keyA.PublicKey()}));

    // Fatal on purpose: the lines below index the first box, which must exist.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, kListRefusedCaption);
    EXPECT_EQ(boxes.Boxes()[0].icon, platform::MessageIcon::Error);
    EXPECT_NE(boxes.Boxes()[0].text.find(c.reason), std::string::npos) << boxes.Boxes()[0].text;
    // The window learns that the run ended, not up to date: Start stays disabled.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(window.status.Tag(), 3);
    EXPECT_EQ(window.status.Caption(), EnglishMessages()[3]);
    // The list and its signature, nothing else.
    EXPECT_EQ(server.Http().RequestCount() - requests_before, 2);
    EXPECT_EQ(server.Http().Batches().size(), batches_before);
    // A refusal neither creates nor removes release.dat: it is there afterwards only if the case
    // put it there, with the same release, or for the damaged one still its 3 bytes.
    const bool release_file = c.acceptedBefore != 0 || !c.releaseFile.empty();
    EXPECT_EQ(Installed(), release_file ? std::vector<std::string>{kReleaseFileName} : std::vector<std::string>{});
    if (c.acceptedBefore != 0) { EXPECT_EQ(AcceptedRelease(), c.acceptedBefore); }
    if (!c.releaseFile.empty()) { EXPECT_EQ(testing_support::ReadBytes(folder / kReleaseFileName).size(), c.releaseFile.size()); }
  }
}

// The signature is genuine in every case here, so the refusal rests on the list's content alone. A
// SHA-256 has 64 hex digits; the four of "abcd" are treated like a missing attribute.
TEST_F(SignedListTest, ASignedListWithoutTheSha256OfAnEntryIsRefusedBeforeAnythingIsFetched) {
  const PublishedFile launcher{.path = "launcher", .content = "the next launcher"};
  const struct {
    const char* name;
    std::vector<PublishedFile> files;
    PublishedFile self;
    std::string reason;
  } cases[] = {
      {"an entry without sha256", {kGame[0], {.path = "data\\one.map", .content = "m", .listedSha256 = ""}}, {},
       "the entry \"data\\one.map\" has no sha256 attribute"},
      {"an entry with a short sha256", {{.path = "game.exe", .content = "g", .listedSha256 = "abcd"}}, {},
       "the entry \"game.exe\" has no sha256 attribute"},
      {"the launcher without sha256", kGame,
       {.path = "launcher", .content = "the next launcher", .listedSha256 = ""},
       "the launcher's entry \"launcher\" has no sha256 attribute"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
    server.Publish(c.files, c.self);
    server.Http().Serve("/files.xml.sig", Sign(keyA, server.ListXml(), 7));
    const int requests_before = server.Http().RequestCount();
    const std::size_t batches_before = server.Http().Batches().size();
    Run(TrustedKeys({keyA.PublicKey()}));

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, kListRefusedCaption);
    EXPECT_NE(boxes.Boxes()[0].text.find(c.reason), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_EQ(window.status.Tag(), 3);
    // The list and its signature, nothing else; no file written, not even the
    // release number of the genuinely signed but refused list.
    EXPECT_EQ(server.Http().RequestCount() - requests_before, 2);
    EXPECT_EQ(server.Http().Batches().size(), batches_before);
    EXPECT_EQ(Installed(), std::vector<std::string>{});
    const auto running = testing_support::ReadBytes(folder / "launcher");
    EXPECT_EQ(std::string(running.begin(), running.end()), "the running launcher");
  }
}

// The listed SHA-256 is taken from other content than the one served, and the list is then signed
// properly. This shows that the signed hash is checked against the downloaded bytes themselves.
TEST_F(SignedListTest, AFileWhoseMd5MatchesButSha256DoesNotFailsAndKeepsTheOldFile) {
  const struct {
    const char* name;
    std::vector<PublishedFile> files;
    PublishedFile self;
    fs::path kept;          // the file that keeps its old content
    std::string keptContent;
  } cases[] = {
      {"a game file",
       {kGame[0], {.path = "data\\one.map", .content = "the new map", .timestamp = 9.0,
                   .listedSha256 = Sha256HexOf("another map")}},
       {},
       "data/one.map",
       "the old map"},
      {"the launcher",
       kGame,
       {.path = "launcher", .content = "the next launcher", .listedSha256 = Sha256HexOf("a forged launcher")},
       "launcher",
       "the running launcher"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is not emptied between these cases. Both sign release 8, which stays acceptable
    // even where it is already recorded, since an equal release is not refused.
    fs::create_directories(folder / "data");
    testing_support::WriteBytes(folder / "data/one.map", "the old map");
    server.Publish(c.files, c.self);
    server.Http().Serve("/files.xml.sig", Sign(keyA, server.ListXml(), 8));
    // RunTrusting instead of Run, because the game file's case is expected to end the process and
    // Run would count that as a failure.
    const std::optional<platform::ExitReason> exit = RunTrusting(TrustedKeys({keyA.PublicKey()})).exit;

    // The MD5 matched, the SHA-256 did not: refused like an MD5 mismatch.
    bool mismatch_box = false;
    for (const auto& box : boxes.Boxes()) mismatch_box |= box.text == "Hashes mismatch!";
    EXPECT_TRUE(mismatch_box);
    // A game file fails the download stage; a launcher is refused and the run
    // ends without replacing it.
    if (c.self.path.empty()) { EXPECT_EQ(exit, platform::ExitReason::DownloadStageFailed); }
    EXPECT_NE(window.status.Tag(), 6);
    const auto kept = testing_support::ReadBytes(folder / c.kept);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), c.keptContent);
    // Searches the whole path, subfolders included, so a partly written download left beside
    // data/one.map is found too.
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
      EXPECT_EQ(entry.path().string().find(kTemporarySuffix), std::string::npos) << entry.path();
  }
}

// Walks through a key rotation: B signs release 1, A release 2, then only B is trusted. The second
// run finds the files in place and ends with tag 7.
TEST_F(SignedListTest, ALauncherTrustingTwoKeysAcceptsEitherAndOneKeyRefusesTheOther) {
  const std::string list = server.ListXml();
  server.Http().Serve("/files.xml.sig", Sign(keyB, list, 1));
  Run(TrustedKeys({keyA.PublicKey(), keyB.PublicKey()}));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(window.status.Tag(), 6);

  server.Http().Serve("/files.xml.sig", Sign(keyA, list, 2));
  Run(TrustedKeys({keyA.PublicKey(), keyB.PublicKey()}));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(window.status.Tag(), 7);

  // After the rotation the launcher trusts only B: a list signed by A is refused.
  server.Http().Serve("/files.xml.sig", Sign(keyA, list, 3));
  Run(TrustedKeys({keyB.PublicKey()}));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("does not trust"), std::string::npos);
  // Release 3 can be used again: the refused list recorded nothing, and the last release accepted
  // from B was 1.
  server.Http().Serve("/files.xml.sig", Sign(keyB, list, 3));
  Run(TrustedKeys({keyB.PublicKey()}));
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(AcceptedRelease(), 3u);
}

TEST_F(SignedListTest, AFreshInstallOfAGameInASubfolderKeepsTheReleaseBesideItsDataFile) {
  server.Publish({{.path = "game\\tarnholt", .content = "#!/bin/sh\n", .timestamp = 3.0}});
  server.Http().Serve("/files.xml.sig", Sign(keyA, server.ListXml(), 2));
  // The game's path goes into the settings, so the test builds the thread itself instead of using
  // RunTrusting. The release file is then expected in game/, not in the folder's root.
  DownloadSettings settings = window.Settings(server.BaseUrl(), "game/tarnholt");
  settings.trustedKeys = TrustedKeys({keyA.PublicKey()});
  auto run = std::make_unique<TDownloaderThread>(&storedTime, &taskbar, settings);
  run->Start();
  run->WaitFor();
  // An exception in the thread would not reach the test by itself; it is asked for here, once
  // WaitFor has returned.
  EXPECT_EQ(run->FatalException(), nullptr);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(window.status.Tag(), 6);
  EXPECT_EQ(ReadAcceptedRelease(folder / "game/release.dat"), 2u);
}

// Releases are remembered per key, and a list is measured against those of the keys trusted now.
// With A at 18446744073709551615, B's release 8 is refused while A is trusted; with B alone there
// is no earlier release to compare, so 8 passes and 7 is refused afterwards.
TEST_F(SignedListTest, RetiringAStolenKeyRetiresTheReleasesItSigned) {
  const std::string list = server.ListXml();
  // A thief signs the largest release with key A, and a launcher trusting A takes it.
  server.Http().Serve("/files.xml.sig", Sign(keyA, list, UINT64_MAX));
  Run(TrustedKeys({keyA.PublicKey()}));
  ASSERT_TRUE(boxes.Boxes().empty());
  // The studio signs release 8 with its new key B. A launcher that still trusts A
  // judges it against A's releases too and refuses it.
  server.Http().Serve("/files.xml.sig", Sign(keyB, list, 8));
  Run(TrustedKeys({keyA.PublicKey(), keyB.PublicKey()}));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("release 8 is older than release 18446744073709551615"), std::string::npos)
      << boxes.Boxes()[0].text;
  // The launcher that trusts only B (A retired) accepts it: the releases that A
  // signed no longer count.
  Run(TrustedKeys({keyB.PublicKey()}));
  // The message is evaluated only when the check fails, that is when there is a box, so index 0 is
  // valid there.
  EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].text;
  EXPECT_EQ(window.status.Tag(), 7);
  // The reader is given no keys, so getting 8 shows that A's far larger number no longer decides
  // what the file yields.
  EXPECT_EQ(AcceptedRelease(), 8u);
  // B's own releases still only grow.
  server.Http().Serve("/files.xml.sig", Sign(keyB, list, 7));
  Run(TrustedKeys({keyB.PublicKey()}));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("release 7 is older than release 8 accepted before"), std::string::npos)
      << boxes.Boxes()[0].text;
}

// The old form holds a bare number without a key, here 7 as 07 and seven zero bytes. It still
// binds a launcher trusting A: 6 is refused, 7 accepted.
TEST_F(SignedListTest, TheEightByteReleaseFileOfEarlierLaunchersIsReadAndRewrittenPerKey) {
  std::string legacy;
  for (int i = 0; i < 8; ++i) legacy += static_cast<char>(std::uint64_t{7} >> (8 * i));
  testing_support::WriteBytes(folder / kReleaseFileName, legacy);
  const std::string list = server.ListXml();
  server.Http().Serve("/files.xml.sig", Sign(keyA, list, 6));
  Run(TrustedKeys({keyA.PublicKey()}));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("release 6 is older than release 7 accepted before"), std::string::npos);
  // A refused list leaves the file in its old form; only the accepted one below rewrites it.
  EXPECT_EQ(testing_support::ReadBytes(folder / kReleaseFileName).size(), 8u);

  server.Http().Serve("/files.xml.sig", Sign(keyA, list, 7));
  Run(TrustedKeys({keyA.PublicKey()}));
  EXPECT_TRUE(boxes.Boxes().empty());
  const auto bytes = testing_support::ReadBytes(folder / kReleaseFileName);
  // The whole file is compared: a header line, then a line with the key's id and its release.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "tarnholt-releases 1\n" + HexDigits(platform::KeyIdOf(keyA.PublicKey())) + " 7\n");
  EXPECT_EQ(AcceptedRelease(), 7u);
}

TEST_F(SignedListTest, ASignedReleaseReplacesTheLauncherOnlyWithOneThatKeepsTrustingOneOfItsKeys) {
  platform::ProcessStartRecorder starts;
  // A launcher: an image and its resource bundle, with the trusted keys given.
  const auto launcher = [](std::optional<TrustedKeys> keys) {
    // Without keys the bundle is still appended, only lacking the key resource. The "without
    // resources" case has no bundle at all; both must be refused for the same reason.
    platform::ResourceBundle bundle;
    bundle.SetString(1, "settings");
    if (keys) bundle.Set(platform::ResourceType::RCData, kTrustedKeysResourceId, keys->ResourceBytes());
    const std::vector<std::uint8_t> appended = bundle.Serialize();
    return "the next launcher's image" + std::string(appended.begin(), appended.end());
  };
  const struct {
    const char* name;
    std::string content;
    std::string refusal;  // empty: the launcher is replaced
  } cases[] = {
      {"trusting A and B", launcher(TrustedKeys({keyA.PublicKey(), keyB.PublicKey()})), ""},
      {"trusting no key", launcher(std::nullopt), "it trusts no signing key"},
      {"trusting only B", launcher(TrustedKeys({keyB.PublicKey()})), "it trusts none of the keys this launcher trusts"},
      {"without resources", "a bare image", "it trusts no signing key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    // The first case replaces the launcher and so requests termination; left set, that request
    // would make the refused cases after it look like replacements.
    platform::ClearTerminationRequest();
    for (const auto& entry : fs::directory_iterator(folder.Path()))
      if (entry.path().filename() != "launcher") fs::remove_all(entry.path());
    server.Publish(kGame, {.path = "launcher", .content = c.content});
    server.Http().Serve("/files.xml.sig", Sign(keyA, server.ListXml(), 7));
    const std::size_t starts_before = starts.Requests().size();
    Run(TrustedKeys({keyA.PublicKey()}));

    const bool replaced = c.refusal.empty();
    // Replacement shows in update.sh, one recorded process start and the termination request. The
    // launcher file itself keeps its old content during the run in either outcome.
    EXPECT_EQ(fs::exists(folder / "update.sh"), replaced);
    EXPECT_EQ(starts.Requests().size() - starts_before, replaced ? 1u : 0u);
    EXPECT_EQ(platform::TerminationRequested(), replaced);
    const auto running = testing_support::ReadBytes(folder / "launcher");
    EXPECT_EQ(std::string(running.begin(), running.end()), "the running launcher");
    if (replaced) {
      EXPECT_TRUE(boxes.Boxes().empty());
      continue;
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, kListRefusedCaption);
    EXPECT_NE(boxes.Boxes()[0].text.find("the new launcher \"launcher\" would lower this installation's protection: " +
                                         c.refusal),
              std::string::npos)
        << boxes.Boxes()[0].text;
    EXPECT_EQ(window.status.Tag(), 3);
    // The refusal covers the whole release: no new launcher is left behind, and the game files of
    // the same list are not installed either.
    EXPECT_FALSE(fs::exists(folder / "launcher.new"));
    EXPECT_FALSE(fs::exists(folder / "game.exe"));
  }
}

}  // namespace
