#pragma once
// The window's link buttons open the addresses of the launcher's branding
// (Core/Branding.h).

#include <string>

// Opens `address` in the user's default browser (platform::OpenAddress); does not
// wait and ignores a failure. An empty address does nothing.
void OpenLink(const std::string& address);
