#pragma once
// Reading and writing the resource bundle of a built launcher, for packsmith's
// commands. Main thread.

#include <optional>
#include <string>

#include "Framework/ExecutableEdit.h"
#include "Framework/Resources.h"
#include "Platform/SafeWrite.h"
#include "Skin/PngPackFormat.h"

namespace packsmith {

// The launcher's bundle. Throws platform::Exception when the file cannot be read,
// its bundle is damaged, or it carries none (not a built launcher).
platform::ResourceBundle ReadLauncherBundle(const std::string& path);

// Writes `bundle` into the launcher (platform::ReplaceBundleInFile) and prints
// "<what> written to <file>" on standard output, naming the file a link points
// to; warns on standard error when the launcher was signed (the signature covers
// the bundle, so the write removes it). Throws platform::Exception; a read-only launcher's refusal suggests --force.
// `edit_executable` changes the executable image with it (platform::ExecutableEdit).
void WriteLauncher(const std::string& launcher, const platform::ResourceBundle& bundle,
                   platform::ReadOnlyTarget read_only, const std::string& what,
                   const platform::ExecutableEdit& edit_executable = {});

// Writes `bundle` into the launcher as WriteLauncher does, without its message;
// returns the path written. The signature warning is printed all the same.
std::string ReplaceLauncherBundle(const std::string& launcher, const platform::ResourceBundle& bundle,
                                  platform::ReadOnlyTarget read_only,
                                  const platform::ExecutableEdit& edit_executable = {});

// The bundle's image pack, opened and verified; nothing when it carries none.
// Throws platform::Exception saying which check a damaged pack failed.
std::optional<UnsealedPack> LauncherImagePack(const platform::ResourceBundle& bundle);

}  // namespace packsmith
