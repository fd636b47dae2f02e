#pragma once
// A multicast callback: handlers run in the order they were added. Add returns a token that removes the handler.
// Invoke works on the list as it was when the call began, minus handlers removed meanwhile: a handler added during
// an Invoke waits for the next one, and one removed during it is not called (its owner may be going away).
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using EventToken = uint64_t;  // 0 is "no subscription"

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  EventToken Add(Handler h) {
    EventToken t = ++lastToken_;
    handlers_.push_back({t, std::move(h)});
    return t;
  }
  // Removes the handler; an unknown or zero token is ignored. Clears the caller's token.
  void Remove(EventToken& token) {
    if (token == 0) return;
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->token == token) {
        if (invoking_ > 0) removedDuringInvoke_ = true;
        handlers_.erase(it);
        break;
      }
    }
    token = 0;
  }
  void Clear() { handlers_.clear(); }
  bool Empty() const { return handlers_.empty(); }
  size_t Count() const { return handlers_.size(); }

  void Invoke(Args... args) {
    if (handlers_.empty()) return;
    // Copy the list: handlers may add or remove handlers while we walk it.
    std::vector<Entry> snapshot = handlers_;
    ++invoking_;
    struct Guard { int& n; ~Guard() { --n; } } guard{invoking_};
    for (auto& e : snapshot) {
      if (removedDuringInvoke_ && !Has(e.token)) continue;
      e.handler(args...);
    }
    if (invoking_ == 1) removedDuringInvoke_ = false;
  }
  void operator()(Args... args) { Invoke(std::forward<Args>(args)...); }

 private:
  struct Entry {
    EventToken token;
    Handler handler;
  };
  bool Has(EventToken t) const {
    for (auto& e : handlers_) if (e.token == t) return true;
    return false;
  }
  std::vector<Entry> handlers_;
  EventToken lastToken_ = 0;
  int invoking_ = 0;
  bool removedDuringInvoke_ = false;
};

}  // namespace engine
