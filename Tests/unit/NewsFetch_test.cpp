// Fetching the news page: what is fetched with it, what is left out, and the
// pages that are not shown at all.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>

#include "Tests/support/HttpTestServer.h"
#include "Window/NewsFetch.h"
#include "Window/NewsLimits.h"

namespace {

using testing_support::HttpTestServer;
using testing_support::TestReply;

std::string Png(std::uint32_t width, std::uint32_t height) {
  const auto bytes = platform::TPngImage::Create(platform::TPngColorType::RGBA, 8, width, height).SaveToBytes();
  return std::string(bytes.begin(), bytes.end());
}

class NewsFetch : public testing::Test {
 protected:
  // libcurl's global state is set up once before the first test of this suite and released after
  // the last, not around each test.
  static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  static void TearDownTestSuite() { curl_global_cleanup(); }

  // Counts exact matches of the requested path, so "/a.png" does not count a request for
  // "/news/a.png".
  int GetsOf(const std::string& path) const {
    const auto gets = server_.Gets();
    return static_cast<int>(std::count(gets.begin(), gets.end(), path));
  }

  HttpTestServer server_;
  // Passed to every fetch as its stop flag. Each test gets a new fixture, so setting it in one
  // test does not reach the others.
  std::atomic<bool> cancelled_{false};
};

TEST_F(NewsFetch, ThePageComesWithItsSheetsAndPngImagesAndWhatFailsIsLeftOut) {
  // The links mix both ways of resolving an address: "a.png" is taken relative to the page and
  // asks for /news/a.png, while "/img/b.png" starts at the server's root.
  server_.Serve("/news/page.html",
                "<link rel=stylesheet href=\"s.css\"><link rel=stylesheet href=\"/missing.css\">"
                "<img src=\"a.png\"><img src=\"/img/b.png\"><img src=\"c.jpg\"><img src=\"missing.png\">"
                "<img src=\"huge.png\"><img src=\"large.png\"><img src=\"file:///etc/passwd\">");
  server_.Serve("/news/s.css", "h1 { color: red }");
  server_.Serve("/news/a.png", Png(3, 2));
  server_.Serve("/img/b.png", Png(1, 1));
  server_.Serve("/news/c.jpg", "\xff\xd8\xff not a PNG");
  // One pixel wider than allowed, while the next image is one byte longer than allowed, so each
  // goes just past its own limit.
  server_.Serve("/news/huge.png", Png(news_limits::kMaxImageSide + 1, 1));
  server_.Serve("/news/large.png", std::string(news_limits::kMaxImageBytes + 1, 'x'));
  const NewsFetchResult result = FetchNewsPage(server_.BaseUrl() + "news/page.html", cancelled_);
  ASSERT_TRUE(result.content) << result.failure;
  const NewsContent& content = *result.content;
  EXPECT_EQ(content.address, server_.BaseUrl() + "news/page.html");
  ASSERT_EQ(content.stylesheets.size(), 1u);
  // Sheets and images are keyed by the address as written in the page, not by the resolved one.
  EXPECT_EQ(content.stylesheets.at("s.css"), "h1 { color: red }");
  std::vector<std::string> images;
  for (const auto& [name, image] : content.images) images.push_back(name);
  EXPECT_EQ(images, (std::vector<std::string>{"/img/b.png", "a.png"}));
  EXPECT_EQ(content.images.at("a.png").Width(), 3u);
  // The missing sheet was asked for exactly once: it is absent because the request failed, and it
  // was not tried again.
  EXPECT_EQ(GetsOf("/missing.css"), 1);
}

TEST_F(NewsFetch, ImagesBeyondTheLimitsAreNotFetched) {
  std::string page;
  for (std::size_t i = 0; i < news_limits::kMaxImages + 2; ++i) {
    page += "<img src=\"" + std::to_string(i) + ".png\">";
    // Each image as large as allowed: the total is reached after a few.
    std::string big = Png(1, 1);
    // Zero bytes after the small PNG bring the reply to exactly the size limit for one image,
    // which is still accepted.
    big.resize(news_limits::kMaxImageBytes, '\0');
    server_.Serve("/" + std::to_string(i) + ".png", big);
  }
  server_.Serve("/page.html", page);
  const NewsFetchResult result = FetchNewsPage(server_.BaseUrl() + "page.html", cancelled_);
  ASSERT_TRUE(result.content) << result.failure;
  // Whole-number division gives how many full-size images fit into the total. The requests are
  // then the page plus that many images, and since the names count from 0, the image numbered
  // whole is the first one left out.
  const std::size_t whole = news_limits::kMaxAllImageBytes / news_limits::kMaxImageBytes;
  EXPECT_EQ(result.content->images.size(), whole);
  // Nothing beyond the total is asked for.
  EXPECT_EQ(server_.Gets().size(), 1 + whole);
  EXPECT_EQ(GetsOf("/" + std::to_string(whole) + ".png"), 0);
}

TEST_F(NewsFetch, APageThatFailsIsTooLargeTooSlowOrRefusedIsNotShown) {
  // The failure field is only a part of the expected message, looked up with find.
  struct Case {
    const char* what;
    TestReply reply;
    const char* failure;
  };
  TestReply stalled;
  stalled.body = "<h1>News</h1>" + std::string(1000, ' ');
  // The body is 1013 characters long, so a stall at 10 leaves the reply unfinished until the time
  // limit runs out.
  stalled.stallAfter = 10;
  std::string deep;
  // 300 unclosed elements nest past the depth of 200 but take only 1500 characters, so the page
  // size limit does not come into play.
  for (int i = 0; i < 300; ++i) deep += "<div>";
  // The messages spell out the limits as numbers, so a change to kMaxPageBytes needs a change to
  // the text here too.
  const Case cases[] = {
      {"not found", TestReply{"gone", 404}, "the server answered 404"},
      {"too large", TestReply{std::string(news_limits::kMaxPageBytes + 1, 'x')}, "is larger than 262144 bytes"},
      {"too slow", stalled, "the fetch's time was up"},
      {"nested too deep", TestReply{deep}, "nests elements deeper than 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_.Serve("/page.html", c.reply);
    const NewsFetchResult result =
        FetchNewsPage(server_.BaseUrl() + "page.html", cancelled_, std::chrono::milliseconds(1500));
    EXPECT_FALSE(result.content);
    EXPECT_NE(result.failure.find(c.failure), std::string::npos) << result.failure;
  }
  // An address that is not on the web server fails as well, and the message has to name it.
  const NewsFetchResult refused = FetchNewsPage("file:///etc/hostname", cancelled_);
  EXPECT_FALSE(refused.content);
  EXPECT_NE(refused.failure.find("file:///etc/hostname: "), std::string::npos) << refused.failure;
  // The flag is set before the fetch starts and the page served is a good one, so the missing
  // content can be put down to the cancelling.
  cancelled_ = true;
  server_.Serve("/page.html", "<h1>News</h1>");
  EXPECT_FALSE(FetchNewsPage(server_.BaseUrl() + "page.html", cancelled_).content);
}

}  // namespace
