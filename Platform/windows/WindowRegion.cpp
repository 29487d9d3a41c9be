/*
 * Turns the visible pixels of a bitmap into a GDI region by scanning each row for runs and
 * collecting one rectangle per run. Full batches are built in one call and merged into a growing
 * region, and a last flush adds the remainder. If a batch cannot be built, the growing region is
 * deleted and null comes back.
 */
#include "Platform/windows/WindowRegion.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::win32 {
namespace {

// Rectangles per region made at once: ExtCreateRegion builds one region from many
// rectangles far faster than one CombineRgn per rectangle would.
constexpr std::size_t kRectanglesPerChunk = 2000;

HRGN RegionOfRectangles(const std::vector<RECT>& rectangles) {
  std::vector<std::uint8_t> data(sizeof(RGNDATAHEADER) + rectangles.size() * sizeof(RECT));
  auto* header = reinterpret_cast<RGNDATA*>(data.data());
  header->rdh.dwSize = sizeof(RGNDATAHEADER);
  header->rdh.iType = RDH_RECTANGLES;
  header->rdh.nCount = static_cast<DWORD>(rectangles.size());
  header->rdh.nRgnSize = static_cast<DWORD>(rectangles.size() * sizeof(RECT));
  RECT bounds{0, 0, 0, 0};
  for (const RECT& r : rectangles) {
    // The first rectangle seeds the bounds, since starting from zeros would pin left and top at 0.
    // Right and bottom both 0 can mean "not set yet" because a run ends at 1 or more both ways.
    if (bounds.right == 0 && bounds.bottom == 0) bounds = r;
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
  }
  header->rdh.rcBound = bounds;
  std::memcpy(header->Buffer, rectangles.data(), rectangles.size() * sizeof(RECT));
  return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), header);
}

}  // namespace

HRGN RegionOfMask(const TBitmap& mask) {
  HRGN region = CreateRectRgn(0, 0, 0, 0);  // empty
  if (region == nullptr) return nullptr;
  std::vector<RECT> rectangles;
  const auto flush = [&] {
    if (rectangles.empty()) return true;
    HRGN part = RegionOfRectangles(rectangles);
    rectangles.clear();
    if (part == nullptr) return false;
    CombineRgn(region, region, part, RGN_OR);
    DeleteObject(part);  // temporary regions go right after they are combined
    return true;
  };
  for (int y = 0; y < mask.Height(); ++y) {
    const auto row = mask.Row(y);
    int x = 0;
    const int width = mask.Width();
    while (x < width) {
      while (x < width && row[static_cast<std::size_t>(x)].a == 0) ++x;
      // Right and bottom are exclusive: alphas 0, 5, 5, 0, 9 in row 2 give {1, 2, 3, 3} and {4, 2,
      // 5, 3}.
      const int start = x;
      while (x < width && row[static_cast<std::size_t>(x)].a != 0) ++x;
      if (x > start) rectangles.push_back(RECT{start, y, x, y + 1});
      if (rectangles.size() >= kRectanglesPerChunk && !flush()) {
        DeleteObject(region);
        return nullptr;
      }
    }
  }
  // Adds the last, partly filled batch. A mask with no visible pixels has none and yields the
  // empty region, not null.
  if (!flush()) {
    DeleteObject(region);
    return nullptr;
  }
  return region;
}

}  // namespace platform::win32
