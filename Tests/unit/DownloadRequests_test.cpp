// What the download stage sends: single-file URLs, batch bodies and the
// compressed name list.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "Framework/MessageBox.h"
#include "Tests/support/TempFolder.h"
#include "Engine/Download/DownloadStage.h"
#include "Engine/SelfUpdate.h"

namespace {

// Both separators come out as '/', while other bytes outside the unreserved set are escaped one by
// one. The two UTF-8 bytes C3 BC become %C3%BC, and a '%' already in a name becomes %25, so
// decoding on the server gives back the exact name. The .bz2 suffix goes on last.
TEST(DownloadRequests, SingleFileUrlsKeepTheirFolderSeparators) {
  const struct {
    const char* path;
    const char* url;
  } cases[] = {
      {"game.pak", "http://h/game.pak.bz2"},
      {"data\\maps\\one.map", "http://h/data/maps/one.map.bz2"},
      {"with space\\Gr\xC3\xBC\xC3\x9F" "e.txt", "http://h/with%20space/Gr%C3%BC%C3%9Fe.txt.bz2"},
      {"a+b&c=d%e", "http://h/a%2Bb%26c%3Dd%25e.bz2"},
      {"mixed/sep\\x", "http://h/mixed/sep/x.bz2"},
  };
  for (const auto& c : cases) EXPECT_EQ(SingleFileUrl("http://h/", c.path), c.url) << c.path;
}

TEST(DownloadRequests, AnEntryWithAnObjectAddressIsFetchedFromItAndOthersFromTheirPath) {
  // An object address is appended to the base as it stands. It brings its own .bz2, so no second
  // suffix may be added.
  File entry(false, false, "data\\maps\\one.map", "00112233445566778899aabbccddeeff", 10, 0);
  EXPECT_EQ(EntryUrl("http://h/game/", entry), "http://h/game/data/maps/one.map.bz2");
  entry.object = "objects/ab12.bz2";
  EXPECT_EQ(EntryUrl("http://h/game/", entry), "http://h/game/objects/ab12.bz2");
  // The launcher's own entry alike.
  File launcher(false, false, "bin\\my launcher", "00112233445566778899aabbccddeeff", 10, 0);
  // Without an object the launcher's separator is escaped as %2F and not turned into '/', unlike
  // the entries above.
  EXPECT_EQ(LauncherEntryUrl("http://h/", launcher), "http://h/bin%2Fmy%20launcher.bz2");
  launcher.object = "objects/cd34.bz2";
  EXPECT_EQ(LauncherEntryUrl("http://h/", launcher), "http://h/objects/cd34.bz2");
}

TEST(DownloadRequests, ABatchBodyCarriesTheCompressedNameList) {
  const std::vector<std::string> names = {"a.dat.bz2", "dir\\b c.dat.bz2", "\xC3\xA4.bz2"};
  const std::string body = BatchRequestBody(names);
  // The prefix is six characters long, which is where the search and the decoding below begin.
  ASSERT_EQ(body.rfind("files=", 0), 0u);
  // Only unreserved characters and escapes travel.
  EXPECT_EQ(body.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%", 6),
            std::string::npos);

  // Undoes the percent escapes by hand. An escape takes three characters: two are skipped here and
  // the third by the loop's own step.
  std::string compressed;
  for (std::size_t i = 6; i < body.size(); ++i) {
    if (body[i] == '%') {
      compressed += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      compressed += body[i];
    }
  }
  // The length goes in as the buffer's capacity and comes back as the number of bytes written.
  char list[256];
  unsigned length = sizeof list;
  ASSERT_EQ(BZ2_bzBuffToBuffDecompress(list, &length, compressed.data(), static_cast<unsigned>(compressed.size()), 0,
                                       0),
            BZ_OK);
  // The names are joined by '*' with none at the end, and a backslash in a name stays a backslash.
  EXPECT_EQ(std::string(list, length), "a.dat.bz2*dir\\b c.dat.bz2*\xC3\xA4.bz2");
}

TEST(DownloadRequests, CompressionCopesWithEmptyAndIncompressibleInput) {
  // The last input needs its explicit length, because it starts with a null byte and would
  // otherwise be an empty string.
  for (const std::string& input : {std::string(), std::string(100'000, 'x'), std::string("\x00\xFF\x10", 3)}) {
    const std::string compressed = Bz2Compress(input);
    // One byte more than the input leaves room even for the empty case, and lets a result that is
    // one byte too long show up in the comparison.
    std::string output(input.size() + 1, '\0');
    unsigned length = static_cast<unsigned>(output.size());
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(output.data(), &length, const_cast<char*>(compressed.data()),
                                         static_cast<unsigned>(compressed.size()), 0, 0),
              BZ_OK);
    EXPECT_EQ(output.substr(0, length), input);
  }
}

TEST(DownloadFolders, EitherSeparatorMakesAFolder) {
  testing_support::TempFolder folder;
  // CreateFolders is given no base folder, so the folders appear under the current one. Declared
  // after the temporary folder, this is undone before that folder goes.
  testing_support::ScopedCurrentFolder current(folder.Path());
  platform::MessageBoxRecorder boxes;
  std::vector<File> list(4);
  list[0].path = "data\\maps/one.map";
  list[1].path = "music/themes\\night/a.ogg";
  list[2].path = "plain.txt";
  // list[3]: the end marker
  ASSERT_TRUE(CreateFolders(list).Done());
  EXPECT_TRUE(boxes.Boxes().empty());
  for (const char* made : {"data", "data/maps", "music", "music/themes", "music/themes/night"}) {
    SCOPED_TRACE(made);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / made));
  }
  // A backslash is an ordinary name character on Linux, so a path used unsplit would leave one
  // folder of this name.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "data\\maps"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "plain.txt"));
}

}  // namespace
