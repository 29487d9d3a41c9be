#include "Engine/Trust/LauncherTrust.h"

#include <algorithm>

#include "Framework/Exception.h"
#include "Platform/FileReplace.h"
#include "Platform/Files.h"
#include "Framework/MessageBox.h"
#include "Framework/Resources.h"
#include "Engine/Download/DownloadSettings.h"
#include "Engine/FixedNumbers.h"
#include "Engine/List/ListSignature.h"
#include "Engine/ProgressReporter.h"
#include "Core/ListSignatureFormat.h"

namespace {

std::string KeyIds(const TrustedKeys& keys) {
  std::string ids;
  for (const auto& key : keys.Keys()) ids += (ids.empty() ? "" : ", ") + HexDigits(platform::KeyIdOf(key));
  return ids;
}

}  // namespace

std::optional<std::string> LauncherTrustFault(const TrustedKeys& now, const TrustedKeys& next) {
  if (!now.SignatureRequired()) return std::nullopt;
  switch (next.GetState()) {
    case TrustedKeys::State::NoneRequired:
      return std::string("it trusts no signing key, so it would accept lists that nobody signed");
    case TrustedKeys::State::Damaged:
      return "its list of trusted keys is damaged (" + next.Damage() + ")";
    case TrustedKeys::State::Keys:
      break;
  }
  const bool shares_one = std::any_of(next.Keys().begin(), next.Keys().end(), [&](const auto& key) {
    return now.Find(platform::KeyIdOf(key)).has_value();
  });
  if (shares_one) return std::nullopt;
  return "it trusts none of the keys this launcher trusts (it trusts " + KeyIds(next) + "; this launcher trusts " +
         KeyIds(now) + ")";
}

bool RefuseLauncherThatLowersTrust(const DownloadSettings& settings, ProgressReporter& progress, const File& entry) {
  if (!settings.trustedKeys.SignatureRequired()) return false;
  // The running launcher's own name is downloaded beside it as ".new".
  const std::string name = platform::IsExecutableFileName(entry.path) ? entry.path + ".new" : entry.path;
  const std::string downloaded = platform::JoinPath(platform::ExecutableFolder(), platform::NativePath(name));
  std::optional<std::string> fault;
  try {
    fault = LauncherTrustFault(settings.trustedKeys, TrustedKeys::FromBundle(platform::ReadBundleFromFile(downloaded)));
  } catch (const std::exception& error) {
    fault = std::string("its trusted keys cannot be read (") + error.what() + ")";
  }
  if (!fault) return false;
  (void)platform::RemoveFileIfPresent(downloaded);
  progress.Record().SetStatusIndex(message::kCouldNotUpdate);
  platform::ShowMessageBox("The update list was refused: the new launcher \"" + entry.path + "\" would lower this "
                           "installation's protection: " + *fault + ".",
                           kListRefusedCaption, platform::MessageIcon::Error);
  progress.Record().SetStatusText(progress.Message(message::kCouldNotUpdate));
  progress.Apply();
  return true;
}
