/*
 * Changes environment variables and puts them back on destruction. Both changing methods first
 * record the variable's earlier state, once per name, and the destructor goes through those
 * records.
 */
#include "Tests/support/ScopedEnvironment.h"

#include <cstdlib>

namespace testing_support {

void ScopedEnvironment::Remember(const std::string& name) {
  for (const auto& [saved_name, value] : saved_) {
    if (saved_name == name) return;  // the first value seen is the one to restore
  }
  const char* value = std::getenv(name.c_str());
  // Copied, because setenv may invalidate getenv's pointer. nullopt means "was unset", which
  // differs from an empty value.
  saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
  Remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
  Remember(name);
  ::unsetenv(name.c_str());
}

ScopedEnvironment::~ScopedEnvironment() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

}  // namespace testing_support
