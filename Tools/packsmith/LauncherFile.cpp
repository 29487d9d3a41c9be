/*
 * Carries a launcher's bundle from file to memory and back for the commands. A command reads the
 * bundle, changes it in memory and hands it back whole, so entries it did not touch survive only
 * because they were read first. Both ways of writing go through ReplaceLauncherBundle, which
 * handles the signature warning and the --force hint; WriteLauncher adds just the success message.
 */
#include "Tools/packsmith/LauncherFile.h"

#include <filesystem>
#include <iostream>

#include "Framework/Exception.h"
#include "Platform/Files.h"
#include "Tools/common/CodeSigning.h"
#include "Tools/common/ImagePack.h"

namespace packsmith {

platform::ResourceBundle ReadLauncherBundle(const std::string& path) {
  platform::ResourceBundle bundle = platform::ReadBundleFromFile(path);
  if (bundle.Empty()) throw platform::Exception(path + ": not a launcher (the file carries no resource bundle)");
  return bundle;
}

std::string ReplaceLauncherBundle(const std::string& launcher, const platform::ResourceBundle& bundle,
                                  platform::ReadOnlyTarget read_only,
                                  const platform::ExecutableEdit& edit_executable) {
  // Looked at before the write, since the write removes the signature. An unreadable file counts
  // as unsigned here.
  const auto before = platform::ReadFileBytes(launcher);
  const bool was_signed = before && CarriesSignature(*before);
  std::string written;
  try {
    written = platform::ReplaceBundleAndExecutable(launcher, bundle, read_only, edit_executable);
  } catch (const platform::SafeWriteError& error) {
    if (error.Failure() == platform::SafeWriteFailure::ReadOnlyTarget) {
      throw platform::Exception(std::string(error.what()) + "; give --force to replace it anyway");
    }
    // Other failures keep their type and text, as --force would not help them.
    throw;
  }
  if (was_signed) std::cerr << SignatureRemovedWarning(launcher);
  return written;
}

void WriteLauncher(const std::string& launcher, const platform::ResourceBundle& bundle,
                   platform::ReadOnlyTarget read_only, const std::string& what,
                   const platform::ExecutableEdit& edit_executable) {
  const std::string written = ReplaceLauncherBundle(launcher, bundle, read_only, edit_executable);
  std::error_code error;
  // With the error code overload a failed query reads as "not a link" and cannot throw after a
  // finished write.
  if (std::filesystem::is_symlink(launcher, error)) {
    std::cout << what << " written to " << written << " (" << launcher << " points to it)\n";
  } else {
    std::cout << what << " written to " << launcher << "\n";
  }
}

std::optional<UnsealedPack> LauncherImagePack(const platform::ResourceBundle& bundle) {
  const auto stored = bundle.Find(platform::ResourceType::RCData, kImagePackResourceId);
  // No pack is an ordinary answer the caller words itself; a damaged one throws from
  // OpenImagePack.
  if (!stored) return std::nullopt;
  return OpenImagePack(*stored);
}

}  // namespace packsmith
