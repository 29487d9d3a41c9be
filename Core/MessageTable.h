#pragma once
// The message table: the texts of the current language, read by index.
//
// The window refills it on the main thread when the language changes while an
// update run may read it from its own thread; one lock covers the whole refill and
// each read, so a reader never sees a half-filled table.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class MessageTable {
 public:
  MessageTable() = default;
  explicit MessageTable(std::vector<std::string> texts) : texts_(std::move(texts)) {}
  MessageTable(const MessageTable&) = delete;
  MessageTable& operator=(const MessageTable&) = delete;

  // Entry `index`. Any thread. Throws platform::Exception
  // "List index out of bounds (index)" when the table has no such entry.
  std::string Get(std::size_t index) const;
  std::size_t Count() const;
  // Replaces every entry at once. Main thread.
  void Assign(std::vector<std::string> texts);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};
