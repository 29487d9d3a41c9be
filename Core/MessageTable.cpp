/*
 * Guards a replaceable list of texts with one mutex.
 */
#include "Core/MessageTable.h"

#include "Framework/Exception.h"

std::string MessageTable::Get(std::size_t index) const {
  std::lock_guard lock(mutex_);
  if (index >= texts_.size()) throw platform::Exception("List index out of bounds (" + std::to_string(index) + ")");
  // The copy is made under the lock, so a later Assign cannot change the caller's text.
  return texts_[index];
}

std::size_t MessageTable::Count() const {
  std::lock_guard lock(mutex_);
  return texts_.size();
}

void MessageTable::Assign(std::vector<std::string> texts) {
  std::lock_guard lock(mutex_);
  texts_ = std::move(texts);
}
