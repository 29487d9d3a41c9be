#pragma once
// The files.xml transfer: the list goes into memory (never to disk), its length,
// size and average speed go to the window. Run's thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Units/DownloaderThread/CurlHandle.h"

class ProgressReporter;

class ListTransfer : public TransferTarget {
 public:
  explicit ListTransfer(ProgressReporter& progress) : progress_(progress) {}
  ListTransfer(const ListTransfer&) = delete;
  ListTransfer& operator=(const ListTransfer&) = delete;

  // Fetches `url` on `handle` into memory, replacing an earlier list, then resets
  // the handle (its connections kept). An HTTP error status is no failure here: its
  // body is the list. Returns libcurl's result; rethrows what a callback threw.
  CURLcode Fetch(CURL* handle, const std::string& url, const DownloadSettings& settings);

  // The received body.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  static std::size_t HeaderCallback(char* line, std::size_t size, std::size_t count, void* target);
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* target);

  ProgressReporter& progress_;
  std::vector<std::uint8_t> bytes_;
};
