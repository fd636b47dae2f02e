#pragma once
// A multicast callback: handlers run in the order they were added.
//
// Two ways to subscribe:
// - Subscribe returns a `Subscription`, the usual way for a component: the handler stays while the handle lives and
//   goes when it dies (or is reset, or moved over), so an owner that keeps the handle as a member can never leave a
//   handler behind that points at it. The handle is safe in either order of destruction: an event that dies first
//   leaves its handles inert (they end nothing and report !Active()), and a handle may die inside the event's own
//   Invoke, in the handler itself included.
// - Add returns a bare token for handlers that live as long as the event (a button's own click handler); Remove
//   takes it back.
//
// Invoke works on the list as it was when the call began, minus handlers removed meanwhile: a handler added during
// an Invoke waits for the next one, and one removed during it is not called (its owner may be going away).
// Invoking allocates nothing: each handler is held by a shared pointer, copied (not reallocated) for the call, so
// that a handler may add or remove handlers, itself included, while it runs.
// An Event is moved, never copied (a copy would duplicate handlers that their subscriptions could not end); its
// subscriptions follow it when it moves.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

using EventToken = uint64_t;  // 0 is "no subscription"

namespace detail {
// What a Subscription reaches its event through; the event owns it, so the handle's weak pointer expires with it.
struct EventLink {
  virtual ~EventLink() = default;
  virtual void Unsubscribe(EventToken token) = 0;
  virtual bool Has(EventToken token) const = 0;
};
}  // namespace detail

// Ends one handler of one event when it dies. Moved, never copied; a default-made handle holds nothing.
class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& o) noexcept : link_(std::move(o.link_)), token_(std::exchange(o.token_, 0)) {}
  // Ends what this handle held, then takes over the other's subscription.
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      link_ = std::move(o.link_);
      token_ = std::exchange(o.token_, 0);
    }
    return *this;
  }
  ~Subscription() { Reset(); }

  // Ends the subscription now; a no-op on an empty handle or once the event is gone.
  void Reset() noexcept {
    if (token_ == 0) return;
    if (auto link = link_.lock()) link->Unsubscribe(token_);
    link_.reset();
    token_ = 0;
  }
  // True while the handler is still on its event's list (false once the event died or cleared its list).
  bool Active() const {
    if (token_ == 0) return false;
    auto link = link_.lock();
    return link && link->Has(token_);
  }

 private:
  template <class...>
  friend class Event;
  Subscription(std::weak_ptr<detail::EventLink> link, EventToken token) : link_(std::move(link)), token_(token) {}

  std::weak_ptr<detail::EventLink> link_;
  EventToken token_ = 0;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  // Moving is allowed outside an Invoke only; the subscriptions follow the moved event.
  Event(Event&& o) noexcept
      : handlers_(std::move(o.handlers_)), lastToken_(o.lastToken_), link_(std::move(o.link_)) {
    if (link_) link_->event = this;
  }
  Event& operator=(Event&& o) noexcept {
    if (this != &o) {
      handlers_ = std::move(o.handlers_);
      lastToken_ = o.lastToken_;
      link_ = std::move(o.link_);  // the old link dies here, leaving this event's former subscriptions inert
      if (link_) link_->event = this;
    }
    return *this;
  }

  // Adds a handler that stays until the returned handle dies or is reset.
  Subscription Subscribe(Handler h) {
    if (!link_) link_ = std::make_shared<Link>(this);
    return Subscription(link_, Add(std::move(h)));
  }

  EventToken Add(Handler h) {
    EventToken t = ++lastToken_;
    handlers_.push_back({t, std::make_shared<Handler>(std::move(h))});
    return t;
  }
  // Removes the handler; an unknown or zero token is ignored. Clears the caller's token.
  void Remove(EventToken& token) {
    RemoveToken(token);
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
  struct Link final : detail::EventLink {
    explicit Link(Event* e) : event(e) {}
    void Unsubscribe(EventToken token) override { event->RemoveToken(token); }
    bool Has(EventToken token) const override {
      for (auto& e : event->handlers_)
        if (e.token == token) return true;
      return false;
    }
    Event* event;
  };

  void RemoveToken(EventToken token) {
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
  }

  std::vector<Entry> handlers_;
  EventToken lastToken_ = 0;
  int invoking_ = 0;
  bool blanked_ = false;
  std::shared_ptr<Link> link_;  // made at the first Subscribe; its death expires every handle
};

}  // namespace engine
