#pragma once
// The files.xml transfer: the list goes into memory (never to disk), its length,
// size and average speed go to the window. Run's thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Download/CurlHandle.h"

class ProgressReporter;

// The largest files.xml taken (far above a list of 100,000 entries, about 11 MB):
// anything longer is refused before it can exhaust memory.
inline constexpr std::uint64_t kLargestList = TransferLimits{}.largestList;

class ListTransfer : public TransferTarget {
 public:
  explicit ListTransfer(ProgressReporter& progress) : progress_(progress) {}
  ListTransfer(const ListTransfer&) = delete;
  ListTransfer& operator=(const ListTransfer&) = delete;

  // Fetches `url` on `handle` into memory, replacing an earlier list, then resets
  // the handle (its connections kept). An HTTP error status is no failure here: its
  // body is the list. Returns libcurl's result; rethrows what a callback threw.
  CURLcode Fetch(CURL* handle, const std::string& url, const DownloadSettings& settings);

  // Why the last fetch failed, for a line of the failure box: the list's size
  // limit, libcurl's reason or the HTTP status, with the address.
  std::string FailureText() const { return refusal_.empty() ? FailureCause() : refusal_; }

  // The received body.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Hands the received body over (the transfer keeps nothing).
  std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  static std::size_t HeaderCallback(char* line, std::size_t size, std::size_t count, void* target);
  static std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* target);

  // Refuses the list when it would pass the settings' largest list (kLargestList
  // unless a test shortened it); true when it fits.
  bool Fits(std::uint64_t length);

  ProgressReporter& progress_;
  std::vector<std::uint8_t> bytes_;
  std::string refusal_;
  std::uint64_t largestList_ = kLargestList;
};
