/*
 * Turns captured handler failures into text: once for what(), when the error is built, and anew at
 * each Messages() call.
 */
#include "game/analytics/delegate_extensions.h"

namespace Nubra::Analytics {
namespace {

// An exception_ptr cannot be read directly, so it is rethrown and caught by type. It must not be
// null.
std::string MessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

std::string Summary(const std::vector<std::exception_ptr>& failures) {
  std::string text = "One or more errors occurred.";
  for (auto& f : failures) text += " (" + MessageOf(f) + ")";
  return text;
}

}  // namespace

// The base is built before failures_, so Summary reads the vector before the move empties it.
AggregateError::AggregateError(std::vector<std::exception_ptr> failures)
    : std::runtime_error(Summary(failures)), failures_(std::move(failures)) {}

std::vector<std::string> AggregateError::Messages() const {
  std::vector<std::string> out;
  for (auto& f : failures_) out.push_back(MessageOf(f));
  return out;
}

}  // namespace Nubra::Analytics
