/*
 * Builds a files.xml list from files held in memory and puts it on the HTTP test server with a
 * bzip2 copy of each file. Publish fills one map from listed path to compressed bytes and
 * registers the same bytes as replies to single GETs; AnswerBatch joins entries of that map into
 * one batch reply. Batches are answered on a server thread that reads the map and the fault hook
 * without a lock, so Publish and SetBatchFault must not run while a batch request is in flight.
 */
#include "Tests/support/FakeUpdateServer.h"

#include <bit>
#include <cstdio>

#include "Platform/Digest.h"
#include "Tests/support/Bzip2Data.h"

namespace testing_support {
namespace {

// Values are written between double quotes, so an apostrophe may pass unchanged. Building a new
// string keeps the ampersand of one escape from being escaped again.
std::string Attribute(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// The listed path "data\a.txt" is served as "/data/a.txt.bz2".
std::string ServedPath(const std::string& listed_path) {
  std::string path = "/" + listed_path + ".bz2";
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

std::string TimestampText(double timestamp) {
  char text[17];
  // bit_cast keeps the exact bits where a numeric conversion would round: 1.0 gives
  // 3FF0000000000000. The buffer holds 16 digits and the terminator.
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(timestamp)));
  return text;
}

std::string Sha256Hex(const std::string& content) {
  const auto digest = platform::DigestOf(
      platform::DigestAlgorithm::Sha256, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
  std::string text;
  for (const std::uint8_t byte : *digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    text += two;
  }
  return text;
}

FakeUpdateServer::FakeUpdateServer() {
  http_.ServeBatches("/download.php", [this](const std::vector<std::string>& names) { return AnswerBatch(names); });
}

// Paths from an earlier call stay served and stay in the map unless they are published again; only
// the list is rebuilt from nothing.
void FakeUpdateServer::Publish(const std::vector<PublishedFile>& files, const PublishedFile& self) {
  const auto element = [this](const char* name, const PublishedFile& file, bool with_timestamp) {
    const std::string stream = Bzip2Compress(file.content);
    compressed_[file.path] = stream;
    http_.Serve(ServedPath(file.path), stream);
    const std::uint64_t size = file.listedSize != 0 ? file.listedSize : stream.size();
    std::string line = std::string("  <") + name + " path=\"" + Attribute(file.path) + "\" size=\"" +
                       std::to_string(size) + "\" hash=\"" +
                       (file.listedHash.empty() ? Md5Hex(file.content) : file.listedHash) + "\"";
    if (with_timestamp) line += " timestamp=\"" + TimestampText(file.timestamp) + "\"";
    if (file.once) line += " once=\"1\"";
    if (file.listedLength) line += " length=\"" + std::to_string(*file.listedLength) + "\"";
    // A text set by the test wins even when it is empty, which leaves the attribute out while the
    // server lists digests for the other entries.
    const std::string sha256 = file.listedSha256 ? *file.listedSha256
                               : sha256Listing_ == Sha256Listing::OfContent ? Sha256Hex(file.content)
                                                                            : std::string();
    if (!sha256.empty()) line += " sha256=\"" + sha256 + "\"";
    return line + " />\n";
  };
  list_ = "<files>\n";
  if (!self.path.empty()) list_ += element("self", self, false);
  for (const PublishedFile& file : files) list_ += element(file.critical ? "critical" : "normal", file, true);
  list_ += "</files>\n";
  // Registered last, so a client that reads the new list finds every copy it names already served.
  http_.Serve("/files.xml", list_);
}

TestReply FakeUpdateServer::AnswerBatch(const std::vector<std::string>& names) {
  if (batchFault_) {
    if (auto reply = batchFault_(names)) return *reply;
  }
  TestReply reply;
  for (const std::string& name : names) {
    // Batch names carry a four-character suffix that the map keys lack: "data\a.txt.bz2" looks up
    // "data\a.txt". The separators must be those of the listed path.
    const std::string path = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
    const auto found = compressed_.find(path);
    if (found == compressed_.end()) {
      // The copies found before this name stay in the body and the status stays 200, so the client
      // sees good bzip2 data followed by plain text.
      reply.body += "Missing " + name;
      break;
    }
    reply.body += found->second;
  }
  return reply;
}

}  // namespace testing_support
