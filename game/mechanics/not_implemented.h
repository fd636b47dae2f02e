#pragma once
// Raised by operations that a kind does not offer (the two-sided layouts of character and token organizers, the
// transport notices of money tokens). No caller in the game invokes them.
#include <stdexcept>

namespace Tovaro {

class NotImplementedError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace Tovaro
