#pragma once
// Environment variables changed for a scope and put back afterwards, so that a
// test can point HOME and the XDG folders of the launcher (and of the programs it
// starts) at a temporary folder. Test helper; main thread, while no other thread
// reads the environment.

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  // Sets `name` to `value` until the scope ends.
  void Set(const std::string& name, const std::string& value);
  // Removes `name` until the scope ends.
  void Unset(const std::string& name);

 private:
  void Remember(const std::string& name);

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testing_support
