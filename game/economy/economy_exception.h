#pragma once
// The economy library's validation failure. The facade (Economy) catches it and reports Fail with its message;
// any other exception passes through to the caller.
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace Nubra::Economy {

class EconomyException : public std::runtime_error {
 public:
  EconomyException() : std::runtime_error("") {}
  explicit EconomyException(const std::string& message) : std::runtime_error(message) {}
  EconomyException(const std::string& message, std::exception_ptr inner)
      : std::runtime_error(message), inner_(std::move(inner)) {}

  // The failure that caused this one, if any.
  const std::exception_ptr& InnerException() const { return inner_; }

 private:
  std::exception_ptr inner_;
};

}  // namespace Nubra::Economy
