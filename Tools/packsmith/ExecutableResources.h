#pragma once
// A Windows launcher's own resources, what Explorer, the taskbar's pinned button
// and the file's Details show before the launcher runs: its icon (RT_GROUP_ICON
// and RT_ICON) and its version information (RT_VERSION), rewritten in place
// (Tools/common/PeResources.h) with the bundle that packsmith icon and packsmith
// branding write. Main thread.

#include "Core/Branding.h"
#include "Framework/Graphics/PngImage.h"
#include "Framework/ExecutableEdit.h"
#include "Framework/Resources.h"

namespace packsmith {

// Gives the executable the icon `icon` (a checked icon picture), as one 8-bit RGBA
// PNG image at its own size in the executable's first icon group. A file that is
// no PE image is left as it is; a launcher.exe built without the room gets a note
// on standard error, naming `launcher`, and keeps the build's icon.
platform::ExecutableEdit ExecutableIconEdit(const platform::TPngImage& icon, const std::string& launcher);

// Gives the executable's version information the branding's names:
// CompanyName the publisher (the product while there is none), ProductName the
// product, FileDescription "<product> launcher", ProductVersion the game's version
// when one is given. Otherwise as ExecutableIconEdit.
platform::ExecutableEdit ExecutableVersionEdit(const Branding& branding, const std::string& launcher);

}  // namespace packsmith
