#pragma once
// A Windows executable's version information (the RT_VERSION resource that
// Explorer's Details show): a tree of nodes, each a key, a value and children,
// the strings (CompanyName, ProductName, ...) in a string table below
// "StringFileInfo". Read and written whole, so that texts of any length can be
// given. Pure; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace packsmith {

struct VersionNode {
  std::u16string key;
  bool text = false;                // the value is text (wType 1), else bytes
  std::vector<std::uint8_t> value;  // as stored: text in UTF-16LE with its final 0
  std::vector<VersionNode> children;
};

// Throws platform::Exception naming the check that `bytes` fail (a length running
// past its parent, a key without its end, a root other than VS_VERSION_INFO).
VersionNode ParseVersionInfo(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> SerializeVersionInfo(const VersionNode& root);

// The string `key` of the first string table, in UTF-8; nothing when absent.
std::optional<std::string> VersionString(const VersionNode& root, std::string_view key);
// Sets the string `key` (UTF-8) in every string table, adding it where missing.
// Throws platform::Exception when the tree holds no string table.
void SetVersionString(VersionNode& root, std::string_view key, std::string_view value);

}  // namespace packsmith
