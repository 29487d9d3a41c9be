#pragma once
// Opening a web address in the user's default browser: xdg-open on Linux,
// ShellExecuteW "open" on Windows.

#include <string>

namespace platform {

// Opens `address` in the default browser, which outlives the launcher. A failure
// to start it is ignored (the player can open the page by hand). Main thread; does
// not throw.
void OpenAddress(const std::string& address);

}  // namespace platform
