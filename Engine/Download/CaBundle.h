#pragma once
// Which certificate authorities the update transfers trust. By default libcurl's
// own (the system's store); when the environment variable CURL_CA_BUNDLE names a
// file, as curl's command-line tool reads it, that bundle instead. It is meant for
// tests, which trust a test authority this way; players never need it.

#include <curl/curl.h>

// Sets CURLOPT_CAINFO from CURL_CA_BUNDLE when the variable is set and not empty;
// leaves the handle alone otherwise. Any thread (the environment is not changed
// while the launcher runs).
void UseCaBundleFromEnvironment(CURL* handle);
