/*
 * Downloads a news page, then the stylesheets and images it names, and returns them as one content
 * object or a failure text. Each download goes through Get, which runs one blocking curl transfer
 * under a size limit and a cancel flag. All of them share one deadline, so a slow page leaves less
 * time for what it names. Only the page itself is required; a cancelled fetch returns no content
 * at all.
 */
#include "Window/NewsFetch.h"

#include <curl/curl.h>

#include <chrono>

#include "Window/NewsLimits.h"
#include "Window/NewsScan.h"
#include "Window/WebAddress.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  std::string body;
  std::size_t limit = 0;
  bool too_large = false;
  const std::atomic<bool>* cancelled = nullptr;
};

// Curl may call this many times for one body, so the limit applies to the running total. With a
// limit of 1000 and 900 bytes held, a piece of 100 is kept and one of 101 ends the transfer.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const std::size_t bytes = size * count;
  if (transfer->body.size() + bytes > transfer->limit) {
    transfer->too_large = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// A nonzero answer makes curl abort the transfer.
int StopWhenCancelled(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(context)->cancelled->load() ? 1 : 0;
}

struct Fetched {
  bool ok = false;
  std::string body;
  std::string address;  // the final address, after redirections
  std::string failure;
};

// One GET of `url` with a body of at most `limit` bytes, ending by `deadline`.
Fetched Get(const std::string& url, std::size_t limit, Clock::time_point deadline, const std::atomic<bool>& cancelled) {
  Fetched fetched;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Also keeps 0 from reaching CURLOPT_TIMEOUT_MS, where it would mean no time limit.
  if (left <= 0) {
    fetched.failure = url + ": the fetch's time was up";
    return fetched;
  }
  CURL* handle = curl_easy_init();
  if (handle == nullptr) {
    fetched.failure = "no transfer could be made";
    return fetched;
  }
  Transfer transfer;
  transfer.limit = limit;
  transfer.cancelled = &cancelled;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  // Turns HTTP answers of 400 and above into errors, so that an error page is not taken for the
  // news.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  // Transfers run off the main thread, where curl's signal-based timeouts must not be used.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, KeepBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // Curl calls the progress function, and with it the cancel check, only when this is 0.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, news_limits::kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
  const CURLcode result = curl_easy_perform(handle);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  char* effective = nullptr;
  // The string belongs to the handle, so it is copied before the cleanup.
  if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
    fetched.address = effective;
  }
  curl_easy_cleanup(handle);
  // Checked first, because curl reports the refused piece only as a general write error.
  if (transfer.too_large) {
    fetched.failure = url + " is larger than " + std::to_string(limit) + " bytes";
  } else if (result == CURLE_OPERATION_TIMEDOUT) {
    fetched.failure = url + ": the fetch's time was up";
  } else if (result == CURLE_HTTP_RETURNED_ERROR) {
    fetched.failure = url + ": the server answered " + std::to_string(status);
  } else if (result != CURLE_OK) {
    fetched.failure = url + ": " + curl_easy_strerror(result);
  } else {
    fetched.ok = true;
    fetched.body = std::move(transfer.body);
  }
  if (fetched.address.empty()) fetched.address = url;
  return fetched;
}

}  // namespace

NewsFetchResult FetchNewsPage(const std::string& url, const std::atomic<bool>& cancelled,
                              std::chrono::milliseconds time_limit) {
  NewsFetchResult result;
  const Clock::time_point deadline = Clock::now() + time_limit;
  Fetched page = Get(url, news_limits::kMaxPageBytes, deadline, cancelled);
  if (!page.ok) {
    result.failure = page.failure;
    return result;
  }
  const NewsScan scan = ScanNewsPage(page.body);
  if (!scan.refusal.empty()) {
    result.failure = scan.refusal;
    return result;
  }
  NewsContent content;
  // Relative names resolve against the address reached after redirections, not the one asked for.
  content.address = page.address;
  content.html = std::move(page.body);
  // What the page names is optional: what fails or is too large is left out.
  for (const std::string& sheet : scan.stylesheets) {
    if (cancelled) break;
    const std::string address = ResolveWebAddress(content.address, sheet);
    if (address.empty()) continue;
    Fetched fetched = Get(address, news_limits::kMaxStylesheetBytes, deadline, cancelled);
    // Stored under the name as the page writes it, not under the resolved address.
    if (fetched.ok) content.stylesheets.emplace(sheet, std::move(fetched.body));
  }
  std::size_t image_bytes = 0;
  for (const std::string& image : scan.images) {
    if (cancelled) break;
    const std::string address = ResolveWebAddress(content.address, image);
    if (address.empty() || image_bytes >= news_limits::kMaxAllImageBytes) continue;
    // The check above keeps this subtraction above zero. The last images may get less than the
    // limit for a single one.
    const std::size_t limit = std::min(news_limits::kMaxImageBytes, news_limits::kMaxAllImageBytes - image_bytes);
    Fetched fetched = Get(address, limit, deadline, cancelled);
    if (!fetched.ok) continue;
    // Counted before the checks below, so images that are then rejected use up the total too.
    image_bytes += fetched.body.size();
    // The sides are read from the header first, so that a small file claiming a
    // huge picture is never unpacked.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(fetched.body.data());
    // Reads four bytes, highest first, as PNG stores its numbers: 0, 0, 2, 128 gives 2 * 256 + 128
    // = 640.
    const auto side = [&](std::size_t at) {
      return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
             (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    // A PNG header holds the width at byte 16 and the height at byte 20. The size test must stand
    // first, since it keeps side from reading past the end of a short body.
    if (fetched.body.size() < 24 || side(16) > news_limits::kMaxImageSide || side(20) > news_limits::kMaxImageSide) {
      continue;
    }
    platform::TPngImage decoded;
    try {
      decoded.LoadFromBytes({reinterpret_cast<const std::uint8_t*>(fetched.body.data()), fetched.body.size()});
    } catch (const platform::PngError&) {
      continue;  // not a PNG, or a damaged one: drawn as nothing
    }
    if (decoded.Width() > news_limits::kMaxImageSide || decoded.Height() > news_limits::kMaxImageSide) continue;
    content.images.emplace(image, std::move(decoded));
  }
  // A cancel during the loops leaves the content incomplete, so it is dropped.
  if (cancelled) {
    result.failure = "the fetch was stopped";
    return result;
  }
  result.content = std::move(content);
  return result;
}
