/*
 * Downloads the update list into memory under a size limit, reporting progress as it arrives.
 * Fetch clears the previous result and runs the transfer; the header callback checks the announced
 * length and reserves room, and the write callback appends the body. Both ask Fits first, and its
 * refusal text takes precedence over libcurl's reason in FailureText.
 */
#include "Engine/List/ListTransfer.h"

#include "Engine/ProgressReporter.h"
#include "Engine/ProgressTexts.h"

CURLcode ListTransfer::Fetch(CURL* handle, const std::string& url, const DownloadSettings& settings) {
  bytes_ = {};
  refusal_.clear();
  largestList_ = settings.limits.largestList;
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
      // Returning 0 for a header line makes libcurl abort, so a list announced as too large is
      // refused before its body is stored. It also keeps the reservation below within the limit.
      if (!transfer.Fits(static_cast<std::uint64_t>(*content_length))) return 0;
      transfer.progress_.ListLengthKnown(*content_length);
      // Room for the whole list at once: growing by doubling would hold the old and
      // the new buffer together.
      if (*content_length > 0) transfer.bytes_.reserve(static_cast<std::size_t>(*content_length));
    }
    return length;
  });
}

std::size_t ListTransfer::WriteCallback(char* data, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<ListTransfer*>(target);
  const std::size_t length = size * count;
  return transfer.Guard([&]() -> std::size_t {
    // Checked again because a server may announce no length. The total counts, not the piece: with
    // a limit of 100 bytes, 90 held and 20 arriving, 110 is refused and bytes_ stays at 90.
    if (!transfer.Fits(transfer.bytes_.size() + static_cast<std::uint64_t>(length))) return 0;
    transfer.bytes_.insert(transfer.bytes_.end(), data, data + length);
    transfer.progress_.ListReceived(static_cast<std::int64_t>(transfer.bytes_.size()));
    return length;
  });
}

bool ListTransfer::Fits(std::uint64_t length) {
  if (length <= largestList_) return true;
  // Whole MiB, rounded down, from 1 MiB up: 1,572,864 reads "1 MiB", while 1000 reads "1000
  // bytes".
  const std::string limit = largestList_ >= (1u << 20) ? std::to_string(largestList_ >> 20) + " MiB"
                                                       : std::to_string(largestList_) + " bytes";
  refusal_ = "The list is larger than " + limit + "; it was refused.";
  return false;
}
