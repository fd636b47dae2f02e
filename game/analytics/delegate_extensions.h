#pragma once
// Trackers (the handler lists of the analytics dispatcher) and SafeInvoke, which calls every handler even when
// some fail, and then raises one AggregateError holding every failure in handler order.
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Nubra::Analytics {

// Several handler failures at once. what() is "One or more errors occurred." followed by each message in
// parentheses.
class AggregateError : public std::runtime_error {
 public:
  explicit AggregateError(std::vector<std::exception_ptr> failures);
  const std::vector<std::exception_ptr>& InnerExceptions() const { return failures_; }
  // The message of each failure, in order ("unknown error" for a thrown non-exception).
  std::vector<std::string> Messages() const;

 private:
  std::vector<std::exception_ptr> failures_;
};

// A multicast callback whose handlers are keyed by their owner (a back-end), in subscription order.
template <class... Args>
class Tracker {
 public:
  using Handler = std::function<void(Args...)>;

  void Add(const void* owner, Handler handler) { entries_.push_back({owner, std::move(handler)}); }
  // Removes the owner's handler (the last one it added); an unknown owner is ignored.
  void Remove(const void* owner) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (it->owner == owner) {
        entries_.erase(std::next(it).base());
        return;
      }
  }
  bool Empty() const { return entries_.empty(); }
  size_t Count() const { return entries_.size(); }
  void Clear() { entries_.clear(); }
  // A copy: handlers may subscribe or unsubscribe back-ends while a dispatch runs.
  std::vector<Handler> Handlers() const {
    std::vector<Handler> out;
    out.reserve(entries_.size());
    for (auto& e : entries_) out.push_back(e.handler);
    return out;
  }

 private:
  struct Entry {
    const void* owner;
    Handler handler;
  };
  std::vector<Entry> entries_;
};

struct DelegateExtensions {
  // Calls each handler in order; a failing one does not stop the others. Throws AggregateError afterwards when at
  // least one failed.
  template <class... Args, class... Given>
  static void SafeInvoke(const Tracker<Args...>& del, Given&&... args) {
    std::vector<std::exception_ptr> failures;
    for (auto& handler : del.Handlers()) {
      try {
        handler(args...);
      } catch (...) {
        failures.push_back(std::current_exception());
      }
    }
    if (!failures.empty()) throw AggregateError(std::move(failures));
  }
};

}  // namespace Nubra::Analytics
