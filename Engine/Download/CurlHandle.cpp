#include "Engine/Download/CurlHandle.h"

#include "Engine/Download/CaBundle.h"
#include "Engine/Download/ServerText.h"

void SetTransferDefaults(CURL* handle, const DownloadSettings& settings) {
  if (settings.skipPeerVerify) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
  if (settings.skipHostVerify) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
  UseCaBundleFromEnvironment(handle);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, settings.limits.connectSeconds);
  // Slower than the floor for the stall time: the server has stopped, or trickles.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, settings.limits.slowestBytesPerSecond);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, settings.limits.stallSeconds);
  // An error page is never taken for a list or a file, whatever its body.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A batch stays a POST behind any redirect (303 makes it a GET, as it must).
  curl_easy_setopt(handle, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  const bool secure = settings.serverAddress.rfind("https://", 0) == 0;
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
}

bool IsTransientFailure(CURLcode result, long http_status) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    case CURLE_HTTP_RETURNED_ERROR:
      return http_status >= 500;
    default:
      return false;
  }
}

CURLcode TransferTarget::Perform(CURL* handle) {
  kept_ = nullptr;
  errorBuffer_[0] = '\0';
  cause_.clear();
  httpStatus_ = 0;
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer_);
  CURLcode result = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &httpStatus_);
  // A redirect that was not followed (to a refused protocol: https to http) leaves
  // its own reply as the last one: that is no list and no file.
  if (result == CURLE_OK && httpStatus_ >= 300 && httpStatus_ < 400) result = CURLE_HTTP_RETURNED_ERROR;
  if (result != CURLE_OK && result != CURLE_WRITE_ERROR && result != CURLE_ABORTED_BY_CALLBACK) {
    const char* url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url);
    const std::string address = url != nullptr ? url : "";
    long redirects = 0;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects);
    if (result == CURLE_UNSUPPORTED_PROTOCOL && redirects > 0) {
      // libcurl names only the protocol it would not follow, at the address the
      // redirect led to; the player learns that it was a redirect. Plain http is
      // refused only behind an https server address.
      const bool to_plain = address.rfind("http://", 0) == 0;
      cause_ = std::string(to_plain ? "A redirect from https to http was refused" : "A redirect was refused") +
               " (to " + PrintableText(address) + ")";
    } else if (result == CURLE_HTTP_RETURNED_ERROR) {
      cause_ = "HTTP status " + std::to_string(httpStatus_) + " from " + address;
      if (httpStatus_ < 400) cause_ += " (a redirect that is not followed: never from https to http)";
    } else {
      cause_ = (errorBuffer_[0] != '\0' ? std::string(errorBuffer_) : std::string(curl_easy_strerror(result))) +
               " (" + address + ")";
    }
  }
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  if (kept_) std::rethrow_exception(std::exchange(kept_, nullptr));
  return result;
}

std::string WithCause(const std::string& text, const std::string& cause) {
  return cause.empty() ? text : text + "\n" + cause;
}
