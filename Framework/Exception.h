#pragma once
// The class library's base exception: a short English message, shown by the
// application's standard exception display (ShowExceptionBox) where it is caught.

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  const char* Message() const noexcept { return what(); }
};

}  // namespace platform
