/*
 * Walks a game folder and returns its files, sorted, with the names the file list will give them.
 * ScanGameFolder resolves the root and each symbolic link, then passes every file's relative path
 * through CheckListedName. The first entry that cannot be listed ends the scan with a
 * PublishError, so a caller never gets a partial list.
 */
#include "Tools/publish/GameFolder.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <system_error>

#include "Platform/Text.h"
#include "Tools/publish/PublishError.h"
#include "Core/FileUtils.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

// A name for messages: control characters and bytes of invalid UTF-8 written as
// \xNN, so that the terminal shows exactly which byte is at fault.
std::string Printable(const std::string& name) {
  // Invalid bytes do not survive the trip through UTF-16, so a changed result marks the name as
  // invalid.
  const bool valid_utf8 = platform::Utf16ToUtf8(platform::Utf8ToUtf16(name)) == name;
  std::string shown;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // In a valid name, accented letters are shown as they are; in an invalid one, every byte from
    // 0x80 up is escaped. A tab becomes \x09 in either case.
    if (byte < 0x20 || byte == 0x7F || (!valid_utf8 && byte >= 0x80)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

// Compares whole path components, so "/game/data2" is not inside "/game/data", as a string prefix
// test would claim. The folder itself does not count as inside. Nothing is resolved here, so both
// paths must be canonical.
bool IsInside(const fs::path& candidate, const fs::path& folder) {
  const auto [folder_end, candidate_it] =
      std::mismatch(folder.begin(), folder.end(), candidate.begin(), candidate.end());
  return folder_end == folder.end() && candidate_it != candidate.end();
}

}  // namespace

std::string ListedPath(const std::string& relative) {
  std::string listed = relative;
  std::replace(listed.begin(), listed.end(), '/', '\\');
  return listed;
}

void CheckListedName(const std::string& relative, const std::string& shown_as) {
  const auto refuse = [&](const std::string& why) {
    throw PublishError("\"" + Printable(shown_as) + "\": " + why);
  };
  if (relative.empty()) refuse("empty name");
  if (platform::Utf16ToUtf8(platform::Utf8ToUtf16(relative)) != relative) {
    refuse("the name is not valid UTF-8, which the file list must be");
  }
  for (const char c : relative) {
    // char may be signed, and without the cast the bytes of non-ASCII letters would be negative
    // and pass for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) refuse("the name holds a control character, which the file list cannot carry");
    if (c == '\\') refuse("the name holds a \"\\\", which the file list uses to separate folders");
    if (c == '*') refuse("the name holds a \"*\", which separates the names of a batch request");
  }
  // Comes after the loop has refused backslashes, so each one ListedPath puts in stands for a real
  // folder boundary.
  if (!IsContainedPath(ListedPath(relative))) {
    refuse("the launcher refuses this path (a \"..\" folder or a drive-like \"X:\" start)");
  }
  // The limit counts bytes, so a name with non-ASCII letters reaches it in fewer characters.
  if (relative.size() >= kMaxConvertedLength) {
    refuse("the path is " + std::to_string(relative.size()) + " bytes long; the launcher reads at most " +
           std::to_string(kMaxConvertedLength - 1));
  }
}

std::vector<GameFile> ScanGameFolder(const fs::path& game_folder) {
  std::error_code error;
  // Link targets are made canonical too, so IsInside can compare them with this root component by
  // component.
  const fs::path root = fs::canonical(game_folder, error);
  if (error || !fs::is_directory(root)) {
    throw PublishError("\"" + game_folder.string() + "\": no such folder" +
                       (error ? " (" + error.message() + ")" : std::string()));
  }

  std::vector<GameFile> files;
  // Paths equal but for letter case are one entry to the launcher, which keeps the
  // first; both are refused instead, naming the pair.
  std::map<std::string, std::string, platform::TextLessIgnoreCase> seen;
  try {
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
      const fs::directory_entry& entry = *it;
      // Worked out from the text alone, so a symbolic link keeps its own name here instead of its
      // target's.
      const std::string relative = entry.path().lexically_relative(root).generic_string();
      const fs::file_status own = entry.symlink_status();
      fs::path source = entry.path();
      // The iterator enters real folders by itself. A link to a folder is not followed and is
      // refused further down.
      if (fs::is_directory(own)) continue;
      if (fs::is_symlink(own)) {
        std::error_code link_error;
        const fs::path target = fs::canonical(entry.path(), link_error);
        if (link_error) throw PublishError("\"" + Printable(relative) + "\": dangling symbolic link");
        if (!IsInside(target, root)) {
          throw PublishError("\"" + Printable(relative) + "\": symbolic link to \"" + target.string() +
                             "\", outside the game folder");
        }
        if (!fs::is_regular_file(target)) {
          throw PublishError("\"" + Printable(relative) + "\": symbolic link to something other than a file");
        }
        // The file is listed under the link's name but read and measured at its target.
        source = target;
      } else if (!fs::is_regular_file(own)) {
        throw PublishError("\"" + Printable(relative) + "\": neither a file nor a folder");
      }
      CheckListedName(relative, relative);
      // The map ignores case, so "Data/A.png" after "data/a.png" is not inserted, and previous
      // points to the earlier name for the message.
      const auto [previous, inserted] = seen.emplace(relative, relative);
      if (!inserted) {
        throw PublishError("\"" + Printable(relative) + "\" and \"" + Printable(previous->second) +
                           "\" differ only in letter case; the launcher would keep only one");
      }
      files.push_back(GameFile{source, relative, ListedPath(relative), fs::file_size(source)});
    }
  } catch (const fs::filesystem_error& failure) {
    throw PublishError("\"" + failure.path1().string() + "\": cannot read (" + failure.code().message() + ")");
  }
  // Directory order is unspecified; sorting makes the same folder give the same list each time.
  std::sort(files.begin(), files.end(),
            [](const GameFile& a, const GameFile& b) { return a.relative < b.relative; });
  return files;
}

}  // namespace publish
