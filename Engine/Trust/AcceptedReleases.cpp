#include "Engine/Trust/AcceptedReleases.h"

#include <algorithm>
#include <string_view>

#include "Core/ListSignatureFormat.h"
#include "Core/TrustedKeys.h"

namespace {

constexpr std::string_view kMagicLine = "tarnholt-releases 1\n";

}  // namespace

std::optional<AcceptedReleases> AcceptedReleases::FromBytes(std::span<const std::uint8_t> bytes) {
  AcceptedReleases read;
  if (bytes.size() == 8) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    read.legacy_ = value;
    return read;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.substr(0, kMagicLine.size()) != kMagicLine) return std::nullopt;
  text.remove_prefix(kMagicLine.size());
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto key = HexBytes<sizeof(platform::Ed25519KeyId)>(line.substr(0, space));
    const auto release = DecimalValue(line.substr(space + 1));
    if (!key || !release || read.records_.size() == kMostReleaseRecords) return std::nullopt;
    if (std::any_of(read.records_.begin(), read.records_.end(), [&](const Record& r) { return r.key == *key; }))
      return std::nullopt;
    read.records_.push_back({*key, *release});
  }
  return read;
}

std::uint64_t AcceptedReleases::HighestFor(const TrustedKeys& keys) const {
  std::uint64_t highest = 0;
  if (legacy_ && !keys.Keys().empty()) highest = *legacy_;
  for (const Record& record : records_)
    if (keys.Find(record.key)) highest = std::max(highest, record.release);
  return highest;
}

std::uint64_t AcceptedReleases::Highest() const {
  std::uint64_t highest = legacy_.value_or(0);
  for (const Record& record : records_) highest = std::max(highest, record.release);
  return highest;
}

void AcceptedReleases::Accept(const platform::Ed25519KeyId& key, std::uint64_t release, const TrustedKeys& trusted) {
  std::vector<Record> kept;
  for (const auto& trusted_key : trusted.Keys()) {
    const platform::Ed25519KeyId id = platform::KeyIdOf(trusted_key);
    std::uint64_t highest = legacy_.value_or(0);
    for (const Record& record : records_)
      if (record.key == id) highest = std::max(highest, record.release);
    if (id == key) highest = std::max(highest, release);
    if (highest != 0 || id == key) kept.push_back({id, highest});
  }
  records_ = std::move(kept);
  legacy_.reset();
}

std::string AcceptedReleases::Text() const {
  std::string text(kMagicLine);
  for (const Record& record : records_) text += HexDigits(record.key) + " " + std::to_string(record.release) + "\n";
  return text;
}
