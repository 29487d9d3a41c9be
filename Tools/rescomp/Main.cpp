// rescomp: the build step that gives a freshly linked launcher its default
// resources.
//
//   rescomp build OUT --strings L=FILE ... --font NAME=FILE --pack-dir DIR
//                 --pictures-dir DIR --settings FILE
//       writes the resource bundle to OUT: the string tables (entry i of language L
//       as string L + i), the font file as font resource NAME, the image pack
//       (RCDATA 1) from DIR's <identifier>.png files (checked as packsmith pack
//       checks them), every NAME.png of the
//       pictures folder as picture resource NAME, and the settings (RCDATA 64832)
//       from a name=value file with packsmith's option names.
//   rescomp attach EXE BUNDLE
//       replaces EXE's resource bundle by the one in BUNDLE (keeping EXE's mode).
//   rescomp icon OUT.ico PNG...
//       writes a Windows icon file holding the PNG pictures as they are (each at
//       most 256 x 256), for the Windows executable's own resources.
//   rescomp room OUT
//       writes the room of a Windows executable's resources (zeros), where
//       packsmith later puts the studio's icon and version information.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Framework/Resources.h"
#include "Platform/SafeWrite.h"
#include "Tools/common/ImagePack.h"
#include "Tools/common/PngCheck.h"
#include "Tools/common/SettingsOptions.h"
#include "Tools/common/IconFile.h"
#include "Tools/common/PeResources.h"
#include "Tools/rescomp/StringTable.h"
#include "Skin/PngPackFormat.h"
#include "Core/SettingsFormat.h"

namespace {

// Entries 0 to 20 of each language: the window's message table.
constexpr std::size_t kLanguageEntries = 21;

std::string ReadText(const std::string& path) {
  const auto bytes = platform::ReadFileBytes(path);
  if (!bytes) throw platform::Exception("Cannot read " + path);
  return std::string(bytes->begin(), bytes->end());
}

std::pair<std::string, std::string> SplitAssignment(const std::string& value, const std::string& option) {
  const auto equals = value.find('=');
  if (equals == std::string::npos || equals == 0) throw platform::Exception(option + " expects NAME=FILE, not " + value);
  return {value.substr(0, equals), value.substr(equals + 1)};
}

void AddStrings(platform::ResourceBundle& bundle, const std::string& assignment) {
  const auto [language_text, path] = SplitAssignment(assignment, "--strings");
  const std::int32_t language = std::stoi(language_text);
  std::vector<std::string> texts;
  try {
    texts = rescomp::ParseStringTable(ReadText(path));
  } catch (const platform::Exception& error) {
    throw platform::Exception(path + ": " + error.what());
  }
  if (texts.size() != kLanguageEntries) {
    throw platform::Exception(path + ": has " + std::to_string(texts.size()) + " entries, the window needs " +
                              std::to_string(kLanguageEntries));
  }
  for (std::size_t i = 0; i < texts.size(); ++i) bundle.SetString(language + static_cast<std::int32_t>(i), texts[i]);
}

void AddPictures(platform::ResourceBundle& bundle, const std::string& folder) {
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    const auto path = item.path();
    if (path.extension() != ".png") throw platform::Exception(path.string() + ": pictures must be .png files");
    auto bytes = platform::ReadFileBytes(path.string());
    if (!bytes) throw platform::Exception("Cannot read " + path.string());
    packsmith::CheckPng(*bytes, path.string());
    bundle.Set(platform::ResourceType::Picture, path.stem().string(), std::move(*bytes));
  }
}

void Build(const std::vector<std::string>& args) {
  if (args.empty()) throw platform::Exception("build: missing OUT");
  platform::ResourceBundle bundle;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const std::string& option = args[i];
    if (i + 1 >= args.size()) throw platform::Exception(option + " needs a value");
    const std::string& value = args[i + 1];
    if (option == "--strings") {
      AddStrings(bundle, value);
    } else if (option == "--font") {
      const auto [name, path] = SplitAssignment(value, option);
      auto bytes = platform::ReadFileBytes(path);
      if (!bytes || bytes->empty()) throw platform::Exception("Cannot read the font " + path);
      bundle.Set(platform::ResourceType::Font, name, std::move(*bytes));
    } else if (option == "--pack-dir") {
      bundle.Set(platform::ResourceType::RCData, kImagePackResourceId,
                 BuildImagePack(packsmith::ReadPackFolder(value, packsmith::ImageCheck::Window).images));
    } else if (option == "--pictures-dir") {
      AddPictures(bundle, value);
    } else if (option == "--settings") {
      const auto fields = packsmith::SettingsFromOptions(packsmith::ParseSettingsFile(ReadText(value)));
      bundle.Set(platform::ResourceType::RCData, kSettingsResourceId, EncodeSettingsResource(fields));
    } else {
      throw platform::Exception("Unknown option " + option);
    }
  }
  platform::SafeWriteFile(args[0], bundle.Serialize());
}

void Attach(const std::vector<std::string>& args) {
  if (args.size() != 2) throw platform::Exception("attach: expected EXE BUNDLE");
  platform::ReplaceBundleInFile(args[0], platform::ReadBundleFromFile(args[1]));
}

void Icon(const std::vector<std::string>& args) {
  if (args.size() < 2) throw platform::Exception("icon: expected OUT.ico PNG...");
  std::vector<rescomp::IconImage> images;
  for (std::size_t i = 1; i < args.size(); ++i) {
    auto bytes = platform::ReadFileBytes(args[i]);
    if (!bytes) throw platform::Exception("Cannot read " + args[i]);
    const packsmith::PngSize size = packsmith::CheckPng(*bytes, args[i]);
    images.push_back({size.width, size.height, std::move(*bytes)});
  }
  platform::SafeWriteFile(args[0], rescomp::BuildIconFile(images));
}

void Room(const std::vector<std::string>& args) {
  if (args.size() != 1) throw platform::Exception("room: expected OUT");
  platform::SafeWriteFile(args[0], std::vector<std::uint8_t>(packsmith::kResourceRoomBytes, 0));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (!args.empty() && args[0] == "build") {
      Build({args.begin() + 1, args.end()});
    } else if (!args.empty() && args[0] == "attach") {
      Attach({args.begin() + 1, args.end()});
    } else if (!args.empty() && args[0] == "icon") {
      Icon({args.begin() + 1, args.end()});
    } else if (!args.empty() && args[0] == "room") {
      Room({args.begin() + 1, args.end()});
    } else {
      std::cerr << "usage: rescomp build OUT [options] | rescomp attach EXE BUNDLE | rescomp icon OUT.ico PNG... | rescomp room OUT\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << "rescomp: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
