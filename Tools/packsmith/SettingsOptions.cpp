/*
 * Turns a maker's settings, given as command-line pairs or as lines of a text file, into checked
 * SettingsFields. Both parsers only split text into a name-to-value map and refuse duplicates;
 * SettingsFromOptions then takes such a map and applies the rules for the values. It throws at the
 * first rule broken, so a caller gets either complete fields or an exception.
 */
#include "Tools/packsmith/SettingsOptions.h"

#include <algorithm>
#include <sstream>

#include "Platform/Exception.h"
#include "Platform/Text.h"

namespace packsmith {
namespace {

// The result refers into `options`, so the map must outlive it. An empty value passes; callers
// that need text test for it themselves.
const std::string& Required(const std::map<std::string, std::string>& options, const std::string& name) {
  const auto it = options.find(name);
  if (it == options.end()) throw platform::Exception("Missing option --" + name);
  const std::string& value = it->second;
  // Text that comes back changed from UTF-16 was not valid UTF-8. The length check below counts
  // units of the same text, so it comes second.
  if (platform::Utf16ToUtf8(platform::Utf8ToUtf16(value)) != value) {
    throw platform::Exception("--" + name + " is not valid UTF-8 text");
  }
  if (platform::Utf16Length(value) > kMaxSettingsFieldUnits) {
    throw platform::Exception("--" + name + " is " + std::to_string(platform::Utf16Length(value)) +
                              " UTF-16 units long; a settings field holds at most " +
                              std::to_string(kMaxSettingsFieldUnits));
  }
  return value;
}

const std::string& RequiredFlag(const std::map<std::string, std::string>& options, const std::string& name) {
  const std::string& value = Required(options, name);
  if (value != "0" && value != "1") throw platform::Exception("--" + name + " must be 0 or 1, not \"" + value + "\"");
  return value;
}

}  // namespace

std::map<std::string, std::string> ParseOptions(const std::vector<std::string>& args,
                                                const std::vector<std::string>& allowed) {
  std::map<std::string, std::string> options;
  // Names sit at even positions and values at odd ones. A value is taken as it stands, even with
  // dashes: {"--news", "--server"} gives news the value "--server".
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) throw platform::Exception("Unexpected argument \"" + arg + "\" (expected an option)");
    const std::string name = arg.substr(2);
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      throw platform::Exception("Unknown option " + arg);
    }
    if (i + 1 >= args.size()) throw platform::Exception("Option " + arg + " needs a value");
    if (!options.emplace(name, args[i + 1]).second) throw platform::Exception("Option " + arg + " is given twice");
  }
  return options;
}

std::map<std::string, std::string> ParseSettingsFile(const std::string& text) {
  std::map<std::string, std::string> options;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    // getline splits at "\n" only, so a file with Windows line ends leaves a "\r" that would
    // become part of the value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) throw platform::Exception("Settings line " + std::to_string(number) + " has no \"=\"");
    // Splits at the first "=": "news=a?b=c" gives "news" and "a?b=c". Spaces around either part
    // are kept.
    const std::string name = line.substr(0, equals);
    if (!options.emplace(name, line.substr(equals + 1)).second) {
      throw platform::Exception("Settings line " + std::to_string(number) + " repeats \"" + name + "\"");
    }
  }
  return options;
}

SettingsFields SettingsFromOptions(const std::map<std::string, std::string>& options) {
  // ParseSettingsFile accepts whatever name a line holds, so a misspelled one is caught here.
  for (const auto& [name, value] : options) {
    if (std::find(std::begin(kSettingsOptionNames), std::end(kSettingsOptionNames), name) == std::end(kSettingsOptionNames)) {
      throw platform::Exception("Unknown setting \"" + name + "\"");
    }
  }
  SettingsFields fields;
  fields.newsUrl = Required(options, "news");
  fields.serverAddress = Required(options, "server");
  // back() on an empty string is undefined, so emptiness is tested first.
  if (fields.serverAddress.empty() || fields.serverAddress.back() != '/') {
    throw platform::Exception("--server must end with \"/\": \"" + fields.serverAddress + "\"");
  }
  fields.shortcutName = Required(options, "shortcut");
  fields.noShortcutText = RequiredFlag(options, "no-shortcut");
  fields.reservedFlagText = RequiredFlag(options, "reserved");
  fields.gameExe = Required(options, "game-exe");
  if (fields.gameExe.empty()) throw platform::Exception("--game-exe must not be empty");
  return fields;
}

}  // namespace packsmith
