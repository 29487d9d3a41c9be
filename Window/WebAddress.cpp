/*
 * Resolves a reference through one libcurl URL handle, then lets the result out only if its scheme
 * is http or https.
 */
#include "Window/WebAddress.h"

#include <curl/curl.h>
#include <strings.h>

std::string ResolveWebAddress(const std::string& base, const std::string& reference) {
  CURLU* url = curl_url();
  if (url == nullptr) return {};
  std::string resolved;
  // Setting a relative URL on a handle that already holds one resolves it against that URL, so the
  // base must go first. With an empty base, the reference must be absolute.
  const bool parsed = (base.empty() || curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK) &&
                      curl_url_set(url, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK;
  char* scheme = nullptr;
  char* text = nullptr;
  if (parsed && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0) &&
      curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    resolved = text;
  }
  // Either pointer may still be null here, which curl_free accepts.
  curl_free(scheme);
  curl_free(text);
  curl_url_cleanup(url);
  return resolved;
}
