#pragma once
// Addresses that a news page names, made absolute.

#include <string>

// `reference` resolved against `base` (RFC 3986) when the result is an http or
// https address; otherwise empty (other schemes, addresses that do not parse).
// Any thread; throws only std::bad_alloc.
std::string ResolveWebAddress(const std::string& base, const std::string& reference);
