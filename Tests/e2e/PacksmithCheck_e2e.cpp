// packsmith check against the reference server: one line for each thing to fix
// in a launcher before it ships, and a pass once everything is in order.
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/Resources.h"
#include "Tests/e2e/RunProgram.h"
#include "Tests/support/ReferenceServer.h"
#include "Tests/support/TempFolder.h"
#include "Units/PngPackFormat.h"

namespace {

namespace fs = std::filesystem;
using e2e::RunProgram;

TEST(PacksmithCheckE2e, NamesEachThingToFixThenPasses) {
  testing_support::TempFolder folder;
  const fs::path game = folder.Path() / "game", served = folder.Path() / "served";
  fs::create_directories(game / "data");
  testing_support::WriteBytes((game / "data/level.pak").string(), "level");
  ASSERT_EQ(RunProgram({PUBLISH_PATH, game.string(), served.string()}).status, 0);
  testing_support::ReferenceServer server(served);
  const std::string launcher = folder / "launcher";
  fs::copy_file(LAUNCHER_PATH, launcher);

  // As built: the build's settings, whose server is not running here.
  auto result = RunProgram({PACKSMITH_PATH, "check", launcher});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  for (const std::string& line : std::vector<std::string>{
           "packsmith: settings: news is still the build's default; set it with packsmith settings --news\n",
        "packsmith: settings: server is still the build's default; set it with packsmith settings --server\n",
        "packsmith: settings: game-exe is still the build's default; set it with packsmith settings --game-exe\n",
        "packsmith: server: ",  // nothing of ours listens at the build's default address
        "packsmith: check: " + launcher + " is not ready to ship (4 things to fix)\n"}) {
    EXPECT_NE(result.err.find(line), std::string::npos) << line << "\n" << result.err;
  }

  // Branded, but the game is not published, one image is gone and another has
  // the wrong size.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "settings", launcher, "--news", "https://studio.example/news", "--server",
                        server.BaseUrl(), "--game-exe", "bin/nordlicht"})
                .status,
            0);
  const fs::path images = folder.Path() / "images";
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "export", launcher, images.string()}).status, 0);
  {
    auto bundle = platform::ReadBundleFromFile(launcher);
    std::vector<PackImage> pack;
    for (const auto& item : fs::directory_iterator(images)) {
      const std::int32_t id = std::stoi(item.path().stem().string());
      if (id == 153) continue;
      const auto bytes = testing_support::ReadBytes(item.path().string());
      pack.push_back(PackImage{id, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    const fs::path small = folder.Path() / "small.png";
    e2e::WriteTestPng(small.string(), 18, 17, 5);
    for (PackImage& image : pack) {
      if (image.id == 51) {
        const auto bytes = testing_support::ReadBytes(small.string());
        image.png.assign(bytes.begin(), bytes.end());
      }
    }
    bundle.Set(platform::ResourceType::RCData, kImagePackResourceId, BuildImagePack(pack));
    platform::ReplaceBundleInFile(launcher, bundle);
  }
  result = RunProgram({PACKSMITH_PATH, "check", launcher});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "packsmith: image 153: missing; it is a Start button picture for language 100 (packsmith pack --merge "
            "adds it)\n"
            "packsmith: image 51: image 51 is a Full check picture for language 0; it is 18 x 17, 8-bit RGBA but "
            "must be 19 x 17\n"
            "packsmith: server: " + server.BaseUrl() + "files.xml does not list the game executable bin/nordlicht "
            "(publish the game folder that holds it, or correct --game-exe)\n"
            "packsmith: check: " + launcher + " is not ready to ship (3 things to fix)\n");

  // Everything in order.
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "pack", launcher, images.string()}).status, 0);
  ASSERT_EQ(RunProgram({PACKSMITH_PATH, "settings", launcher, "--game-exe", "data/level.pak"}).status, 0);
  result = RunProgram({PACKSMITH_PATH, "check", launcher});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, launcher + ": ready to ship (settings, images, server " + server.BaseUrl() +
                            " and its files.xml checked)\n");
}

}  // namespace
