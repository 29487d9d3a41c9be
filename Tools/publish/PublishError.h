#pragma once
// The one error type of publish: a message that names the file or option at fault.
// main prints it as "publish: <message>" and exits with status 1.

#include <stdexcept>
#include <string>

namespace publish {

class PublishError : public std::runtime_error {
 public:
  explicit PublishError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace publish
