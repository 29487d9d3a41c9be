#pragma once
// What the window accepts of a news page. A page beyond any of these is not shown
// (the news place stays empty); the window itself is never affected.

#include <cstddef>
#include <cstdint>

namespace news_limits {

// The page's HTML.
inline constexpr std::size_t kMaxPageBytes = 256 * 1024;
// Style sheets the page links (<link rel="stylesheet">): how many are fetched and
// how large each may be; the ones beyond are left out.
inline constexpr std::size_t kMaxStylesheets = 4;
inline constexpr std::size_t kMaxStylesheetBytes = 128 * 1024;
// Images (<img src>): how many are fetched, how large each file may be, and how
// many bytes all of them may take together; images beyond are left out. Only PNG
// is drawn.
inline constexpr std::size_t kMaxImages = 16;
inline constexpr std::size_t kMaxImageBytes = 512 * 1024;
inline constexpr std::size_t kMaxAllImageBytes = 2 * 1024 * 1024;
inline constexpr std::uint32_t kMaxImageSide = 2048;
// A connection that is not made within the first gives up; the whole fetch
// (page, sheets and images) ends after the second.
inline constexpr long kConnectTimeoutSeconds = 10;
inline constexpr long kFetchTimeoutSeconds = 20;
// The page's structure: elements nested deeper than this, or tables that claim
// more columns or rows than this for one cell, refuse the page (the layout
// recurses through the tree and sizes tables by the cells' claims).
inline constexpr int kMaxDepth = 200;
inline constexpr long kMaxSpan = 100;
inline constexpr std::size_t kMaxElements = 20000;

}  // namespace news_limits
