/*
 * Turns option texts, from a defaults file or a caller's map, into checked settings fields and
 * back. Every route to a SettingsFields ends in SettingsFromOptions, so merged settings pass the
 * same checks as fresh ones. MergeSettings gets there by turning the current fields back into
 * options and laying the given ones over them.
 */
#include "Tools/common/SettingsOptions.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "Framework/Exception.h"
#include "Platform/Text.h"

namespace packsmith {
namespace {

// Returns a reference into `options`, so the map must outlive its use. An option that is present
// but empty passes; callers that need text check for it themselves.
const std::string& Required(const std::map<std::string, std::string>& options, const std::string& name) {
  const auto it = options.find(name);
  if (it == options.end()) throw platform::Exception("Missing option --" + name);
  const std::string& value = it->second;
  // Invalid bytes do not survive the trip to UTF-16 and back, so a difference reveals them.
  if (platform::Utf16ToUtf8(platform::Utf8ToUtf16(value)) != value) {
    throw platform::Exception("--" + name + " is not valid UTF-8 text");
  }
  // Counted in UTF-16 units, not bytes: "é" is two bytes of UTF-8 but one unit.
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

// "bin\game.exe" or "game/tarnholt": relative to the launcher's folder, inside it.
void CheckGameExe(const std::string& path) {
  if (path.empty()) throw platform::Exception("--game-exe must not be empty");
  // A drive letter alone is enough, so "C:game.exe" is refused too. The cast is needed because
  // isalpha is undefined for negative char values.
  const bool drive = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
  if (path.front() == '/' || path.front() == '\\' || drive) {
    throw platform::Exception("--game-exe must be relative to the launcher's folder, not an absolute path: \"" + path +
                              "\"");
  }
  std::size_t start = 0;
  // Compares whole parts between separators of either kind: "a/../b" is refused for its middle
  // part, while a name such as "..b" passes. At the last part `end` is npos, and substr takes the
  // rest.
  for (;;) {
    const std::size_t end = path.find_first_of("/\\", start);
    if (path.substr(start, end - start) == "..") {
      throw platform::Exception("--game-exe must stay inside the launcher's folder (no \"..\" part): \"" + path + "\"");
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The shortcut's file name on the desktop; empty means no shortcut.
void CheckShortcut(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    throw platform::Exception("--shortcut is a file name and must not contain \"/\": \"" + name + "\"");
  }
  // A byte from 0x80 to 0x9F is a control character only after 0xC2. Elsewhere it belongs to an
  // ordinary character, such as "À" (0xC3 0x80), so the pair is tested.
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // C0 controls and DEL, and the C1 controls U+0080 to U+009F (0xC2 0x80..0x9F).
    const bool c1 = byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F || c1) {
      throw platform::Exception("--shortcut must not contain control characters (such as a line break or tab)");
    }
  }
}

}  // namespace

std::map<std::string, std::string> ParseSettingsFile(const std::string& text) {
  std::map<std::string, std::string> options;
  std::istringstream lines(text);
  std::string line;
  // Skipped lines are counted too, so the number in a message matches the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    // Splits at the first "=", so "news=a=b" gives the value "a=b". Blanks around the name or
    // value are kept.
    const auto equals = line.find('=');
    if (equals == std::string::npos) throw platform::Exception("Settings line " + std::to_string(number) + " has no \"=\"");
    const std::string name = line.substr(0, equals);
    // emplace leaves an existing entry alone and reports false, which is how a repeated name is
    // noticed.
    if (!options.emplace(name, line.substr(equals + 1)).second) {
      throw platform::Exception("Settings line " + std::to_string(number) + " repeats \"" + name + "\"");
    }
  }
  return options;
}

SettingsFields SettingsFromOptions(const std::map<std::string, std::string>& options) {
  // Unknown names are looked for first, so a misspelled option is reported as such and not as a
  // missing one.
  for (const auto& [name, value] : options) {
    if (std::find(std::begin(kSettingsOptionNames), std::end(kSettingsOptionNames), name) == std::end(kSettingsOptionNames)) {
      throw platform::Exception("Unknown setting \"" + name + "\"");
    }
  }
  SettingsFields fields;
  fields.newsUrl = Required(options, "news");
  fields.serverAddress = Required(options, "server");
  if (fields.serverAddress.empty() || fields.serverAddress.back() != '/') {
    throw platform::Exception("--server must end with \"/\": \"" + fields.serverAddress + "\"");
  }
  fields.shortcutName = Required(options, "shortcut");
  CheckShortcut(fields.shortcutName);
  fields.noShortcutText = RequiredFlag(options, "no-shortcut");
  fields.reservedFlagText = RequiredFlag(options, "reserved");
  fields.gameExe = Required(options, "game-exe");
  CheckGameExe(fields.gameExe);
  return fields;
}

// The keys must match kSettingsOptionNames, or SettingsFromOptions would refuse the map that
// MergeSettings builds from this.
std::map<std::string, std::string> OptionsFromSettings(const SettingsFields& fields) {
  return {{"news", fields.newsUrl},           {"server", fields.serverAddress},
          {"shortcut", fields.shortcutName},  {"no-shortcut", fields.noShortcutText},
          {"reserved", fields.reservedFlagText}, {"game-exe", fields.gameExe}};
}

SettingsFields MergeSettings(const std::optional<SettingsFields>& current,
                             const std::map<std::string, std::string>& given) {
  if (!current) {
    std::string missing;
    // Collects every absent name for one message, where Required would stop at the first.
    for (const char* name : kSettingsOptionNames) {
      if (given.count(name) == 0) missing += std::string(missing.empty() ? "" : ", ") + "--" + name;
    }
    if (!missing.empty()) {
      throw platform::Exception("the launcher has no settings yet, so all six options are needed; missing " + missing);
    }
    return SettingsFromOptions(given);
  }
  auto options = OptionsFromSettings(*current);
  // A name that is not a setting is added here as well and then refused below. Values kept from
  // `current` are checked again too, so one that breaks a rule throws even when `given` does not
  // mention it.
  for (const auto& [name, value] : given) options[name] = value;
  return SettingsFromOptions(options);
}

}  // namespace packsmith
