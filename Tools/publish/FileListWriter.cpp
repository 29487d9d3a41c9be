/*
 * Builds the file list as one string and defines the form of object addresses. WriteFileList
 * escapes paths and object addresses but inserts digests as they are, so callers must supply plain
 * hexadecimal digits there. ObjectAddress and IsObjectAddress must change together, since one
 * tests what the other builds.
 */
#include "Tools/publish/FileListWriter.h"

#include "Tools/publish/Timestamps.h"

namespace publish {

namespace {

// A single pass means the ampersands it adds are not escaped again, as repeated replacements could
// do.
std::string Escaped(const std::string& value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string ObjectAddress(const std::string& copy_sha256) { return std::string(kObjectFolder) + "/" + copy_sha256 + ".bz2"; }

bool IsObjectAddress(const std::string& address) {
  const std::string prefix = std::string(kObjectFolder) + "/";
  constexpr std::size_t kDigits = 64;
  // The prefix has 8 characters, so a valid address has 8 + 64 + 4 = 76. Testing the length first
  // keeps the later positions in range.
  if (address.size() != prefix.size() + kDigits + 4 || address.compare(0, prefix.size(), prefix) != 0 ||
      address.compare(prefix.size() + kDigits, 4, ".bz2") != 0)
    return false;
  const std::string digits = address.substr(prefix.size(), kDigits);
  // Upper-case digits are refused, so one digest has one address.
  return digits.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string WriteFileList(const std::optional<LauncherEntry>& launcher, const std::vector<ListEntry>& entries) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n";
  if (launcher) {
    text += "  <self path=\"" + Escaped(launcher->listed) + "\" size=\"" + std::to_string(launcher->size) +
            "\" hash=\"" + launcher->md5 + "\" length=\"" + std::to_string(launcher->length) + "\"";
    if (!launcher->sha256.empty()) text += " sha256=\"" + launcher->sha256 + "\"";
    if (!launcher->object.empty()) text += " object=\"" + Escaped(launcher->object) + "\"";
    text += " />\n";
  }
  for (const ListEntry& entry : entries) {
    text += entry.kind == EntryKind::Critical ? "  <critical" : "  <normal";
    text += " path=\"" + Escaped(entry.listed) + "\" size=\"" + std::to_string(entry.size) + "\" hash=\"" +
            entry.md5 + "\" timestamp=\"" + TimestampDigits(entry.timestamp) + "\"";
    // Written only when set; a launcher entry has neither this attribute nor a timestamp.
    if (entry.once) text += " once=\"once\"";
    text += " length=\"" + std::to_string(entry.length) + "\"";
    if (!entry.sha256.empty()) text += " sha256=\"" + entry.sha256 + "\"";
    if (!entry.object.empty()) text += " object=\"" + Escaped(entry.object) + "\"";
    text += " />\n";
  }
  text += "</files>\n";
  return text;
}

}  // namespace publish
