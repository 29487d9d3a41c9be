// The order of the download list: entries above 9 MiB first.
#include <gtest/gtest.h>

#include "Engine/Download/DownloadOrder.h"

namespace {

std::vector<File> List(const std::vector<std::pair<const char*, std::uint64_t>>& entries) {
  std::vector<File> list;
  for (const auto& [path, size] : entries) {
    File entry;
    entry.path = path;
    entry.size = size;
    list.push_back(entry);
  }
  return list;
}

std::vector<std::string> Paths(const std::vector<File>& list) {
  std::vector<std::string> paths;
  for (const File& entry : list) paths.push_back(entry.path);
  return paths;
}

// In the mixed row L1 changes places with s1, giving L1 s1 s2 L2 s3, then L2 with the s1 now in
// second place, giving L1 L2 s2 s1 s3. The entry with the empty path ends the list and has to stay
// last.
TEST(OrderLargeFilesFirst, MovesLargeEntriesForwardBySwaps) {
  // One byte over the limit is the smallest size that counts as large, since the limit itself does
  // not.
  constexpr std::uint64_t large = kLargeFileLimit + 1;
  constexpr std::uint64_t limit = kLargeFileLimit;
  const struct {
    const char* name;
    std::vector<File> list;
    std::vector<std::string> order;
  } cases[] = {
      {"empty list", {}, {}},
      {"only the end marker", List({{"", 0}}), {""}},
      // Large entries keep their order; the small ones are reordered by the swaps.
      {"mixed",
       List({{"s1", 10}, {"L1", large}, {"s2", 20}, {"L2", large}, {"s3", 30}, {"", 0}}),
       {"L1", "L2", "s2", "s1", "s3", ""}},
      {"exactly the limit is not large", List({{"s", limit}, {"L", large}, {"", 0}}), {"L", "s", ""}},
      {"already ordered", List({{"L1", large}, {"L2", large}, {"s", 1}, {"", 0}}), {"L1", "L2", "s", ""}},
      {"only large entries", List({{"L1", large}, {"L2", large}, {"", 0}}), {"L1", "L2", ""}},
  };
  for (const auto& c : cases) {
    // The function reorders its argument and the table is const, so each row works on a copy.
    std::vector<File> list = c.list;
    OrderLargeFilesFirst(list);
    EXPECT_EQ(Paths(list), c.order) << c.name;
  }
}

}  // namespace
