#pragma once
// The engine's assertions for conditions that cannot fail short of memory
// exhaustion (the system's digest and compression libraries, libcurl's global
// set-up). Each place is a named site; its report (the expression, the unit and the
// line) comes from one table. Shipped launchers and their support texts refer to
// these reports, so a site's text never changes.

namespace engine_assert {

enum class Site {
  CurlGlobalInit,        // curl_global_init in the run's constructor
  DigestContext,         // the MD5 context of the download stream
  FirstDigestStart,      // digest of the first file of a stage
  DigestAfterData,       // digest update after decoded data
  DigestAtStreamEnd,     // digest update at a stream's end
  DigestFinish,          // digest finish
  NextDigestStart,       // digest of a later file
  BatchRequestCompress,  // compressing a batch's name list
};

// What a site's report names.
struct Report {
  const char* expression;
  const char* unit;
  int line;
};

// The report of `site`, from the table. Pure; any thread.
Report ReportOf(Site site);

// Writes the report of `site` to standard error and aborts the program. Any thread.
[[noreturn]] void Failed(Site site);

}  // namespace engine_assert

// ENGINE_ASSERT(condition, site): fails with the site's report when `condition` is
// false.
#define ENGINE_ASSERT(condition, site)                          \
  do {                                                          \
    if (!(condition)) ::engine_assert::Failed(site);            \
  } while (false)
