/*
 * Maps each assertion site to fixed report texts and hands them to the framework's failure
 * routine. Failed looks up the report first, and ReportOf can also be called alone to read a text
 * without failing.
 */
#include "Engine/AssertionSites.h"

#include "Framework/Assert.h"

namespace engine_assert {
namespace {

constexpr const char* kDownloaderUnit = "Units\\DownloaderThread";

}  // namespace

Report ReportOf(Site site) {
  switch (site) {
    case Site::CurlGlobalInit: return {"curl_global_init(CURL_GLOBAL_DEFAULT) == 0", kDownloaderUnit, 376};
    case Site::DigestContext: return {"EVP_MD_CTX_new() != nullptr", kDownloaderUnit, 0};
    case Site::FirstDigestStart: return {"MD5_Init(&c) == 1", kDownloaderUnit, 246};
    // This site and the next share one expression, so the line number, 269 or 274, is what tells
    // their reports apart.
    case Site::DigestAfterData:
      return {"MD5_Update(&c, buffer, sizeof(buffer) - strm.avail_out) == 1", kDownloaderUnit, 269};
    case Site::DigestAtStreamEnd:
      return {"MD5_Update(&c, buffer, sizeof(buffer) - strm.avail_out) == 1", kDownloaderUnit, 274};
    case Site::DigestFinish: return {"MD5_Final(md, &c) == 1", kDownloaderUnit, 275};
    case Site::NextDigestStart: return {"MD5_Init(&c) == 1", kDownloaderUnit, 299};
    case Site::BatchRequestCompress: return {"BZ2_bzBuffToBuffCompress(...) == BZ_OK", kDownloaderUnit, 0};
  }
  // Reached just for a value outside the enumeration, so the function still returns a usable
  // report.
  return {"unknown assertion site", kDownloaderUnit, 0};
}

void Failed(Site site) {
  const Report report = ReportOf(site);
  platform::AssertionFailed(report.expression, report.unit, report.line);
}

}  // namespace engine_assert
