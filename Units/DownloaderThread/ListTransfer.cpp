#include "Units/DownloaderThread/ListTransfer.h"

#include "Units/DownloaderThread/ProgressReporter.h"
#include "Units/DownloaderThread/ProgressTexts.h"

namespace {

constexpr std::int64_t kLargestReservedList = 256 << 20;

}  // namespace

CURLcode ListTransfer::Fetch(CURL* handle, const std::string& url, const DownloadSettings& settings) {
  bytes_ = {};
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &ListTransfer::WriteCallback);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &ListTransfer::HeaderCallback);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
  SetTransferDefaults(handle, settings);
  progress_.StartSpeedClock();
  const CURLcode result = Perform(handle);
  curl_easy_reset(handle);
  return result;
}

std::size_t ListTransfer::HeaderCallback(char* line, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<ListTransfer*>(target);
  const std::size_t length = size * count;
  return transfer.Guard([&]() -> std::size_t {
    // A value that cannot be read leaves the bars as they are.
    if (const auto content_length = ParseContentLengthLine(std::string_view(line, length))) {
      transfer.progress_.ListLengthKnown(*content_length);
      // Room for the whole list at once: growing by doubling would hold the old and
      // the new buffer together. A length beyond any real list reserves nothing.
      if (*content_length > 0 && *content_length <= kLargestReservedList)
        transfer.bytes_.reserve(static_cast<std::size_t>(*content_length));
    }
    return length;
  });
}

std::size_t ListTransfer::WriteCallback(char* data, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<ListTransfer*>(target);
  const std::size_t length = size * count;
  return transfer.Guard([&]() -> std::size_t {
    transfer.bytes_.insert(transfer.bytes_.end(), data, data + length);
    transfer.progress_.ListReceived(static_cast<std::int64_t>(transfer.bytes_.size()));
    return length;
  });
}
