// What the download stage sends: compressed name lists, form bodies and URLs.
// libcurl first: on Windows it includes winsock2.h, which must come before the
// windows.h that bzlib.h includes there.
#include <curl/curl.h>
#include <bzlib.h>

#include "Engine/Download/DownloadStage.h"
#include "Engine/AssertionSites.h"

std::string Bz2Compress(std::string_view bytes) {
  // Large enough for any input: bzip2 never grows data by more than 1% plus 600
  // bytes.
  auto capacity = static_cast<unsigned>(static_cast<double>(bytes.size()) * 1.01 + 1) + 600;
  std::string output(capacity, '\0');
  const int result = BZ2_bzBuffToBuffCompress(output.data(), &capacity, const_cast<char*>(bytes.data()),
                                              static_cast<unsigned>(bytes.size()), 9, 0, 0);
  ENGINE_ASSERT(result == BZ_OK, engine_assert::Site::BatchRequestCompress);
  output.resize(capacity);
  return output;
}

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string SingleFileUrl(std::string_view server_address, std::string_view listed_path) {
  std::string path = ToUtf8(listed_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // Every "/" was encoded as "%2F"; the separators travel as they are.
  std::string encoded;
  for (const char c : path) encoded += c == '/' ? std::string("/") : PercentEncode(std::string_view(&c, 1));
  return std::string(server_address) + encoded + ".bz2";
}

std::string EntryUrl(std::string_view server_address, const File& entry) {
  if (!entry.object.empty()) return std::string(server_address) + entry.object;
  return SingleFileUrl(server_address, entry.path);
}

std::string BatchRequestBody(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += '*';
    list += name;
  }
  return "files=" + PercentEncode(Bz2Compress(list));
}
