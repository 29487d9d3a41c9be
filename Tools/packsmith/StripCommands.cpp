// The commands that make and take apart frame strips: strip, unstrip.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <map>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Platform/SafeWrite.h"
#include "Tools/packsmith/Arguments.h"
#include "Tools/packsmith/Commands.h"
#include "Tools/packsmith/FrameStrip.h"
#include "Tools/packsmith/Help.h"
#include "Tools/common/PngCheck.h"
#include "Tools/common/SkinCheck.h"

namespace packsmith {
namespace {

namespace fs = std::filesystem;
using Kind = OptionSpec::Kind;

// Both commands hand the result to WritePng. Without --force the readOnly field keeps the default
// of SafeWriteOptions.
platform::SafeWriteOptions WriteOptions(const Arguments& arguments) {
  platform::SafeWriteOptions options;
  if (arguments.Has("force")) options.readOnly = platform::ReadOnlyTarget::Replace;
  return options;
}

// Only a ReadOnlyTarget failure is reworded, because --force can cure it. The bare throw passes
// other SafeWriteErrors on with their type intact.
void WritePng(const std::string& path, const platform::TPngImage& image, const platform::SafeWriteOptions& options) {
  try {
    platform::SafeWriteFile(path, image.SaveToBytes(), options);
  } catch (const platform::SafeWriteError& error) {
    if (error.Failure() == platform::SafeWriteFailure::ReadOnlyTarget) {
      throw platform::Exception(std::string(error.what()) + "; give --force to replace it anyway");
    }
    throw;
  }
}

// "17.png" -> 17; false for any other name.
bool FrameNumber(const std::string& name, std::uint32_t& number) {
  // The shortest name that passes is "0.png", five characters. Testing the size first also keeps
  // size() - 4 from wrapping round on shorter names.
  if (name.size() < 5 || name.substr(name.size() - 4) != ".png") return false;
  const std::string digits = name.substr(0, name.size() - 4);
  // "0" passes but "07" does not, so two names can never give the same number. ReadFrames counts
  // on that, since its emplace would silently drop the second.
  if (digits.size() > 1 && digits[0] == '0') return false;
  // from_chars stops at the first character that is not a digit, so the end test refuses "1a.png".
  // A number too big for 32 bits, such as 4294967296, sets the error.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && end == digits.data() + digits.size();
}

// The frames 0.png ... N-1.png of `folder`, decoded.
std::vector<platform::TPngImage> ReadFrames(const std::string& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw platform::Exception("strip: " + folder + ": not a folder");
  // Directory order is unspecified; the map sorts by number, which puts 10.png after 9.png, where
  // sorting by name would not.
  std::map<std::uint32_t, fs::path> paths;
  for (const auto& item : fs::directory_iterator(folder)) {
    const std::string name = item.path().filename().string();
    std::uint32_t number = 0;
    // A subfolder or stray file stops the command instead of being skipped.
    if (!item.is_regular_file() || !FrameNumber(name, number)) {
      throw platform::Exception("strip: " + name + ": the frames folder holds only frames named 0.png, 1.png, ...");
    }
    paths.emplace(number, item.path());
  }
  if (paths.empty()) throw platform::Exception("strip: " + folder + ": holds no frames (0.png, 1.png, ...)");
  std::vector<platform::TPngImage> frames;
  for (const auto& [number, path] : paths) {
    // frames.size() is the number expected next. With 0.png, 1.png and 3.png, number is 3 while
    // two frames are held, so the message names 2.png as missing and 3.png as the last.
    if (number != frames.size()) {
      throw platform::Exception("strip: frame " + std::to_string(frames.size()) + ".png is missing (the last is " +
                                std::to_string(paths.rbegin()->first) + ".png)");
    }
    const auto bytes = platform::ReadFileBytes(path.string());
    if (!bytes) throw platform::Exception("strip: " + path.filename().string() + ": cannot be read");
    frames.push_back(DecodePng(*bytes, path.filename().string()));
  }
  return frames;
}

}  // namespace

void RunStripCommand(const std::vector<std::string>& args) {
  const Arguments arguments = ParseArguments("strip", args, {"FRAMES_DIR", "OUT.png"}, {{"force", Kind::Flag}},
                                             FindCommandHelp("strip")->synopsis);
  const auto frames = ReadFrames(arguments.files[0]);
  platform::TPngImage strip;
  // Handlers are tried in order, so a PngError reports its Reason() and other platform exceptions
  // their what(), both under the command's name.
  try {
    strip = BuildFrameStrip(frames);
  } catch (const platform::PngError& error) {
    throw platform::Exception("strip: " + error.Reason());
  } catch (const platform::Exception& error) {
    throw platform::Exception(std::string("strip: ") + error.what());
  }
  WritePng(arguments.files[1], strip, WriteOptions(arguments));
  std::cout << "strip of " << frames.size() << " frames of " << frames[0].Width() << " x " << frames[0].Height()
            << " written to " << arguments.files[1] << " (" << DescribePng(strip) << ")\n";
  // Other sizes are still a success: the strip is already written, and this only adds a note on
  // standard error.
  if (frames.size() != kStartFrames || frames[0].Width() != kStartWidth || frames[0].Height() != kStartHeight) {
    std::cerr << "packsmith: note: the Start button takes " << kStartFrames << " frames of " << kStartWidth << " x "
              << kStartHeight << "\n";
  }
}

void RunUnstripCommand(const std::vector<std::string>& args) {
  const Arguments arguments =
      ParseArguments("unstrip", args, {"STRIP.png", "OUT_DIR"}, {{"frames", Kind::Value}, {"force", Kind::Flag}},
                     FindCommandHelp("unstrip")->synopsis);
  std::uint32_t frame_count = kStartFrames;
  if (arguments.Has("frames")) {
    const std::string& text = arguments.options.at("frames");
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), frame_count);
    // The end test refuses "12x", and zero is refused because the code below reads frames[0].
    if (error != std::errc() || end != text.data() + text.size() || frame_count == 0) {
      throw platform::Exception("unstrip: --frames must be a whole number of at least 1, not \"" + text + "\"");
    }
  }
  const std::string& strip_path = arguments.files[0];
  const auto bytes = platform::ReadFileBytes(strip_path);
  if (!bytes) throw platform::Exception("unstrip: " + strip_path + ": cannot be read");
  const platform::TPngImage strip = DecodePng(*bytes, strip_path);
  std::vector<platform::TPngImage> frames;
  try {
    // Splitting comes before the folder is made, so a strip that cannot be split leaves no new
    // folder behind.
    frames = SplitFrameStrip(strip, frame_count);
  } catch (const platform::Exception& error) {
    throw platform::Exception("unstrip: " + strip_path + ": " + error.what());
  }
  const std::string& folder = arguments.files[1];
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder)) {
    throw platform::Exception("unstrip: cannot make the folder " + folder + (error ? ": " + error.message() : ""));
  }
  const auto options = WriteOptions(arguments);
  // The names are those ReadFrames accepts. Nothing is cleared first: writing three frames over an
  // older set of five leaves 3.png and 4.png in place.
  for (std::size_t k = 0; k < frames.size(); ++k) {
    WritePng((fs::path(folder) / (std::to_string(k) + ".png")).string(), frames[k], options);
  }
  std::cout << frames.size() << " frames of " << frames[0].Width() << " x " << frames[0].Height() << " written to "
            << folder << "\n";
}

}  // namespace packsmith
