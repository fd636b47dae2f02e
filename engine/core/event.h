#pragma once
// A multicast callback: handlers run in the order they were added. Add returns a token that removes the handler.
// Invoke works on the list as it was when the call began, minus handlers removed meanwhile: a handler added during
// an Invoke waits for the next one, and one removed during it is not called (its owner may be going away).
// Invoking allocates nothing: each handler is held by a shared pointer, copied (not reallocated) for the call, so
// that a handler may add or remove handlers, itself included, while it runs.
#include <cstdint>
#include <functional>
#include <memory>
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
    handlers_.push_back({t, std::make_shared<Handler>(std::move(h))});
    return t;
  }
  // Removes the handler; an unknown or zero token is ignored. Clears the caller's token.
  void Remove(EventToken& token) {
    if (token == 0) return;
    for (size_t i = 0; i < handlers_.size(); ++i) {
      if (handlers_[i].token != token) continue;
      if (invoking_ > 0) {
        handlers_[i].token = 0;  // blanked; dropped when the outermost Invoke ends
        blanked_ = true;
      } else {
        handlers_.erase(handlers_.begin() + long(i));
      }
      break;
    }
    token = 0;
  }
  void Clear() {
    if (invoking_ > 0) {
      for (auto& e : handlers_) e.token = 0;
      blanked_ = true;
    } else {
      handlers_.clear();
    }
  }
  bool Empty() const { return Count() == 0; }
  size_t Count() const {
    size_t n = 0;
    for (auto& e : handlers_) n += e.token != 0;
    return n;
  }

  void Invoke(Args... args) {
    const size_t n = handlers_.size();  // handlers added during the call wait for the next one
    if (n == 0) return;
    ++invoking_;
    struct Guard {
      Event& e;
      ~Guard() {
        if (--e.invoking_ == 0 && e.blanked_) {
          std::erase_if(e.handlers_, [](const Entry& x) { return x.token == 0; });
          e.blanked_ = false;
        }
      }
    } guard{*this};
    for (size_t i = 0; i < n; ++i) {
      if (handlers_[i].token == 0) continue;
      std::shared_ptr<Handler> h = handlers_[i].handler;  // keeps it alive if the list changes under it
      (*h)(args...);
    }
  }
  void operator()(Args... args) { Invoke(std::forward<Args>(args)...); }

 private:
  struct Entry {
    EventToken token;
    std::shared_ptr<Handler> handler;
  };
  std::vector<Entry> handlers_;
  EventToken lastToken_ = 0;
  int invoking_ = 0;
  bool blanked_ = false;
};

}  // namespace engine
