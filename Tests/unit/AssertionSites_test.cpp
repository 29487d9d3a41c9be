// The engine's assertion reports: each named site gives the fixed expression, unit
// and line that shipped launchers report.
#include <gtest/gtest.h>

#include <string>

#include "Engine/AssertionSites.h"

namespace {

using engine_assert::Site;

TEST(AssertionSites, EachSiteReportsItsFixedExpressionUnitAndLine) {
  const struct {
    Site site;
    const char* expression;
    // DigestAfterData and DigestAtStreamEnd share their expression, so only the number, 269
    // against 274, tells the two reports apart; the two MD5_Init sites differ the same way, 246
    // against 299.
    int line;
  } cases[] = {
      {Site::CurlGlobalInit, "curl_global_init(CURL_GLOBAL_DEFAULT) == 0", 376},
      {Site::DigestContext, "EVP_MD_CTX_new() != nullptr", 0},
      {Site::FirstDigestStart, "MD5_Init(&c) == 1", 246},
      {Site::DigestAfterData, "MD5_Update(&c, buffer, sizeof(buffer) - strm.avail_out) == 1", 269},
      {Site::DigestAtStreamEnd, "MD5_Update(&c, buffer, sizeof(buffer) - strm.avail_out) == 1", 274},
      {Site::DigestFinish, "MD5_Final(md, &c) == 1", 275},
      {Site::NextDigestStart, "MD5_Init(&c) == 1", 299},
      {Site::BatchRequestCompress, "BZ2_bzBuffToBuffCompress(...) == BZ_OK", 0},
  };
  for (const auto& c : cases) {
    const engine_assert::Report report = engine_assert::ReportOf(c.site);
    SCOPED_TRACE(c.expression);
    // std::string makes this compare the text; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(std::string(report.expression), c.expression);
    EXPECT_EQ(std::string(report.unit), "Units\\DownloaderThread");
    EXPECT_EQ(report.line, c.line);
  }
}

TEST(AssertionSitesDeathTest, AFailedSiteWritesItsReportAndAborts) {
  // This style starts the test program anew for the child process, so threads of the parent cannot
  // disturb it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The message shows the site's stored expression, not the failed condition 1 + 1 == 3. The
  // pattern is a regular expression inside a C++ literal, so four backslashes match one.
  EXPECT_DEATH(ENGINE_ASSERT(1 + 1 == 3, Site::DigestFinish),
               "Assertion failed: MD5_Final\\(md, &c\\) == 1, file Units\\\\DownloaderThread, line 275");
  // A condition that holds reports nothing.
  ENGINE_ASSERT(1 + 1 == 2, Site::DigestFinish);
}

}  // namespace
