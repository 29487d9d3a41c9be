// packsmith icon LAUNCHER ICON.png: the studio's icon, for the launcher's windows
// (taskbar, window list, title bars) and its shortcuts.
#include <iostream>

#include "Framework/Exception.h"
#include "Framework/IconPicture.h"
#include "Platform/Digest.h"
#include "Platform/Files.h"
#include "Core/ListSignatureFormat.h"
#include "Resources/DefaultArt.h"
#include "Tools/common/IconFile.h"
#include "Tools/common/PngCheck.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/packsmith/Commands.h"
#include "Tools/packsmith/ExecutableResources.h"
#include "Tools/packsmith/Help.h"
#include "Tools/packsmith/LauncherFile.h"

namespace packsmith {
namespace {

// The smallest icon side taken: the smallest size a system shows (a title bar's).
constexpr std::uint32_t kSmallestIconSide = 16;

// `bytes` decoded as the launcher will, refused unless square and of a size every
// system keeps as an icon. Throws platform::Exception, one line naming `label`.
platform::TPngImage CheckIcon(std::span<const std::uint8_t> bytes, const std::string& label) {
  platform::TPngImage image = DecodePng(bytes, label);
  const std::uint32_t width = image.Width(), height = image.Height();
  if (width != height || width < kSmallestIconSide || width > rescomp::kLargestIconSide) {
    throw platform::Exception(label + ": the icon is " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels; an icon is square, " + std::to_string(kSmallestIconSide) + " to " +
                              std::to_string(rescomp::kLargestIconSide) + " pixels a side");
  }
  return image;
}

}  // namespace

void RunIconCommand(const std::vector<std::string>& args) {
  const Arguments arguments = ParseArguments("icon", args, {"LAUNCHER", "ICON"}, {{"force", OptionSpec::Kind::Flag}},
                                             FindCommandHelp("icon")->synopsis);
  const std::string& launcher = arguments.files[0];
  const std::string& icon_path = arguments.files[1];
  const auto icon = platform::ReadFileBytes(icon_path);
  if (!icon) throw platform::Exception(icon_path + ": cannot read the file");
  const platform::TPngImage image = CheckIcon(*icon, icon_path);
  platform::ResourceBundle bundle = ReadLauncherBundle(launcher);
  bundle.Set(platform::ResourceType::Picture, platform::kIconPictureName, *icon);
  WriteLauncher(launcher, bundle,
                arguments.Has("force") ? platform::ReadOnlyTarget::Replace : platform::ReadOnlyTarget::Refuse, "icon",
                ExecutableIconEdit(image, launcher));
}

void PrintIcon(const platform::ResourceBundle& bundle) {
  const auto icon = bundle.Find(platform::ResourceType::Picture, platform::kIconPictureName);
  if (!icon) {
    std::cout << "icon: none\n";
    return;
  }
  try {
    const platform::TPngImage image = DecodePng(*icon, "the icon");
    const auto digest = platform::DigestOf(platform::DigestAlgorithm::Sha256, *icon);
    const bool build = digest && HexDigits(*digest) == kDefaultIconDigest;
    std::cout << "icon: " << DescribePng(image) << (build ? " (the build's)" : "") << "\n";
  } catch (const platform::Exception& error) {
    std::cout << "icon: damaged: " << error.what() << "\n";
  }
}

}  // namespace packsmith
