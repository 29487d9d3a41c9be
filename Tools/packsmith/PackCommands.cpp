// The commands on a launcher's image pack: pack (a folder into the launcher, whole
// or merged over its current images) and export (the launcher's images into a
// folder, the start of a new skin).
#include <filesystem>
#include <iostream>

#include "Framework/Exception.h"
#include "Platform/SafeWrite.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/packsmith/Commands.h"
#include "Tools/packsmith/Help.h"
#include "Tools/common/ImagePack.h"
#include "Tools/packsmith/LauncherFile.h"
#include "Tools/common/SkinCheck.h"
#include "Skin/WindowImages.h"

namespace packsmith {
namespace {

using Kind = OptionSpec::Kind;

platform::ReadOnlyTarget ReadOnlyChoice(const Arguments& arguments) {
  return arguments.Has("force") ? platform::ReadOnlyTarget::Replace : platform::ReadOnlyTarget::Refuse;
}

// One line per image the window needs and `images` lacks; empty when none.
std::string MissingImageLines(const std::vector<PackImage>& images, const std::string& folder) {
  std::vector<TEntry> entries;
  for (const PackImage& image : images) entries.push_back(TEntry{image.id, 0, 0});
  std::string lines;
  for (const std::int32_t id : MissingWindowImages(entries)) {
    lines += folder + ": lacks " + std::to_string(id) + ".png, " + SkinImageRole(id).value_or("an image") +
             ", which the window needs\n";
  }
  return lines;
}

}  // namespace

void RunPackCommand(const std::vector<std::string>& args) {
  const Arguments arguments =
      ParseArguments("pack", args, {"LAUNCHER", "DIR"},
                     {{"merge", Kind::Flag}, {"no-check", Kind::Flag}, {"force", Kind::Flag}},
                     FindCommandHelp("pack")->synopsis);
  const std::string& launcher = arguments.files[0];
  const std::string& folder_path = arguments.files[1];
  const ImageCheck check = arguments.Has("no-check") ? ImageCheck::DecodeOnly : ImageCheck::Window;
  PackFolder folder = ReadPackFolder(folder_path, check);
  for (const std::string& note : folder.notes) std::cerr << "packsmith: note: " << note << "\n";
  platform::ResourceBundle bundle = ReadLauncherBundle(launcher);

  std::vector<PackImage> images = std::move(folder.images);
  const std::size_t from_folder = images.size();
  if (arguments.Has("merge")) {
    const auto current = LauncherImagePack(bundle);
    if (!current) throw platform::Exception(launcher + ": has no image pack to merge into; pack a whole folder");
    images = MergeOverPack(std::move(images), *current);
  }
  // A pack without an image the window asks for leaves the player a window that
  // cannot start; other layouts (--no-check) decide for themselves.
  if (check == ImageCheck::Window) {
    if (const std::string missing = MissingImageLines(images, folder_path); !missing.empty()) {
      throw platform::Exception(missing +
                                "pack: nothing written; add the images, or give --merge to keep the launcher's "
                                "current ones (packsmith export writes them to a folder)");
    }
  }
  bundle.Set(platform::ResourceType::RCData, kImagePackResourceId, BuildImagePack(images));
  std::string what = "image pack of " + std::to_string(images.size()) + " images";
  if (images.size() != from_folder) what += " (" + std::to_string(from_folder) + " from " + folder_path + ")";
  WriteLauncher(launcher, bundle, ReadOnlyChoice(arguments), what);
}

void RunExportCommand(const std::vector<std::string>& args) {
  const Arguments arguments = ParseArguments("export", args, {"LAUNCHER", "DIR"}, {{"force", Kind::Flag}},
                                             FindCommandHelp("export")->synopsis);
  const std::string& launcher = arguments.files[0];
  const std::string& folder = arguments.files[1];
  const auto pack = LauncherImagePack(ReadLauncherBundle(launcher));
  if (!pack) throw platform::Exception(launcher + ": has no image pack");
  // Every image is cut out before anything is written; the launcher shows the
  // later stored of two entries with one identifier, the first in reader order.
  std::vector<PackImage> images;
  for (const TEntry& entry : pack->entries) {
    const bool seen = std::any_of(images.begin(), images.end(), [&](const PackImage& i) { return i.id == entry.Id; });
    if (!seen) images.push_back(PackImage{entry.Id, PackedPngFile(*pack, entry)});
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw platform::Exception("export: cannot make the folder " + folder + (error ? ": " + error.message() : ""));
  }
  platform::SafeWriteOptions options;
  if (arguments.Has("force")) options.readOnly = platform::ReadOnlyTarget::Replace;
  for (const PackImage& image : images) {
    const std::string path = (std::filesystem::path(folder) / (std::to_string(image.id) + ".png")).string();
    try {
      platform::SafeWriteFile(path, image.png, options);
    } catch (const platform::SafeWriteError& failure) {
      if (failure.Failure() == platform::SafeWriteFailure::ReadOnlyTarget) {
        throw platform::Exception(std::string(failure.what()) + "; give --force to replace it anyway");
      }
      throw;
    }
  }
  std::cout << images.size() << " images written to " << folder << "\n";
}

}  // namespace packsmith
