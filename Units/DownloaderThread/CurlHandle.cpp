/*
 * Sets the options shared by the run's transfers and performs a transfer, turning an exception
 * kept by a callback back into a thrown one.
 */
#include "Units/DownloaderThread/CurlHandle.h"

#include "Units/DownloaderThread/CaBundle.h"

void SetTransferDefaults(CURL* handle, const DownloadSettings& settings) {
  if (settings.skipPeerVerify) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
  if (settings.skipHostVerify) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
  UseCaBundleFromEnvironment(handle);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, settings.limits.connectSeconds);
  // Less than one byte a second for the stall time: the server has stopped.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, settings.limits.stallSeconds);
}

CURLcode TransferTarget::Perform(CURL* handle) {
  // Drops anything kept from an earlier transfer, so it cannot be blamed on this one.
  kept_ = nullptr;
  const CURLcode result = curl_easy_perform(handle);
  // The exchange empties kept_ before throwing, and the exception takes precedence over libcurl's
  // result.
  if (kept_) std::rethrow_exception(std::exchange(kept_, nullptr));
  return result;
}
