#pragma once
// A signed release never lowers a player's protection: under a signed list the
// launcher replaces itself only with a launcher that trusts at least one of the
// keys it trusts now. A launcher that trusts no key (or only others) would accept
// the next unsigned or foreign list, which the running one refuses.
//
// Run's thread.

#include <optional>
#include <string>

#include "Core/TrustedKeys.h"
#include "Core/FileUtils.h"

class ProgressReporter;
struct DownloadSettings;

// Why a launcher trusting `next` may not replace one trusting `now`, or nothing
// (always nothing when `now` requires no signature). Pure.
std::optional<std::string> LauncherTrustFault(const TrustedKeys& now, const TrustedKeys& next);

// After the new launcher for `entry` is downloaded and its digests checked, and
// before the update script is written: reads the new launcher's trusted keys from
// its resource bundle and compares them with `settings`' (LauncherTrustFault).
// When it may not replace the running launcher, removes the downloaded file,
// shows the box "Update list refused" naming why and status message 3, and
// returns true. Throws nothing of its own.
bool RefuseLauncherThatLowersTrust(const DownloadSettings& settings, ProgressReporter& progress, const File& entry);
