#pragma once
// A published game on the in-process test server: files.xml, each file's .bz2 for
// single GETs, and download.php answering batches, as the reference server does,
// with room for the faults a test injects. Test helper; main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Tests/support/HttpTestServer.h"

namespace testing_support {

struct PublishedFile {
  std::string path{};     // as listed, "\" separated
  std::string content{};  // decompressed
  double timestamp = 1.0;
  bool critical = false;
  bool once = false;
  std::uint64_t listedSize = 0;  // 0: the length of the .bz2 copy
  std::string listedHash{};        // empty: the content's MD5
  std::optional<std::uint64_t> listedLength{};  // the `length` attribute, when set
  // The `sha256` attribute's text, when set (empty: no attribute); unset: the
  // content's SHA-256 when the server lists digests (ListSha256), none otherwise.
  std::optional<std::string> listedSha256{};
};

enum class Sha256Listing { None, OfContent };

class FakeUpdateServer {
 public:
  FakeUpdateServer();

  // Publishes `files` (and the launcher entry when `self` has a path): writes the
  // list and serves every .bz2 copy and the batch script.
  void Publish(const std::vector<PublishedFile>& files, const PublishedFile& self = {});
  // The batch script answers a name for which `fault` returns a reply with that
  // reply instead (counting from the name's first position in the batch).
  using BatchFault = std::function<std::optional<TestReply>(const std::vector<std::string>& names)>;
  void SetBatchFault(BatchFault fault) { batchFault_ = std::move(fault); }

  // The .bz2 copy of a published path.
  const std::string& Compressed(const std::string& path) const { return compressed_.at(path); }
  // The list as published.
  const std::string& ListXml() const { return list_; }
  // Whether later Publish calls give every entry a `sha256` attribute.
  void ListSha256(Sha256Listing listing) { sha256Listing_ = listing; }

  HttpTestServer& Http() { return http_; }
  std::string BaseUrl() const { return http_.BaseUrl(); }

 private:
  TestReply AnswerBatch(const std::vector<std::string>& names);

  HttpTestServer http_;
  std::map<std::string, std::string> compressed_;
  std::string list_;
  BatchFault batchFault_;
  Sha256Listing sha256Listing_ = Sha256Listing::None;
};

// The 64 lower-case hexadecimal digits of the SHA-256 of `content`.
std::string Sha256Hex(const std::string& content);

// The 16 hexadecimal digits of a timestamp's bit pattern, as files.xml carries it.
std::string TimestampText(double timestamp);

}  // namespace testing_support
