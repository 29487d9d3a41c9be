#pragma once
// The launcher's icon among its resources.

namespace platform {

// The picture resource that holds the launcher's icon (PNG): the windows' and the
// shortcuts' icon, the build's emblem until packsmith icon writes the studio's.
inline constexpr const char* kIconPictureName = "Icon";

}  // namespace platform
