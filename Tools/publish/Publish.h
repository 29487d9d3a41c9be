#pragma once
// One publish: a game folder in, files.xml and the .bz2 copies out.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Tools/publish/Compressor.h"
#include "Tools/publish/PrivateKeys.h"
#include "Tools/publish/Signing.h"

namespace publish {

// Whether a `--self` launcher that still carries the build's default settings
// (or none) is refused: players' launchers would replace themselves with it and
// lose their settings.
enum class UnbrandedSelf { Refuse, Allow };

struct PublishOptions {
  std::filesystem::path game_folder;
  std::filesystem::path output_folder;
  std::vector<std::string> critical;  // relative paths ("/" or "\" separated)
  std::vector<std::string> once;      // relative paths ("/" or "\" separated)
  std::optional<std::filesystem::path> launcher;  // the launcher file for `self`
  UnbrandedSelf unbranded_self = UnbrandedSelf::Refuse;
  PrivateKeyFiles private_keys = PrivateKeyFiles::Refuse;  // --allow-private-keys
  ProgressDisplay progress = ProgressDisplay::Lines;
  // Set: a signed release (files.xml.sig and a sha256 attribute on every entry).
  std::optional<SigningOptions> signing;
};

struct PublishSummary {
  std::size_t files = 0;    // ordinary entries listed
  std::size_t changed = 0;  // of which changed or new since the earlier list
  std::size_t compressed = 0;  // .bz2 copies compressed anew (the launcher's too)
  std::size_t reused = 0;      // .bz2 copies of unchanged files taken from the earlier output
  std::optional<std::uint64_t> release;  // the signed release's number
};

// Writes the output folder anew: files.xml and OUT/<path>.bz2 for every file (and
// OUT/<launcher name>.bz2), each also as OUT/objects/<SHA-256 of the copy>.bz2 named
// in its entry's `object` attribute, with the objects the earlier list named; for
// a signed release also OUT/files.xml.sig. The output folder must be absent, empty or an earlier
// output of this tool (it holds files.xml), and must not overlap the game folder.
// A signing key may not lie in either folder, and no file that holds a PEM
// private key is published unless `private_keys` allows it.
// Throws PublishError naming the file or option at fault; the earlier output then
// stays exactly as it was. Main thread (compression runs on worker threads).
PublishSummary Publish(const PublishOptions& options);

}  // namespace publish
