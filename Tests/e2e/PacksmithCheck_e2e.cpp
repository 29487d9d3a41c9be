// packsmith check against the reference server: one line for each thing to fix
// in a launcher before it ships, and a pass once everything is in order.
#include <gtest/gtest.h>

#include <filesystem>

#include "Framework/Graphics/PngImage.h"
#include "Framework/IconPicture.h"
#include "Framework/Resources.h"
#include "Tests/e2e/RunProgram.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/TempFolder.h"
#include "Skin/PngPackFormat.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;

// `err` without packsmith check's notes (what still carries the build's pictures).
std::string WithoutNotes(const std::string& err) {
  // Built up line by line, so the lines that remain keep their order and their newlines and can be
  // compared as one string.
  std::string kept;
  // `end` is the newline that closes the current line and `start` moves to just past it. With
  // "ab\ncd\n" the lines are 0 to 2 and 3 to 5. Text after the last newline would be dropped, so
  // the input has to end with one.
  for (std::size_t start = 0, end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = err.substr(start, end + 1 - start);
    // Searching backwards from position 0 can match only at the very start, so a line that merely
    // quotes the note prefix further on is kept.
    if (line.rfind("packsmith: note: ", 0) != 0) kept += line;
  }
  return kept;
}

// A one-file game published into `folder`/served; returns the served folder.
fs::path PublishOneLevel(const fs::path& folder) {
  // The source folder and its published form sit side by side, so publish never lists its own
  // output.
  const fs::path game = folder / "game", served = folder / "served";
  fs::create_directories(game / "data");
  testing_support::WriteBytes((game / "data/level.pak").string(), "level");
  // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value. A
  // failed publish is therefore only recorded, and the folder is returned all the same; callers
  // check HasFailure() before they use it.
  EXPECT_EQ(RunProgram({PUBLISH_PATH, game.string(), served.string()}).status, 0);
  return served;
}

// A studio's icon, written beside the test's launchers.
std::string StudioIcon(const fs::path& folder) {
  const std::string path = (folder / "studio-icon.png").string();
  // The picture has to differ from the build's emblem, or check would go on reporting the icon.
  e2e::WriteTestPng(path, 64, 64, 180);
  return path;
}

// One launcher file goes through three states: as built, partly branded with damaged images, and
// complete. The steps build on each other and can't be reordered, since each check reads what the
// commands before it left in the file.
TEST(PacksmithCheckE2e, NamesEachThingToFixThenPasses) {
  testing_support::TempFolder folder;
  const fs::path served = PublishOneLevel(folder.Path());
  // PublishOneLevel can only record a failure, so the test stops here instead of checking against
  // a folder that was not published.
  ASSERT_FALSE(testing::Test::HasFailure());
  testing_support::ReferenceServer server(served);
  const std::string launcher = folder / "launcher";
  fs::copy_file(LAUNCHER_PATH, launcher);

  // As built: the build's settings, whose server is not running here.
  auto result = RunProgram({PACKSMITH_PATH, "check", launcher});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  // Each text is looked for anywhere in standard error, so the order is not tested here. The total
  // in the last one closes the set: three settings, four branding names, one line for all the
  // links, the icon and the server make 10. A new complaint in check changes that number.
  for (const std::string& line : std::vector<std::string>{
           "packsmith: settings: news is still the build's default; set it with packsmith settings --news\n",
        "packsmith: settings: server is still the build's default; set it with packsmith settings --server\n",
        "packsmith: settings: game-exe is still the build's default; set it with packsmith settings --game-exe\n",
        "packsmith: branding: product is still the build's \"Tarnholt\"; set it with packsmith branding --product\n",
        "packsmith: branding: caption is still the build's \"Tarnholt\"; set it with packsmith branding --caption "
        "(or --product)\n",
        "packsmith: branding: message-title is still the build's \"Tarnholt\"; set it with packsmith branding "
        "--message-title (or --product)\n",
        "packsmith: branding: shortcut-comment is still the build's \"Play Tarnholt\"; set it with packsmith "
        "branding --shortcut-comment (or --product)\n",
        "packsmith: links: website-en, website-pt, website-es, pass-recovery-en, pass-recovery-pt, "
        "pass-recovery-es, discord, account still open the build's tarnholt.example; set them with packsmith links "
        "(an empty address opens nothing)\n",
        "packsmith: icon: still the build's emblem; set the studio's with packsmith icon\n",
        "packsmith: server: ",  // nothing of ours listens at the build's default address
        "packsmith: check: " + launcher + " is not ready to ship (10 things to fix)\n"}) {
    EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
  }

  // Under the studio's name and links: what the build's names and links stood for
  // is in order.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "branding", launcher, "--product", "Nordlicht"}).status, 0);
  // The form `--discord=` carries an empty value inside one argument. One --website and one
  // --pass-recovery cover the English, Portuguese and Spanish links: the exact comparison further
  // down leaves no room for a links line.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "links", launcher, "--website", "https://nordlicht.example/",
                        "--pass-recovery", "https://nordlicht.example/help", "--discord=", "--account=",
                        "--youtube="})
                .status,
            0);

  // Branded, but the game is not published, one image is gone and another has
  // the wrong size.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "settings", launcher, "--news", "https://studio.example/news", "--server",
                        server.BaseUrl(), "--game-exe", "bin/nordlicht"})
                .status,
            0);
  const fs::path images = folder.Path() / "images";
  // Export writes one PNG per image, named by its id. The folder is left unchanged below, because
  // the last part of the test packs it again to undo the damage done to the launcher.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "export", launcher, images.string()}).status, 0);
  {
    // The damaged pack is built in memory and written straight into the launcher, without going
    // through the packsmith pack command.
    auto bundle = platform::ReadBundleFromFile(launcher);
    std::vector<PackImage> pack;
    for (const auto& item : fs::directory_iterator(images)) {
      // The file name without its extension is the image id, and ids may be negative: "-1.png"
      // gives -1. A name that isn't a number would throw and end the test.
      const std::int32_t id = std::stoi(item.path().stem().string());
      // Leaving out 153 takes the window's images from 21 to 20, the total in the note expected
      // below.
      if (id == 153) continue;
      const auto bytes = testing_support::ReadBytes(item.path().string());
      pack.push_back(PackImage{id, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    const fs::path small = folder.Path() / "small.png";
    // One pixel narrower than the 19 x 17 that image 51 must have, so the width alone is wrong.
    e2e::WriteTestPng(small.string(), 18, 17, 5);
    for (PackImage& image : pack) {
      if (image.id == 51) {
        const auto bytes = testing_support::ReadBytes(small.string());
        // The bytes are replaced under the same id, so image 51 is present but wrong, unlike 153.
        // It also stops counting as default art, which leaves 19 of the 20.
        image.png.assign(bytes.begin(), bytes.end());
      }
    }
    // This changes the bundle in memory; the launcher on disk stays as it was until
    // ReplaceBundleInFile writes the bundle back.
    bundle.Set(platform::ResourceType::RCData, kImagePackResourceId, BuildImagePack(pack));
    platform::ReplaceBundleInFile(launcher, bundle);
  }
  result = RunProgram({PACKSMITH_PATH, "check", launcher});
  EXPECT_EQ(result.status, 1);
  // The whole output is compared, so order matters here and a leftover settings, branding or links
  // line would fail the test. The four things to fix are image 153, image 51, the icon and the
  // game executable; the note about the art is not counted.
  EXPECT_EQ(result.err,
            "packsmith: note: art: 19 of the window's 20 images are the build's default skin (packsmith export, "
            "change them, packsmith pack)\n"
            "packsmith: image 153: missing; it is a Start button picture for language 100 (packsmith pack --merge "
            "adds it)\n"
            "packsmith: image 51: image 51 is a Full check picture for language 0; it is 18 x 17, 8-bit RGBA but "
            "must be 19 x 17\n"
            "packsmith: icon: still the build's emblem; set the studio's with packsmith icon\n"
            "packsmith: server: " + server.BaseUrl() + "files.xml does not list the game executable bin/nordlicht "
            "(publish the game folder that holds it, or correct --game-exe)\n"
            "packsmith: check: " + launcher + " is not ready to ship (4 things to fix)\n");

  // Everything in order.
  const fs::path icon = folder.Path() / "icon.png";
  e2e::WriteTestPng(icon.string(), 64, 64, 180);
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "icon", launcher, icon.string()}).status, 0);
  // The exported folder still holds the full set, so packing it brings back 153 and the
  // right-sized 51.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "pack", launcher, images.string()}).status, 0);
  // The published game consists of this one file, so it is the path that files.xml can be expected
  // to list as the game executable.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "settings", launcher, "--game-exe", "data/level.pak"}).status, 0);
  result = RunProgram({PACKSMITH_PATH, "check", launcher});
  // Standard error is shown on failure but not required to be empty: the art is the build's again,
  // which check mentions in a note without failing.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, launcher + ": ready to ship (settings, images, server " + server.BaseUrl() +
                            " and its files.xml checked)\n");
}

// check judges the server as the launcher's own update would: a launcher that
// trusts a key needs files.xml.sig, by that key, matching the list; the list's
// launcher entry must be this very launcher. Each case starts from a fresh
// launcher, ready to ship but for what the case changes.
TEST(PacksmithCheckE2e, RefusesWhatThePlayersUpdateWouldRefuse) {
  testing_support::TempFolder folder;
  const fs::path game = folder.Path() / "game", served = folder.Path() / "served", keys = folder.Path() / "keys";
  fs::create_directories(game / "data");
  fs::create_directories(served);
  fs::create_directories(keys);
  testing_support::WriteBytes((game / "data/level.pak").string(), "level");
  // Keygen also leaves the public half beside each key, as "a.key.pub", which make_launcher hands
  // to packsmith keys. The second pair plays the signer that the launcher doesn't trust.
  for (const char* key : {"a.key", "b.key"}) {
    ASSERT_EQ(RunProgram({PUBLISH_PATH, "keygen", (keys / key).string()}).status, 0);
  }
  // The server starts on a folder that is still empty, and `publish` refills that folder for each
  // case. One server serves the whole test, so the address written into `ready` stays valid
  // throughout.
  testing_support::ReferenceServer server(served);
  const std::string launcher = folder / "launcher", other = folder / "other-launcher";
  // One launcher ready to ship but for its server's content; each case starts from
  // a copy of it.
  const std::string ready = folder / "ready";
  fs::copy_file(LAUNCHER_PATH, ready);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"settings", ready, "--news", "https://studio.example/news", "--server", server.BaseUrl(), "--game-exe",
            "data/level.pak"},
           {"branding", ready, "--product", "Nordlicht"},
           {"links", ready, "--website", "https://nordlicht.example/", "--pass-recovery",
            "https://nordlicht.example/help", "--discord=", "--account="},
           {"icon", ready, StudioIcon(folder.Path())}}) {
    std::vector<std::string> argv = {PACKSMITH_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(argv).status, 0);
  }
  // Removing the old file first is necessary, since copy_file throws when its target exists. An
  // empty `trusted_key` leaves the copy without a key. The ASSERT inside returns from the lambda
  // only; the test itself goes on with the failure recorded.
  const auto make_launcher = [&](const std::string& path, const std::string& trusted_key) {
    fs::remove(path);
    fs::copy_file(ready, path);
    if (!trusted_key.empty()) {
      ASSERT_EQ(RunProgram({PACKSMITH_PATH, "keys", path, (keys / (trusted_key + ".pub")).string()}).status, 0);
    }
  };
  const auto publish = [&](const std::vector<std::string>& extra) {
    // The contents are emptied but the folder stays, because the server is serving it. Without
    // this, a files.xml.sig from a signed case would still be there for a later unsigned one.
    for (const auto& item : fs::directory_iterator(served)) fs::remove_all(item.path());
    std::vector<std::string> argv = {PUBLISH_PATH, game.string(), served.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    const auto result = RunProgram(argv);
    ASSERT_EQ(result.status, 0) << result.err;
  };
  const std::string list = server.BaseUrl() + "files.xml";
  const std::string refused = "packsmith: server: every player's update would be refused: ";
  // `problem` is compared with the start of the output, so a text may stop before a part that
  // varies, such as the key's identity after "the list is signed with key ".
  const struct {
    const char* what;
    const char* trusted_key;          // "" : none
    std::vector<std::string> publish;  // extra options; "@self" / "@other": --self with that launcher
    bool tamper;                       // the list changed after it was signed
    std::string problem;               // "" : ready to ship
  } cases[] = {
      {"a key, an unsigned server", "a.key", {}, false,
       refused + "this launcher trusts a key, but " + list + ".sig cannot be fetched: the server answered HTTP 404 "
                 "(publish --sign writes it)\n"},
      {"signed by a key the launcher does not trust", "a.key", {"--sign", (keys / "b.key").string()}, false,
       refused + "the list is signed with key "},
      {"a list changed after signing", "a.key", {"--sign", (keys / "a.key").string()}, true,
       refused + "the signature does not match files.xml (the list or its signature was changed)\n"},
      {"signed, but the launcher checks no signature", "", {"--sign", (keys / "a.key").string()}, false,
       "packsmith: server: " + list + ".sig is served, but this launcher trusts no key and checks no signature "
       "(packsmith keys sets the studio's public key)\n"},
      {"another launcher listed", "", {"--self", "@other"}, false,
       "packsmith: server: " + list + " lists a launcher (other-launcher) that is not " + launcher +
           ": players' launchers would replace themselves with the listed one"},
      {"signed and in order", "a.key", {"--sign", (keys / "a.key").string(), "--release", "7"}, false, ""},
      {"this launcher listed", "", {"--self", "@self"}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_launcher(launcher, c.trusted_key);
    // A copy, because the table is const and the markers have to be replaced by real paths.
    std::vector<std::string> extra = c.publish;
    for (std::string& option : extra) {
      if (option == "@self") option = launcher;
      // Plain options and an already replaced "@self" leave here; what follows runs for "@other"
      // alone.
      if (option != "@other") continue;
      make_launcher(other, "");
      // Both launchers are copies of `ready` and would be identical without this change of
      // caption, so the listed one would not count as another launcher.
      ASSERT_EQ(RunProgram({PACKSMITH_PATH, "branding", other, "--caption", "Another"}).status, 0);
      option = other;
    }
    // Publishing comes after both launchers are finished, because --self has to list the bytes
    // that check will later compare.
    publish(extra);
    if (c.tamper) {
      auto text = testing_support::ReadBytes((served / "files.xml").string());
      // A newline after the closing tag keeps the XML valid, so the mismatch with the signature is
      // the one thing wrong. It has to be added after publish, which signs the list as it writes
      // it.
      text.push_back('\n');
      testing_support::WriteBytes((served / "files.xml").string(), std::string(text.begin(), text.end()));
    }
    const auto result = RunProgram({PACKSMITH_PATH, "check", launcher});
    // `ready` keeps the build's art, so check prints its note about it in these cases too. With
    // the notes removed, a launcher in order leaves nothing.
    const std::string err = WithoutNotes(result.err);
    if (c.problem.empty()) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(err.rfind(c.problem, 0), 0u) << result.err;
      // The count shows that the expected problem is the sole one, which the comparison of the
      // start alone could not.
      EXPECT_NE(err.find("is not ready to ship (1 thing to fix)\n"), std::string::npos) << result.err;
    }
  }
  // The signed release's number is part of the verdict.
  make_launcher(launcher, "a.key");
  // The last case in the table left an unsigned list behind, so the signed release is published
  // again before its number can be looked for.
  publish({"--sign", (keys / "a.key").string(), "--release", "7"});
  const auto result = RunProgram({PACKSMITH_PATH, "check", launcher});
  EXPECT_EQ(result.out, launcher + ": ready to ship (settings, images, server " + server.BaseUrl() +
                            " and its files.xml signed as release 7 checked)\n");
}

// What still carries the build's default, each on a launcher otherwise ready to
// ship: the names, the links and the icon are things to fix; the default skin's
// art names no game, so it is a note.
TEST(PacksmithCheckE2e, NamesWhatStillCarriesTheBuildsDefault) {
  testing_support::TempFolder folder;
  const fs::path served = PublishOneLevel(folder.Path());
  ASSERT_FALSE(testing::Test::HasFailure());
  testing_support::ReferenceServer server(served);
  const std::string ready = folder / "ready", launcher = folder / "launcher";
  fs::copy_file(LAUNCHER_PATH, ready);
  // The build's art and icon, as files a studio could give back to packsmith.
  const fs::path build_art = folder.Path() / "build-art", studio_art = folder.Path() / "studio-art",
                 build_background = folder.Path() / "build-background";
  // Exported before `ready` is changed, so this folder holds the build's own pictures. The
  // studio's versions and the background used by the last case are both made from it.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "export", ready, build_art.string()}).status, 0);
  fs::create_directories(studio_art);
  fs::create_directories(build_background);
  for (const auto& item : fs::directory_iterator(build_art)) {
    // The studio's: one colour byte of the top-left pixel changed.
    const auto bytes = testing_support::ReadBytes(item.path().string());
    platform::TPngImage image;
    image.LoadFromBytes(bytes);
    // Flipping the lowest bit changes the value by one, 200 to 201 for example. The picture no
    // longer equals the build's, while its size and pixel format still meet check's rules.
    image.Row(0)[0] ^= 1;
    const auto png = image.SaveToBytes();
    testing_support::WriteBytes((studio_art / item.path().filename()).string(), std::string(png.begin(), png.end()));
  }
  // This folder holds the background alone, so merging it puts one default picture back among the
  // studio's.
  fs::copy_file(build_art / "-1.png", build_background / "-1.png");
  const std::string build_icon = (folder.Path() / "build-icon.png").string();
  {
    const platform::ResourceBundle bundle = platform::ReadBundleFromFile(ready);
    // The emblem has to be read before the icon command below replaces it in `ready`.
    const auto icon = bundle.Find(platform::ResourceType::Picture, platform::kIconPictureName);
    ASSERT_TRUE(icon.has_value());
    testing_support::WriteBytes(build_icon, std::string(icon->begin(), icon->end()));
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"settings", ready, "--news", "https://studio.example/news", "--server", server.BaseUrl(), "--game-exe",
            "data/level.pak"},
           {"branding", ready, "--product", "Nordlicht"},
           {"links", ready, "--website", "https://nordlicht.example/", "--pass-recovery",
            "https://nordlicht.example/help", "--discord=", "--account="},
           {"icon", ready, StudioIcon(folder.Path())},
           {"pack", ready, studio_art.string()}}) {
    std::vector<std::string> argv = {PACKSMITH_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(argv).status, 0) << args[0];
  }
  auto result = RunProgram({PACKSMITH_PATH, "check", ready});
  ASSERT_EQ(result.status, 0) << result.err;
  // The starting point has to be silent, with not even a note, so that what a case reports comes
  // from that case's own change. The notes are deliberately not filtered out here.
  EXPECT_EQ(result.err, "");

  enum class Verdict { ThingToFix, Note };
  // The product case also sets the caption, message title and shortcut comment, because --product
  // alone sets those as well and would bring four complaints instead of one.
  const struct {
    const char* what;
    // The first element is the command and the launcher's path is put in after it: {"icon",
    // build_icon} runs as packsmith icon, launcher, build_icon.
    std::vector<std::string> change;  // packsmith's arguments after the launcher
    Verdict verdict;
    std::string line;
  } cases[] = {
      {"the build's caption", {"branding", "--caption", "Tarnholt"}, Verdict::ThingToFix,
       "packsmith: branding: caption is still the build's \"Tarnholt\"; set it with packsmith branding --caption "
       "(or --product)\n"},
      {"the build's product name",
       {"branding", "--product", "Tarnholt", "--caption", "Nordlicht", "--message-title", "Nordlicht",
        "--shortcut-comment", "Play Nordlicht"},
       Verdict::ThingToFix,
       "packsmith: branding: product is still the build's \"Tarnholt\"; set it with packsmith branding --product\n"},
      {"a link to the build's site", {"links", "--discord", "https://chat.tarnholt.example/invite/community"},
       Verdict::ThingToFix,
       "packsmith: links: discord still open the build's tarnholt.example; set them with packsmith links (an empty "
       "address opens nothing)\n"},
      {"the build's icon", {"icon", build_icon}, Verdict::ThingToFix,
       "packsmith: icon: still the build's emblem; set the studio's with packsmith icon\n"},
      {"the build's background", {"pack", build_background.string(), "--merge"}, Verdict::Note,
       "packsmith: note: art: 1 of the window's 21 images is the build's default skin (-1; packsmith export, change "
       "it, packsmith pack)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from `ready`, so changes don't add up from one case to the next.
    fs::remove(launcher);
    fs::copy_file(ready, launcher);
    std::vector<std::string> argv = {PACKSMITH_PATH, c.change[0], launcher};
    argv.insert(argv.end(), c.change.begin() + 1, c.change.end());
    ASSERT_EQ(RunProgram(argv).status, 0);
    result = RunProgram({PACKSMITH_PATH, "check", launcher});
    if (c.verdict == Verdict::ThingToFix) {
      EXPECT_EQ(result.status, 1);
      // Compared in full: the case's line and the closing count, with nothing else before, between
      // or after them.
      EXPECT_EQ(result.err, c.line + "packsmith: check: " + launcher + " is not ready to ship (1 thing to fix)\n");
    } else {
      EXPECT_EQ(result.status, 0);
      // A note stands alone, without the closing "not ready to ship" line, and leaves the exit
      // status at 0.
      EXPECT_EQ(result.err, c.line);
    }
  }
}

}  // namespace
