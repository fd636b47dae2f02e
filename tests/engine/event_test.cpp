// Multicast callbacks: order, removal by token, changes to the list while it is being invoked, and subscription
// handles that end their handler whichever of the two dies first.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/core/event.h"

namespace {

TEST(Event, RunsInSubscriptionOrderAndRemovesByToken) {
  engine::Event<int> ev;
  std::vector<std::string> log;
  engine::EventToken a = ev.Add([&](int v) { log.push_back(fmt::format("a{}", v)); });
  engine::EventToken b = ev.Add([&](int v) { log.push_back(fmt::format("b{}", v)); });
  ev.Invoke(1);
  ev.Remove(a);
  EXPECT_EQ(a, 0u);
  ev.Remove(a);  // already gone: ignored
  ev.Invoke(2);
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_EQ(ev.Count(), 1u);
  ev.Remove(b);
  EXPECT_TRUE(ev.Empty());
}

TEST(Event, ChangesDuringInvokeApplyToTheNextOne) {
  engine::Event<> ev;
  std::vector<std::string> log;
  engine::EventToken self = 0, later = 0, victim = 0;
  self = ev.Add([&] {
    log.push_back("self");
    ev.Remove(self);  // removes itself while running
    later = ev.Add([&] { log.push_back("later"); });
    for (int i = 0; i < 64; ++i) ev.Add([] {});  // forces the list to grow under the running handler
    ev.Remove(victim);
  });
  victim = ev.Add([&] { log.push_back("victim"); });
  ev.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"self"}));  // the victim was removed before its turn
  log.clear();
  ev.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"later"}));
}

TEST(Event, NestedInvokeSeesTheSameRules) {
  engine::Event<int> ev;
  std::vector<int> seen;
  ev.Add([&](int depth) {
    seen.push_back(depth);
    if (depth < 3) ev.Invoke(depth + 1);
  });
  ev.Invoke(0);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3}));
}

// A handle ends its handler when it dies, when reset, and when another handle is moved over it; a moved-from handle
// ends nothing.
TEST(Subscription, EndsItsHandlerWhenItGoes) {
  engine::Event<int> ev;
  std::vector<std::string> log;
  auto record = [&](const char* who) { return [&log, who](int v) { log.push_back(fmt::format("{}{}", who, v)); }; };
  {
    engine::Subscription a = ev.Subscribe(record("a"));
    engine::Subscription b = ev.Subscribe(record("b"));
    EXPECT_TRUE(a.Active());
    ev.Invoke(1);
    engine::Subscription moved = std::move(a);  // a is empty now; moved owns the handler
    EXPECT_FALSE(a.Active());
    a.Reset();                                  // ends nothing
    ev.Invoke(2);
    moved = ev.Subscribe(record("c"));          // the old handler ("a") ends, "c" takes its place
    ev.Invoke(3);
    b.Reset();
    EXPECT_FALSE(b.Active());
    ev.Invoke(4);
  }
  ev.Invoke(5);  // every handle is gone
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "b1", "a2", "b2", "b3", "c3", "c4"}));
  EXPECT_TRUE(ev.Empty());
}

// An event that dies first leaves its handles inert: their end (and a reset) touches nothing. Under ASan this is
// the use after free the handle must not have.
TEST(Subscription, OutlivesItsEvent) {
  engine::Subscription kept;
  {
    auto ev = std::make_unique<engine::Event<>>();
    kept = ev->Subscribe([] {});
    EXPECT_TRUE(kept.Active());
  }
  EXPECT_FALSE(kept.Active());
  kept.Reset();
  engine::Subscription cleared;
  engine::Event<> ev;
  cleared = ev.Subscribe([] {});
  ev.Clear();
  EXPECT_FALSE(cleared.Active());
}

// A moved event keeps its subscribers, and their handles still end them on it.
TEST(Subscription, FollowsAMovedEvent) {
  std::optional<engine::Event<>> first(std::in_place);
  int calls = 0;
  engine::Subscription s = first->Subscribe([&] { ++calls; });
  engine::Event<> second = std::move(*first);
  first.reset();
  second.Invoke();
  EXPECT_TRUE(s.Active());
  s.Reset();
  second.Invoke();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(second.Empty());
}

// A handler may drop its own handle, or another's, while the event runs it: the dropped ones are not called again,
// not even later in the same Invoke.
TEST(Subscription, DiesDuringInvoke) {
  engine::Event<> ev;
  std::vector<std::string> log;
  std::optional<engine::Subscription> self, victim;
  self = ev.Subscribe([&] {
    log.push_back("self");
    victim.reset();
    self.reset();  // destroys the handle of the running handler
  });
  victim = ev.Subscribe([&] { log.push_back("victim"); });
  engine::Subscription other = ev.Subscribe([&] { log.push_back("other"); });
  ev.Invoke();
  ev.Invoke();
  EXPECT_EQ(log, (std::vector<std::string>{"self", "other", "other"}));
  EXPECT_EQ(ev.Count(), 1u);
}

}  // namespace
