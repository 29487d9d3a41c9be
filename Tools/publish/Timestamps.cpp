/*
 * Turns the earlier files.xml into look-ups that let a republish keep timestamps and reuse
 * compressed copies. Read fills the maps in one pass and then fixes a single changed_ value, which
 * TimestampFor returns for a path that is new or has another digest. Timestamps are kept as bit
 * patterns and become doubles only to find the newest.
 */
#include "Tools/publish/Timestamps.h"

#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Tools/publish/FileListWriter.h"
#include "Tools/publish/PublishError.h"

namespace publish {

namespace {

double NowSeconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since_epoch).count();
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string TimestampDigits(std::uint64_t timestamp) {
  // Room for sixteen digits and the terminating NUL; the pattern of 1.0 gives 3FF0000000000000.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(timestamp));
  return digits;
}

EarlierList EarlierList::Read(const std::filesystem::path& list_file) {
  EarlierList list;
  double newest = 0.0;
  std::error_code error;
  if (std::filesystem::exists(list_file, error)) {
    const auto refuse = [&](const std::string& why) {
      throw PublishError("\"" + list_file.string() + "\": " + why + "; move the output folder away to start afresh");
    };
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(list_file.c_str(), pugi::parse_default);
    if (!parsed) refuse(std::string("cannot read the earlier list (") + parsed.description() + ")");
    for (const pugi::xml_node& node : document.document_element().children()) {
      if (node.type() != pugi::node_element) continue;
      // This runs before the two skips below, so the self entry and entries without a timestamp
      // still contribute their copy and object address.
      list.ReadCopy(node);
      if (std::string_view(node.name()) == "self") continue;
      const pugi::xml_attribute timestamp = node.attribute("timestamp");
      if (!timestamp) continue;
      char* end = nullptr;
      const std::uint64_t bits = std::strtoull(timestamp.value(), &end, 16);
      // strtoull stops at the first character it cannot use, so *end must be the NUL. An empty
      // value would pass that test, hence the separate check.
      if (*timestamp.value() == '\0' || *end != '\0') refuse("a timestamp is not hexadecimal");
      list.entries_[node.attribute("path").value()] = Entry{Lower(node.attribute("hash").value()), bits};
      const double value = std::bit_cast<double>(bits);
      if (!std::isnan(value)) newest = std::max(newest, value);
    }
  }
  // The result lies above the newest earlier timestamp even when the clock is behind: with the
  // clock at 1000 and newest at 2000, it is the next double after 2000.
  const double changed = std::max(NowSeconds(), std::nextafter(newest, HUGE_VAL));
  list.changed_ = std::bit_cast<std::uint64_t>(changed);
  return list;
}

void EarlierList::ReadCopy(const pugi::xml_node& node) {
  // An entry without a length or with an unreadable number is not reused: its
  // copy is compressed again.
  const auto number = [](const pugi::xml_attribute& attribute) -> std::optional<std::uint64_t> {
    const char* text = attribute.value();
    // strtoull would skip spaces and take a sign, turning "-1" into 18446744073709551615, so the
    // first character must be a digit.
    if (!attribute || *text < '0' || *text > '9') return std::nullopt;
    char* end = nullptr;
    // strtoull reports overflow through errno but does not clear it on success.
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0) return std::nullopt;
    return static_cast<std::uint64_t>(value);
  };
  // Another form is never one of ours: nothing outside objects/ is carried over.
  if (const std::string object = node.attribute("object").value(); IsObjectAddress(object)) objects_.insert(object);
  const auto size = number(node.attribute("size"));
  const auto length = number(node.attribute("length"));
  const std::string md5 = Lower(node.attribute("hash").value());
  if (!size || !length || md5.size() != 32) return;
  std::string relative = node.attribute("path").value();
  // copies_ is keyed with forward slashes, so a\b.bz2 becomes a/b.bz2, while entries_ keeps the
  // path as listed.
  std::replace(relative.begin(), relative.end(), '\\', '/');
  copies_[relative] = Copy{md5, *size, *length, Lower(node.attribute("sha256").value())};
}

std::optional<EarlierList::Copy> EarlierList::CopyAt(const std::string& relative) const {
  const auto found = copies_.find(relative);
  if (found == copies_.end()) return std::nullopt;
  return found->second;
}

// Stored digests are lower-case and compared exactly, so an upper-case md5 would count as a
// change.
std::uint64_t EarlierList::TimestampFor(const std::string& listed, const std::string& md5) const {
  const auto found = entries_.find(listed);
  if (found != entries_.end() && found->second.md5 == md5) return found->second.timestamp;
  return changed_;
}

}  // namespace publish
