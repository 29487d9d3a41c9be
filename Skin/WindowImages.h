#pragma once
// The images the launcher's window asks its image pack for, by identifier: the
// backgrounds -1, -2, -3 and, for each language L = 0, 100, 200, L + 50 to L + 55
// (the Full check and Start button pictures). A pack without one of them cannot
// show the window. Shared by the launcher's --show-settings and packsmith. Any
// thread.

#include <cstdint>
#include <span>
#include <vector>

#include "Skin/PngPackFormat.h"

// Every identifier the window asks for, backgrounds first, then by language.
const std::vector<std::int32_t>& WindowImageIds();

// The identifiers of WindowImageIds() that no entry of `entries` carries, in
// WindowImageIds() order.
std::vector<std::int32_t> MissingWindowImages(std::span<const TEntry> entries);
