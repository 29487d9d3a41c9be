#include "Tools/publish/FileListWriter.h"

#include "Tools/publish/Timestamps.h"

namespace publish {

namespace {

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

std::string WriteFileList(const std::optional<LauncherEntry>& launcher, const std::vector<ListEntry>& entries) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files>\n";
  if (launcher) {
    text += "  <self path=\"" + Escaped(launcher->listed) + "\" size=\"" + std::to_string(launcher->size) +
            "\" hash=\"" + launcher->md5 + "\" length=\"" + std::to_string(launcher->length) + "\"";
    if (!launcher->sha256.empty()) text += " sha256=\"" + launcher->sha256 + "\"";
    text += " />\n";
  }
  for (const ListEntry& entry : entries) {
    text += entry.kind == EntryKind::Critical ? "  <critical" : "  <normal";
    text += " path=\"" + Escaped(entry.listed) + "\" size=\"" + std::to_string(entry.size) + "\" hash=\"" +
            entry.md5 + "\" timestamp=\"" + TimestampDigits(entry.timestamp) + "\"";
    if (entry.once) text += " once=\"once\"";
    text += " length=\"" + std::to_string(entry.length) + "\"";
    if (!entry.sha256.empty()) text += " sha256=\"" + entry.sha256 + "\"";
    text += " />\n";
  }
  text += "</files>\n";
  return text;
}

}  // namespace publish
