#pragma once
// Keeps private keys out of a release: whatever publish lists, every player's
// launcher downloads and installs, so a private key in the game folder would be
// handed to everyone, and one in the output folder would be replaced with it.
// Main thread.

#include <filesystem>
#include <vector>

#include "Tools/publish/GameFolder.h"

namespace publish {

// Whether files that hold a PEM private key may be published.
enum class PrivateKeyFiles { Refuse, Allow };

// Refuses a signing key that lies inside the game folder (it would be published)
// or the output folder (the publish would replace it). Throws PublishError.
void CheckSigningKeyPlace(const std::filesystem::path& key_file, const std::filesystem::path& game_folder,
                          const std::filesystem::path& output_folder);

// Refuses, naming the first one, a file of `files` that holds a PEM private key (a
// line "-----BEGIN ... PRIVATE KEY-----"), unless `allowed`. Throws PublishError,
// also when a file cannot be read.
void CheckNoPrivateKeys(const std::vector<GameFile>& files, PrivateKeyFiles allowed);

}  // namespace publish
