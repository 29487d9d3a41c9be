/*
 * Points a transfer at another CA file; libcurl copies the path string.
 */
#include "Engine/Download/CaBundle.h"

#include <cstdlib>

void UseCaBundleFromEnvironment(CURL* handle) {
  const char* bundle = std::getenv("CURL_CA_BUNDLE");
  if (bundle != nullptr && *bundle != '\0') curl_easy_setopt(handle, CURLOPT_CAINFO, bundle);
}
