// Feeds arbitrary bytes to the files.xml reader and to the kept list's element
// reader, each once through the plain-form scanner (with pugixml's tree behind it)
// and once through the tree alone.
// Refusals (boxes) and the exceptions for invalid digests and timestamps are
// expected outcomes; a crash, a leak, or the two readers leaving anything
// different (acceptance, entries, launcher entry, boxes, exception, the elements
// and attributes read) is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "Framework/MessageBox.h"
#include "Tests/support/ListReading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Boxes are answered at once and not shown: the reader's reply to bad input is
  // part of what is fuzzed, its text is not.
  static const bool quiet = [] {
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) {});
    return true;
  }();
  (void)quiet;

  const std::vector<std::uint8_t> list(data, data + size);
  const ListOutcome scanned = ReadWith(list, ListReader::ScanWhenPlain);
  const ListOutcome tree = ReadWith(list, ListReader::TreeOnly);
  if (!(scanned == tree)) {
    std::ostringstream report;
    report << "the scanner read the list as\n" << scanned << "\nthe tree as\n" << tree << '\n';
    std::fputs(report.str().c_str(), stderr);
    std::abort();
  }
  // The kept list's reader, which scans the bytes where they lie.
  const std::string scanned_elements = DescribeElements(list, ListReader::ScanWhenPlain);
  const std::string tree_elements = DescribeElements(list, ListReader::TreeOnly);
  if (scanned_elements != tree_elements) {
    std::fprintf(stderr, "the scanner read the elements as\n%s\nthe tree as\n%s\n", scanned_elements.c_str(),
                 tree_elements.c_str());
    std::abort();
  }
  return 0;
}
