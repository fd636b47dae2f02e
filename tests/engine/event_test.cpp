// Multicast callbacks: order, removal by token, and changes to the list while it is being invoked.
#include <gtest/gtest.h>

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

}  // namespace
