// The event scheduler (time order, the order of equal-tick events, same-pass delay-0 events, pools and their
// stale fields, subscribers, failures) and the model registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "fixtures/world_fixture.h"
#include "game/core/heap_queue.h"
#include "game/core/simulation.h"

namespace {

using Tovaro::Core::HeapQueue;
using Tovaro::Core::Simulation;

std::vector<std::string> g_journal;

// Notes its name when it runs; optionally schedules a follow-up or fails.
class Named : public Simulation::Event<Named> {
 public:
  std::string name;
  std::string followUp;        // scheduled with followDelay from Execute when set
  float followDelay = 0.0f;
  bool fail = false;
  bool precondition = true;
  bool Precondition() override { return precondition; }
  void Execute() override {
    g_journal.push_back(name);
    if (fail) throw std::runtime_error("boom in " + name);
    if (!followUp.empty()) {
      Named* next = Simulation::Schedule<Named>(followDelay);
      next->name = followUp;
      next->followUp.clear();
      next->fail = false;
      next->precondition = true;
    }
  }
};

class Other : public Simulation::Event<Other> {
 public:
  int payload = 0;
  void Execute() override { g_journal.push_back("other " + std::to_string(payload)); }
};

// An event that moves itself to a later time while it runs.
class Again : public Simulation::Event<Again> {
 public:
  int runs = 0;
  void Execute() override {
    ++runs;
    g_journal.push_back("again " + std::to_string(runs));
    if (runs == 1) Simulation::Reschedule(this, 0.0f);
  }
};

// Never made through New, so it has no pool.
class Orphan : public Simulation::Event<Orphan> {
 public:
  void Execute() override { g_journal.push_back("orphan"); }
};

class SimulationTest : public testing_support::WorldTest {
 protected:
  SimulationTest() {
    Simulation::ResetForTests();
    g_journal.clear();
  }
  ~SimulationTest() override {
    Simulation::ResetForTests();
    g_journal.clear();
  }
  static Named* Schedule(const std::string& name, float delay = 0.0f) {
    Named* e = Simulation::Schedule<Named>(delay);
    e->name = name;
    e->followUp.clear();
    e->fail = false;
    e->precondition = true;
    return e;
  }
  static std::string Journal() {
    std::string out;
    for (const auto& s : g_journal) out += (out.empty() ? "" : ",") + s;
    return out;
  }
};

TEST_F(SimulationTest, EmptyTickDoesNothing) {
  EXPECT_EQ(Simulation::Tick(), 0);
  EXPECT_TRUE(g_journal.empty());
}

// Equal ticks run in the order the heap procedure yields, not first-in-first-out (two or three happen to be).
TEST_F(SimulationTest, EqualTicksRunInHeapOrder) {
  struct Case {
    int count;
    const char* order;
  };
  for (const Case& c : {Case{2, "A,B"}, Case{3, "A,B,C"}, Case{4, "A,C,B,D"}, Case{5, "A,C,E,B,D"},
                        Case{8, "A,C,G,F,H,E,B,D"}}) {
    g_journal.clear();
    for (int i = 0; i < c.count; ++i) Schedule(std::string(1, char('A' + i)));
    EXPECT_EQ(Simulation::Tick(), 0);
    EXPECT_EQ(Journal(), c.order) << c.count << " events";
  }
}

TEST_F(SimulationTest, RunsInTimeOrderWhenDue) {
  Frame(0.25f);
  Schedule("late", 0.5f);  // due at 0.75
  Schedule("now", 0.0f);   // due at 0.25, the clock exactly
  Schedule("soon", 0.25f); // due at 0.5
  EXPECT_EQ(Simulation::Tick(), 2);
  EXPECT_EQ(Journal(), "now");
  Frame(0.25f);  // 0.5: due exactly
  EXPECT_EQ(Simulation::Tick(), 1);
  EXPECT_EQ(Journal(), "now,soon");
  Frame(0.125f);  // 0.625: not yet
  EXPECT_EQ(Simulation::Tick(), 1);
  Frame(0.125f);
  EXPECT_EQ(Simulation::Tick(), 0);
  EXPECT_EQ(Journal(), "now,soon,late");
}

TEST_F(SimulationTest, DelayZeroScheduledDuringThePassRunsInIt) {
  Named* first = Schedule("first");
  first->followUp = "from execute";
  Schedule("later", 0.5f);
  const engine::EventToken token = Simulation::Event<Named>::OnExecute.Add([](Named& e) {
    if (e.name == "first") {
      Named* n = Simulation::Schedule<Named>(0.0f);
      n->name = "from subscriber";
      n->followUp.clear();
    }
  });
  EXPECT_EQ(Simulation::Tick(), 1);
  EXPECT_EQ(Journal(), "first,from execute,from subscriber");
  // A positive delay waits for a later frame.
  Schedule("waits", 0.1f);
  EXPECT_EQ(Simulation::Tick(), 2);
  EXPECT_EQ(Journal(), "first,from execute,from subscriber");
  engine::EventToken t = token;
  Simulation::Event<Named>::OnExecute.Remove(t);
}

TEST_F(SimulationTest, PoolsAreReusedLastInFirstOut) {
  Named* a = Schedule("a");
  EXPECT_EQ(Simulation::PoolSize<Named>(), 0);  // the first Schedule made the pool and took its object
  Named* b = Schedule("b");                     // before a has run: another new one
  EXPECT_NE(a, b);
  EXPECT_EQ(Simulation::PoolSize<Other>(), -1);
  Simulation::Tick();
  EXPECT_EQ(Simulation::PoolSize<Named>(), 2);
  // a ran first and went back first: b, returned last, comes out first.
  EXPECT_EQ(Simulation::Schedule<Named>(0.0f), b);
  EXPECT_EQ(Simulation::Schedule<Named>(0.0f), a);
  EXPECT_EQ(Simulation::PoolSize<Named>(), 0);
  Named* fresh = Simulation::Schedule<Named>(0.0f);
  EXPECT_NE(fresh, a);
  EXPECT_NE(fresh, b);
}

TEST_F(SimulationTest, ReusedEventKeepsItsOldFields) {
  Other* o = Simulation::Schedule<Other>(0.0f);
  o->payload = 7;
  Simulation::Tick();
  Other* again = Simulation::Schedule<Other>(0.0f);  // the scheduler forgets to set payload
  EXPECT_EQ(again, o);
  Simulation::Tick();
  EXPECT_EQ(Journal(), "other 7,other 7");
}

TEST_F(SimulationTest, SubscribersRunAfterExecuteInOrderAndNotWithoutPrecondition) {
  auto& on = Simulation::Event<Named>::OnExecute;
  engine::EventToken t1 = on.Add([](Named& e) { g_journal.push_back("sub1 " + e.name); });
  engine::EventToken t2 = on.Add([](Named& e) { g_journal.push_back("sub2 " + e.name); });
  Schedule("x");
  Simulation::Tick();
  Schedule("blocked")->precondition = false;
  Simulation::Tick();
  EXPECT_EQ(Journal(), "x,sub1 x,sub2 x");
  EXPECT_EQ(Simulation::PoolSize<Named>(), 1);  // a blocked event is still spent and pooled
  on.Remove(t1);
  on.Remove(t2);
}

TEST_F(SimulationTest, AFailingEventEndsTheTickAndTheRestRunNext) {
  Schedule("A");
  Schedule("B")->fail = true;
  Schedule("C");
  Schedule("D");
  EXPECT_THROW(Simulation::Tick(), std::runtime_error);
  EXPECT_EQ(Journal(), "A,C,B");  // heap order; B failed
  EXPECT_EQ(Simulation::PendingCount(), 1);
  EXPECT_EQ(Simulation::PoolSize<Named>(), 2);  // A and C; B was dropped
  EXPECT_EQ(Simulation::Tick(), 0);
  EXPECT_EQ(Journal(), "A,C,B,D");
}

TEST_F(SimulationTest, AnEventMovedDuringItsOwnRunIsNotPooled) {
  Again* e = Simulation::Schedule<Again>(0.0f);
  e->runs = 0;
  EXPECT_EQ(Simulation::Tick(), 1);  // moved, even with delay 0, to after this moment
  EXPECT_EQ(Simulation::PoolSize<Again>(), 0);
  Frame();
  EXPECT_EQ(Simulation::Tick(), 0);
  EXPECT_EQ(Journal(), "again 1,again 2");
  EXPECT_EQ(Simulation::PoolSize<Again>(), 1);
}

// The same when the event runs late (its tick is behind the clock): moving itself to "now" must still wait for the
// next frame, not run a second time in this pass.
TEST_F(SimulationTest, ALateEventMovedDuringItsOwnRunWaitsForTheNextFrame) {
  Again* e = Simulation::Schedule<Again>(0.0f);
  e->runs = 0;
  Frame(0.5f);
  EXPECT_EQ(Simulation::Tick(), 1);
  EXPECT_EQ(Journal(), "again 1");
  Frame();
  EXPECT_EQ(Simulation::Tick(), 0);
  EXPECT_EQ(Journal(), "again 1,again 2");
}

TEST_F(SimulationTest, RescheduleMovesAPendingEvent) {
  Schedule("A", 0.5f);
  Named* b = Schedule("B", 0.0f);
  Schedule("C", 0.25f);
  Simulation::Reschedule(b, 1.0f);
  Frame(1.0f);
  Simulation::Tick();
  EXPECT_EQ(Journal(), "C,A,B");
}

TEST_F(SimulationTest, AnEventWithoutAPoolIsLoggedAndDropped) {
  engine::LogCapture log;
  auto* orphan = new Orphan();
  Simulation::Reschedule(orphan, 0.0f);  // queued without New: no pool for its type
  EXPECT_EQ(Simulation::Tick(), 0);
  EXPECT_EQ(Journal(), "orphan");
  EXPECT_TRUE(log.Contains("No Pool for: ", engine::LogLevel::Error));
  EXPECT_TRUE(log.Contains("Orphan", engine::LogLevel::Error));
  EXPECT_FALSE(Simulation::HasPool(typeid(Orphan)));
}

TEST_F(SimulationTest, NewDoesNotQueue) {
  Named* e = Simulation::New<Named>();
  EXPECT_EQ(Simulation::PendingCount(), 0);
  EXPECT_EQ(Simulation::PoolSize<Named>(), 0);
  delete e;  // the caller owns what New hands out until it is queued
}

// ---- the model registry ----

struct Settings {
  int value = 3;
};

class Marker : public engine::Component {};

TEST_F(SimulationTest, PlainModelIsMadeOnceAndStaysGoneAfterDestroy) {
  Settings* first = Simulation::GetModel<Settings>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->value, 3);
  first->value = 9;
  EXPECT_EQ(Simulation::GetModel<Settings>(), first);
  Simulation::DestroyModel<Settings>();
  EXPECT_EQ(Simulation::GetModel<Settings>(), nullptr);
  EXPECT_EQ(Simulation::GetModel<Settings>(), nullptr);  // not refilled
  auto replacement = std::make_shared<Settings>();
  Simulation::SetModel(replacement);
  EXPECT_EQ(Simulation::GetModel<Settings>(), replacement.get());
}

TEST_F(SimulationTest, ComponentSlotIsEmptyUntilSetAndAfterItsObjectIsGone) {
  EXPECT_EQ(Simulation::GetModel<Marker>(), nullptr);
  engine::SceneObject* o = world.CreateObject("marker");
  auto* m = o->AddComponent<Marker>();
  Simulation::SetModel<Marker>(m);
  EXPECT_EQ(Simulation::GetModel<Marker>(), m);
  world.Destroy(o);
  Frame();
  EXPECT_EQ(Simulation::GetModel<Marker>(), nullptr);
}

// ---- the heap itself ----

struct Key {
  float tick;
  int id;
  int CompareTo(const Key& o) const { return tick < o.tick ? -1 : (tick > o.tick ? 1 : 0); }
  bool operator==(const Key& o) const { return id == o.id; }
};

TEST(HeapQueue, PopsInAscendingOrderAndRemoveKeepsTheHeap) {
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    HeapQueue<Key> q;
    std::vector<float> ticks;
    const int n = 1 + int(rng() % 40);
    for (int i = 0; i < n; ++i) {
      const float t = float(rng() % 10);  // many equal ticks
      q.Push({t, i});
      ticks.push_back(t);
    }
    // Take a few out from the middle.
    for (int k = 0; k < 3 && q.Count() > 1; ++k) {
      const Key victim = q.items[size_t(rng() % size_t(q.Count()))];
      EXPECT_TRUE(q.Contains(victim));
      ASSERT_TRUE(q.Remove(victim));
      EXPECT_FALSE(q.Contains(victim));
      ticks.erase(std::find(ticks.begin(), ticks.end(), victim.tick));
    }
    std::sort(ticks.begin(), ticks.end());
    std::vector<float> popped;
    while (!q.IsEmpty()) popped.push_back(q.Pop().tick);
    EXPECT_EQ(popped, ticks);
  }
}

}  // namespace
