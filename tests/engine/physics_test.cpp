// Trigger enter/stay/exit on both objects (walk through, stand still, switched off or destroyed inside), body
// kinds (dynamic velocity, driven by its transform, static), layers, and collider world boxes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/world.h"
#include "fixtures/world_fixture.h"

using engine::BodyKind;
using engine::BoxCollider;
using engine::CircleCollider;
using engine::Collider;
using engine::Component;
using engine::Rigidbody;
using engine::SceneObject;
using engine::Transform;

namespace {

struct Counts {
  int enter = 0, stay = 0, exit = 0;
  bool operator==(const Counts&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << "{enter " << c.enter << ", stay " << c.stay << ", exit " << c.exit << "}";
}

// Everything the trigger calls said, kept outside the components so that it outlives destroyed objects.
struct Tally {
  std::map<std::string, Counts> calls;  // "listener<-other"
  std::vector<std::string> order;       // "listener:Enter:other"
  int steps = 0;                        // fixed steps seen
  Counts Of(const std::string& listener, const std::string& other) { return calls[listener + "<-" + other]; }
};

struct TriggerLog : Component {
  std::shared_ptr<Tally> tally;
  std::string tag;  // defaults to the object name
  std::function<void(TriggerLog&, Collider&)> onEnter, onStay, onExit;
  std::string Me() const { return tag.empty() ? name() : tag; }
  void Note(const char* what, Collider& o) {
    tally->order.push_back(Me() + ":" + what + ":" + o.name());
  }
  void OnTriggerEnter(Collider& o) override {
    tally->calls[Me() + "<-" + o.name()].enter++;
    Note("Enter", o);
    if (onEnter) onEnter(*this, o);
  }
  void OnTriggerStay(Collider& o) override {
    tally->calls[Me() + "<-" + o.name()].stay++;
    if (onStay) onStay(*this, o);
  }
  void OnTriggerExit(Collider& o) override {
    tally->calls[Me() + "<-" + o.name()].exit++;
    Note("Exit", o);
    if (onExit) onExit(*this, o);
  }
};

struct StepCounter : Component {
  std::shared_ptr<Tally> tally;
  void FixedUpdate() override { tally->steps++; }
};

// A world with its physics; helpers make zones (static trigger boxes) and walkers (a body and a circle).
struct PhysicsRig : testing_support::WorldRig {
  engine::PhysicsWorld physics{world};
  std::shared_ptr<Tally> tally = std::make_shared<Tally>();

  PhysicsRig() { world.CreateObject("counter")->AddComponent<StepCounter>()->tally = tally; }

  TriggerLog* Listen(SceneObject* o) {
    auto* l = o->AddComponent<TriggerLog>();
    l->tally = tally;
    return l;
  }
  SceneObject* Zone(const std::string& name, glm::vec3 pos, glm::vec2 size = {2, 2}) {
    SceneObject* o = world.CreateObject(name);
    o->transform().SetPosition(pos);
    auto* b = o->AddComponent<BoxCollider>();
    b->size = {size.x, 1.0f, size.y};
    b->isTrigger = true;
    Listen(o);
    return o;
  }
  SceneObject* Walker(const std::string& name, glm::vec3 pos, BodyKind kind = BodyKind::Dynamic,
                      bool trigger = false) {
    SceneObject* o = world.CreateObject(name);
    o->transform().SetPosition(pos);
    o->AddComponent<CircleCollider>()->radius = 0.25f;
    o->GetComponent<CircleCollider>()->isTrigger = trigger;
    o->AddComponent<Rigidbody>(kind);
    Listen(o);
    return o;
  }
  Rigidbody* Body(SceneObject* o) { return o->GetComponent<Rigidbody>(); }
};

struct PhysicsTest : ::testing::Test, PhysicsRig {};

// ---- trigger counts ----

TEST_F(PhysicsTest, WalkThroughEntersOnceStaysEveryStepInsideAndExitsOnceOnBothObjects) {
  Zone("zone", {0, 0, 0});
  SceneObject* w = Walker("walker", {-3, 0, 0});
  Body(w)->SetVelocity({3, 0, 0});
  Listen(w)->tag = "probe";
  int enteredAt = -1, exitedAt = -1;
  auto* zoneLog = world.Find("zone")->GetComponent<TriggerLog>();
  zoneLog->onEnter = [&](TriggerLog&, Collider&) { enteredAt = tally->steps; };
  zoneLog->onExit = [&](TriggerLog&, Collider&) { exitedAt = tally->steps; };
  RunFor(2.0f);
  ASSERT_GT(exitedAt, enteredAt);
  EXPECT_NEAR(exitedAt - enteredAt, 42, 2);  // 2.5 units of overlap at 3 per second, in 0.02 s steps
  const Counts expect{1, exitedAt - enteredAt, 1};  // a stay on every step from the entering one to the last inside
  EXPECT_EQ(tally->Of("zone", "walker"), expect);
  EXPECT_EQ(tally->Of("walker", "zone"), expect);
  // Every component of the object hears it, not only the first.
  EXPECT_EQ(tally->Of("probe", "zone"), expect);
  EXPECT_EQ(tally->order, (std::vector<std::string>{"zone:Enter:walker", "walker:Enter:zone", "probe:Enter:zone",
                                                     "zone:Exit:walker", "walker:Exit:zone", "probe:Exit:zone"}));
}

TEST_F(PhysicsTest, AThrowingTriggerCallIsLoggedAndTheOthersAndTheFrameGoOn) {
  // A game bug in one listener must not take the rest of the dispatch, or the frame, down with it.
  Zone("zone", {0, 0, 0});
  SceneObject* w = Walker("walker", {0.5f, 0, 0});
  w->GetComponent<TriggerLog>()->onEnter = [](TriggerLog&, Collider&) { throw std::runtime_error("bad listener"); };
  int updates = 0;
  struct Counter : Component {
    int* n = nullptr;
    void Update() override { ++*n; }
  };
  world.CreateObject("after")->AddComponent<Counter>()->n = &updates;
  engine::LogCapture cap;
  EXPECT_NO_THROW(RunFor(0.1f));
  EXPECT_TRUE(cap.Contains("OnTriggerEnter in 'walker': bad listener", engine::LogLevel::Error));
  EXPECT_EQ(tally->Of("zone", "walker").enter, 1);
  EXPECT_EQ(tally->Of("walker", "zone").enter, 1);
  EXPECT_GT(tally->Of("walker", "zone").stay, 0);
  EXPECT_GT(updates, 0);
}

TEST_F(PhysicsTest, StandingStillInsideStaysOncePerFixedStepWhateverTheFrameRate) {
  Zone("zone", {0, 0, 0});
  Walker("walker", {0.5f, 0, 0});
  // Frames of uneven length: zero, one or several fixed steps each.
  for (float dt : {0.005f, 0.05f, 0.013f, 0.1f, 0.02f, 0.031f, 0.007f, 0.07f}) Frame(dt);
  ASSERT_GT(tally->steps, 10);
  EXPECT_EQ(tally->Of("zone", "walker"), (Counts{1, tally->steps, 0}));
  EXPECT_EQ(tally->Of("walker", "zone"), (Counts{1, tally->steps, 0}));
  EXPECT_EQ(physics.overlapCount(), 1u);
}

// Components that answer only some of the three calls hear those and only those, and a component added to an
// object in the middle of an overlap hears the rest of it, even when nothing on that object answered before.
TEST_F(PhysicsTest, ComponentsHearTheCallsTheyAnswerAndOnesAddedMidOverlapHearTheRest) {
  struct StayOnly : Component {
    int stays = 0;
    void OnTriggerStay(Collider&) override { ++stays; }
  };
  struct ExitOnly : Component {
    int exits = 0;
    void OnTriggerExit(Collider&) override { ++exits; }
  };
  SceneObject* zone = world.CreateObject("zone");  // no component of its own answers anything
  auto* box = zone->AddComponent<BoxCollider>();
  box->size = {2, 1, 2};
  box->isTrigger = true;
  SceneObject* w = world.CreateObject("walker");
  w->transform().SetPosition({0.5f, 0, 0});
  w->AddComponent<CircleCollider>()->radius = 0.25f;
  w->AddComponent<Rigidbody>(BodyKind::Driven);
  auto* stayOnly = w->AddComponent<StayOnly>();
  auto* exitOnly = w->AddComponent<ExitOnly>();

  RunFor(0.2f);
  ASSERT_EQ(physics.overlapCount(), 1u);
  const int inside = tally->steps;
  EXPECT_EQ(stayOnly->stays, inside);
  TriggerLog* late = Listen(zone);
  late->tag = "late";
  RunFor(0.2f);
  EXPECT_EQ(tally->Of("late", "walker"), (Counts{0, tally->steps - inside, 0}));
  auto* stayLate = w->AddComponent<StayOnly>();
  const int before = tally->steps;
  RunFor(0.1f);
  EXPECT_EQ(stayLate->stays, tally->steps - before);
  EXPECT_GT(stayLate->stays, 0);
  w->transform().SetPosition({5, 0, 5});
  RunFor(0.1f);
  EXPECT_EQ(tally->Of("late", "walker").exit, 1) << "the zone's side heard the Enter (before it had a listener)";
  EXPECT_EQ(exitOnly->exits, 1);
  EXPECT_EQ(stayOnly->stays, tally->steps - 5);  // every step until it left
}

// Two colliders that both move every step (a trigger carried by one character over another character) overlap
// once, whichever was made first: one Enter to each side, a Stay every step together, one Exit when one stops and
// the other walks off.
TEST_F(PhysicsTest, TwoMovingCollidersOverlapAsOnePairWhicheverWasMadeFirst) {
  for (bool triggerFirst : {true, false}) {
    PhysicsRig rig;
    SceneObject* first = rig.Walker(triggerFirst ? "carrier" : "walker", {0, 0, 0}, BodyKind::Driven, triggerFirst);
    SceneObject* second = rig.Walker(triggerFirst ? "walker" : "carrier", {0.3f, 0, 0}, BodyKind::Driven, !triggerFirst);
    SceneObject* carrier = triggerFirst ? first : second;
    SceneObject* walker = triggerFirst ? second : first;
    const std::string order = triggerFirst ? "trigger made first" : "trigger made second";
    auto stepsUntil = [&](int n, float dxCarrier, float dxWalker) {
      const int until = rig.tally->steps + n;
      while (rig.tally->steps < until) {
        carrier->transform().Translate({dxCarrier, 0, 0});
        walker->transform().Translate({dxWalker, 0, 0});
        rig.Frame(0.02f);
      }
    };
    stepsUntil(1, 0.05f, 0.05f);
    const int met = rig.tally->steps;
    stepsUntil(20, 0.05f, 0.05f);
    EXPECT_EQ(rig.physics.overlapCount(), 1u) << order;
    const int together = rig.tally->steps - met + 1;
    stepsUntil(20, 0.0f, 0.1f);  // the carrier stops, the walker goes on: apart after a few steps
    const Counts c = rig.tally->Of("carrier", "walker"), w = rig.tally->Of("walker", "carrier");
    EXPECT_EQ(c, w) << order;
    EXPECT_EQ(c.enter, 1) << order;
    EXPECT_EQ(c.exit, 1) << order;
    EXPECT_GT(c.stay, together) << order << ": a stay on every step together, and some while it walked off";
    EXPECT_LT(c.stay, together + 10) << order;
    EXPECT_EQ(rig.physics.overlapCount(), 0u) << order;
  }
}

// A collider or body that changes only through its parent, or only turns, is seen where it is now: the pose read
// from a transform is kept only while the transform stays as it was.
struct PoseChange {
  const char* name;
  bool onBody;  // the bar is a driven body's own collider; else a static collider on a child of a plain parent
  std::function<void(Transform&)> apply;  // to the parent, or to the body
};
void PrintTo(const PoseChange& c, std::ostream* os) { *os << c.name; }
class PhysicsPoseTest : public ::testing::TestWithParam<PoseChange> {};

TEST_P(PhysicsPoseTest, ABarChangedThroughItsParentOrTurnedIsSeenWhereItIsNow) {
  PhysicsRig rig;
  // A bar 4 long in x and 0.2 deep in z at the origin; a small probe at z = 1.5 that it does not reach yet.
  SceneObject* holder = rig.world.CreateObject("holder");
  SceneObject* bar = GetParam().onBody ? holder : rig.world.CreateObject("bar", &holder->transform());
  auto* box = bar->AddComponent<BoxCollider>();
  box->size = {4, 1, 0.2f};
  box->isTrigger = true;
  if (GetParam().onBody) holder->AddComponent<Rigidbody>(BodyKind::Driven);
  rig.Listen(bar);
  SceneObject* probe = rig.world.CreateObject("probe");
  probe->transform().SetPosition({0, 0, 1.5f});
  probe->AddComponent<CircleCollider>()->radius = 0.1f;
  probe->AddComponent<Rigidbody>(BodyKind::Driven);
  rig.RunFor(0.1f);
  ASSERT_EQ(rig.tally->Of(bar->name(), "probe").enter, 0);
  GetParam().apply(holder->transform());
  rig.RunFor(0.1f);
  EXPECT_EQ(rig.tally->Of(bar->name(), "probe").enter, 1);
  EXPECT_EQ(rig.physics.overlapCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsPoseTest,
    ::testing::Values(
        PoseChange{"ParentMoves", false, [](Transform& t) { t.SetPosition({0, 0, 1.5f}); }},
        PoseChange{"ParentTurns", false, [](Transform& t) { t.SetRotation(engine::EulerToQuat({0, 90, 0})); }},
        PoseChange{"ParentGrows", false, [](Transform& t) { t.SetLocalScale({1, 1, 20}); }},
        PoseChange{"BodyTurnsInPlace", true, [](Transform& t) { t.SetRotation(engine::EulerToQuat({0, 90, 0})); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Something inside a zone goes away: the side that stays hears one Exit at once, the side that goes hears none,
// and nothing is called for the pair afterwards.
struct GoneCase {
  const char* name;
  bool zoneGoes;  // else the walker goes
  enum How { Destroy, Deactivate, DisableCollider, DeactivateParent } how;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class PhysicsGoneTest : public ::testing::TestWithParam<GoneCase> {};

TEST_P(PhysicsGoneTest, TheOtherSideHearsOneExitAndNothingMore) {
  const GoneCase& gc = GetParam();
  PhysicsRig rig;
  SceneObject* parent = rig.world.CreateObject("parent");
  SceneObject* zone = rig.Zone("zone", {0, 0, 0});
  SceneObject* walker = rig.Walker("walker", {0.2f, 0, 0});
  SceneObject* goes = gc.zoneGoes ? zone : walker;
  const std::string stay = gc.zoneGoes ? "walker" : "zone", go = gc.zoneGoes ? "zone" : "walker";
  goes->transform().SetParent(&parent->transform());
  rig.RunFor(0.2f);
  const Counts before = rig.tally->Of(stay, go);
  ASSERT_EQ(before.enter, 1);
  ASSERT_EQ(before.exit, 0);

  switch (gc.how) {
    case GoneCase::Destroy:
      rig.world.Destroy(goes);
      rig.Frame();  // takes effect at the end of the frame; until then the pair still stays
      break;
    case GoneCase::Deactivate:
      goes->SetActive(false);
      break;
    case GoneCase::DisableCollider:
      goes->GetComponent<Collider>()->SetEnabled(false);
      break;
    case GoneCase::DeactivateParent:
      parent->SetActive(false);
      break;
  }
  // Switching off sends the exit at once, within the call.
  EXPECT_EQ(rig.tally->Of(stay, go).exit, 1);
  const Counts after = rig.tally->Of(stay, go);
  rig.RunFor(0.5f);
  EXPECT_EQ(rig.tally->Of(stay, go), after) << "calls after the object went";
  EXPECT_EQ(rig.tally->Of(go, stay).exit, 0) << "the object that went is told nothing";
  EXPECT_EQ(rig.physics.overlapCount(), 0u);

  // Coming back (where it can) is a fresh entry.
  if (gc.how == GoneCase::Destroy) return;
  if (gc.how == GoneCase::Deactivate) goes->SetActive(true);
  if (gc.how == GoneCase::DisableCollider) goes->GetComponent<Collider>()->SetEnabled(true);
  if (gc.how == GoneCase::DeactivateParent) parent->SetActive(true);
  rig.RunFor(0.1f);
  EXPECT_EQ(rig.tally->Of(stay, go).enter, 2);
  EXPECT_EQ(rig.tally->Of(stay, go).exit, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsGoneTest,
    ::testing::Values(GoneCase{"WalkerDestroyed", false, GoneCase::Destroy},
                      GoneCase{"WalkerDeactivated", false, GoneCase::Deactivate},
                      GoneCase{"WalkerColliderDisabled", false, GoneCase::DisableCollider},
                      GoneCase{"WalkerParentDeactivated", false, GoneCase::DeactivateParent},
                      GoneCase{"ZoneDestroyed", true, GoneCase::Destroy},
                      GoneCase{"ZoneDeactivated", true, GoneCase::Deactivate},
                      GoneCase{"ZoneColliderDisabled", true, GoneCase::DisableCollider}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, CallsThatSwitchThingsOffMidDispatchLeaveConsistentCounts) {
  // The zone's enter handler switches the walker off: the zone hears its exit at once, no stay follows, and the
  // walker, which had not yet heard the enter, hears nothing at all. A second zone overlapping the same walker
  // gets its exit too.
  SceneObject* zone = Zone("zone", {0, 0, 0});
  Zone("zone2", {0.5f, 0, 0});
  SceneObject* w = Walker("walker", {0.4f, 0, 0});
  zone->GetComponent<TriggerLog>()->onEnter = [](TriggerLog&, Collider& other) { other.gameObject().SetActive(false); };
  RunFor(0.1f);
  EXPECT_EQ(tally->Of("zone", "walker"), (Counts{1, 0, 1}));
  EXPECT_EQ(tally->Of("walker", "zone"), (Counts{}));
  EXPECT_EQ(tally->Of("zone2", "walker").exit, tally->Of("zone2", "walker").enter);
  EXPECT_FALSE(w->activeSelf());
  EXPECT_EQ(physics.overlapCount(), 0u);
}

// A stay call that cuts pairs in the middle of a step's dispatch (switching a collider off, or destroying an object
// at once): from the cut on, nothing is said about a pair that is gone, neither to the later listeners of the same
// object nor to the pairs whose turn comes later in the step; the pairs still standing go on being heard.
struct MidStayCase {
  const char* name;
  enum What { DisableOtherWalker, DestroyZoneAtOnce } what;
};
void PrintTo(const MidStayCase& c, std::ostream* os) { *os << c.name; }
class PhysicsMidStayTest : public ::testing::TestWithParam<MidStayCase> {};

TEST_P(PhysicsMidStayTest, NothingIsHeardAboutAPairOnceItIsGone) {
  const MidStayCase& mc = GetParam();
  PhysicsRig rig;
  SceneObject* zone = rig.Zone("zone", {0, 0, 0});
  SceneObject* w1 = rig.Walker("w1", {0.3f, 0, 0});
  SceneObject* w2 = rig.Walker("w2", {-0.3f, 0, 0});
  rig.Listen(zone)->tag = "zone-second";  // a later listener of the same object
  rig.RunFor(0.1f);
  ASSERT_EQ(rig.tally->Of("zone", "w1").enter, 1);
  ASSERT_EQ(rig.tally->Of("zone", "w2").enter, 1);
  std::vector<std::string> after;  // every call made after the cut
  bool cut = false;
  auto* first = zone->GetComponent<TriggerLog>();
  first->onStay = [&](TriggerLog&, Collider& other) {
    if (cut || other.gameObject().name() != "w1") return;
    cut = true;
    if (mc.what == MidStayCase::DisableOtherWalker) w2->GetComponent<Collider>()->SetEnabled(false);
    if (mc.what == MidStayCase::DestroyZoneAtOnce) rig.world.DestroyImmediate(zone);
  };
  for (SceneObject* o : {w1, w2})
    o->GetComponent<TriggerLog>()->onStay = [&](TriggerLog& me, Collider& other) {
      if (cut) after.push_back(me.Me() + "<-" + other.name());
    };
  const Counts secondBefore = rig.tally->Of("zone-second", "w2");
  const Counts secondW1Before = rig.tally->Of("zone-second", "w1");
  rig.Frame();
  rig.Frame();
  ASSERT_TRUE(cut);
  if (mc.what == MidStayCase::DisableOtherWalker) {
    EXPECT_EQ(rig.tally->Of("zone", "w2").exit, 1);
    EXPECT_EQ(rig.tally->Of("zone-second", "w2").exit, 1);
    // w2's pair may have been heard earlier in the cutting step, but never after its exit.
    EXPECT_LE(rig.tally->Of("zone-second", "w2").stay, secondBefore.stay + 1);
    for (const std::string& a : after) EXPECT_NE(a.find("w1<-zone"), std::string::npos) << "heard after the cut: " << a;
    EXPECT_GT(rig.tally->Of("zone", "w1").stay, 0);
    EXPECT_EQ(rig.physics.overlapCount(), 1u);  // zone and w1 go on
  } else {
    EXPECT_TRUE(after.empty()) << "heard after the zone was destroyed: " << after.front();
    EXPECT_EQ(rig.tally->Of("zone-second", "w1"), secondW1Before) << "a listener of the destroyed object was called";
    EXPECT_EQ(rig.physics.overlapCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsMidStayTest,
                         ::testing::Values(MidStayCase{"AnotherWalkerSwitchedOff", MidStayCase::DisableOtherWalker},
                                           MidStayCase{"TheListenersObjectDestroyedAtOnce",
                                                       MidStayCase::DestroyZoneAtOnce}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- which pairs report ----

struct PairCase {
  const char* name;
  bool aTrigger;
  int aBody;  // -1 none (a static collider of its own), else a BodyKind
  bool bTrigger;
  int bBody;
  bool reports;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PhysicsPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(PhysicsPairTest, ReportsWhenOneIsATriggerAndOneMoves) {
  const PairCase& pc = GetParam();
  PhysicsRig rig;
  auto make = [&](const char* name, bool trigger, int body, glm::vec3 pos) {
    SceneObject* o = rig.world.CreateObject(name);
    o->transform().SetPosition(pos);
    auto* c = o->AddComponent<BoxCollider>();
    c->isTrigger = trigger;
    if (body >= 0) o->AddComponent<Rigidbody>(BodyKind(body));
    rig.Listen(o);
    return o;
  };
  make("a", pc.aTrigger, pc.aBody, {0, 0, 0});
  make("b", pc.bTrigger, pc.bBody, {0.5f, 0, 0});
  rig.RunFor(0.1f);
  EXPECT_EQ(rig.tally->Of("a", "b").enter, pc.reports ? 1 : 0);
  EXPECT_EQ(rig.tally->Of("b", "a").enter, pc.reports ? 1 : 0);
}

constexpr int kNone = -1, kStatic = int(BodyKind::Static), kDyn = int(BodyKind::Dynamic),
              kDriven = int(BodyKind::Driven);
INSTANTIATE_TEST_SUITE_P(Cases, PhysicsPairTest,
                         ::testing::Values(PairCase{"StaticZoneDynamicSolid", true, kNone, false, kDyn, true},
                                           PairCase{"StaticZoneDrivenSolid", true, kNone, false, kDriven, true},
                                           PairCase{"StaticZoneStaticBody", true, kNone, false, kStatic, false},
                                           PairCase{"StaticZoneBareCollider", true, kNone, false, kNone, false},
                                           PairCase{"TwoStaticZones", true, kNone, true, kNone, false},
                                           PairCase{"StaticZoneMovingTrigger", true, kNone, true, kDriven, true},
                                           PairCase{"TwoSolidsNoTrigger", false, kDyn, false, kDyn, false},
                                           PairCase{"DrivenZoneDynamicSolid", true, kDriven, false, kDyn, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, DrivenBodyFollowsItsTransformThroughASensorAndIsNeverPushed) {
  // A character moved by other code (a navigation agent) carries a driven body: the zone sees it pass, a solid
  // wall on its way does not stop it, and a dynamic body in its way is pushed aside.
  Zone("zone", {0, 0, 0});
  SceneObject* wall = world.CreateObject("wall");
  wall->transform().SetPosition({-1.5f, 0, 0});
  wall->AddComponent<BoxCollider>()->size = {0.2f, 1, 4};
  SceneObject* d = Walker("driven", {-3, 0, 0}, BodyKind::Driven);
  SceneObject* pushed = Walker("pushed", {2.0f, 0, 0.05f});
  for (int i = 0; i < 100; ++i) {
    d->transform().SetPosition({-3.0f + 0.06f * float(i + 1), 0, 0});  // 3 units per second
    Frame(0.02f);                                                      // one fixed step a frame
  }
  EXPECT_NEAR(d->transform().position().x, 3.0f, 1e-5f) << "the transform stays authoritative";
  EXPECT_EQ(tally->Of("zone", "driven"), (Counts{1, tally->Of("zone", "driven").stay, 1}));
  EXPECT_GT(tally->Of("zone", "driven").stay, 20);
  EXPECT_EQ(tally->Of("driven", "zone").enter, 1);
  EXPECT_GT(std::abs(pushed->transform().position().z - 0.05f), 0.1f) << "the dynamic body gave way";
  EXPECT_NEAR(Body(d)->velocity().x, 3.0f, 0.01f);
}

// A driven body that stands still sleeps in Box2D: it must still hear a zone that moves onto it and away from it,
// a dynamic body running into it must still be pushed off and not move it, and it must follow its transform the
// step it is moved again.
TEST_F(PhysicsTest, AStandingDrivenBodyHearsZonesThatMoveAndStillHoldsItsGround) {
  SceneObject* d = Walker("driven", {0, 0, 0}, BodyKind::Driven);
  SceneObject* zone = Zone("zone", {-4, 0, 0});
  SceneObject* runner = Walker("runner", {-3, 0, 0.1f});
  Body(runner)->SetVelocity({2, 0, 0});
  RunFor(2.5f);  // the zone stands off; the runner meets the driven body on its way
  EXPECT_EQ(tally->Of("driven", "zone"), (Counts{}));
  EXPECT_EQ(d->transform().position(), glm::vec3(0, 0, 0)) << "a dynamic body moved the driven one";
  EXPECT_GT(std::abs(runner->transform().position().z - 0.1f), 0.1f) << "the runner went through";

  zone->transform().SetPosition({0.5f, 0, 0});  // onto the standing body
  RunFor(0.5f);
  EXPECT_EQ(tally->Of("driven", "zone").enter, 1);
  EXPECT_GT(tally->Of("driven", "zone").stay, 20);
  zone->transform().SetPosition({5, 0, 5});  // and away
  RunFor(0.1f);
  EXPECT_EQ(tally->Of("driven", "zone").exit, 1);
  EXPECT_EQ(tally->Of("zone", "driven").exit, 1);

  // Moved again: it sweeps after its transform at once, into the zone's new place.
  for (int i = 0; i < 50; ++i) {
    d->transform().SetPosition({0.1f * float(i + 1), 0, 0.1f * float(i + 1)});
    Frame(0.02f);
    EXPECT_NEAR(Body(d)->velocity().x, 5.0f, 0.01f) << "step " << i;
  }
  EXPECT_EQ(tally->Of("driven", "zone").enter, 2);
}

// A pair whose two sides stand still is taken to overlap as it did the step before, so every other change to
// either side must still end (and, undone, begin) the overlap: its shape, its layer, the collision matrix.
struct StillChange {
  const char* name;
  std::function<void(PhysicsRig&, SceneObject* zone, bool undo)> apply;
};
void PrintTo(const StillChange& c, std::ostream* os) { *os << c.name; }
class PhysicsStillPairTest : public ::testing::TestWithParam<StillChange> {};

TEST_P(PhysicsStillPairTest, AChangeOtherThanMovingEndsAndBeginsTheOverlap) {
  PhysicsRig rig;
  SceneObject* zone = rig.Zone("zone", {0, 0, 0});
  rig.Walker("driven", {0.5f, 0, 0}, BodyKind::Driven);
  rig.RunFor(0.2f);
  ASSERT_EQ(rig.tally->Of("driven", "zone").enter, 1);
  GetParam().apply(rig, zone, false);
  rig.RunFor(0.1f);
  EXPECT_EQ(rig.tally->Of("driven", "zone").exit, 1);
  EXPECT_EQ(rig.physics.overlapCount(), 0u);
  GetParam().apply(rig, zone, true);
  rig.RunFor(0.1f);
  EXPECT_EQ(rig.tally->Of("driven", "zone").enter, 2);
  EXPECT_EQ(rig.physics.overlapCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsStillPairTest,
    ::testing::Values(
        StillChange{"ZoneShrinks",
                    [](PhysicsRig&, SceneObject* z, bool undo) {
                      z->GetComponent<BoxCollider>()->size = undo ? glm::vec3(2, 1, 2) : glm::vec3(0.2f, 1, 0.2f);
                    }},
        StillChange{"ZoneStopsBeingATrigger",
                    [](PhysicsRig&, SceneObject* z, bool undo) { z->GetComponent<BoxCollider>()->isTrigger = undo; }},
        StillChange{"ZoneChangesLayer", [](PhysicsRig& r, SceneObject* z, bool undo) {
                      r.physics.SetLayerCollision(0, 5, false);
                      z->SetLayer(undo ? 0 : 5);
                    }},
        StillChange{"MatrixChanges",
                    [](PhysicsRig& r, SceneObject*, bool undo) { r.physics.SetLayerCollision(0, 0, undo); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, ChildColliderOfAMovingBodyIsSeenLikeTheBody) {
  Zone("zone", {0, 0, 0});
  SceneObject* w = world.CreateObject("walker");
  w->transform().SetPosition({-3, 0, 0});
  w->AddComponent<Rigidbody>()->SetVelocity({3, 0, 0});
  SceneObject* feet = world.CreateObject("feet", &w->transform());
  feet->AddComponent<CircleCollider>()->radius = 0.2f;
  Listen(feet);
  RunFor(2.0f);
  EXPECT_EQ(tally->Of("zone", "feet"), (Counts{1, tally->Of("zone", "feet").stay, 1}));
  EXPECT_EQ(tally->Of("feet", "zone").enter, 1);
  EXPECT_EQ(feet->GetComponent<Collider>()->attachedRigidbody(), Body(w));
}

TEST_F(PhysicsTest, LayersThatDoNotMeetReportNothingAndTheMatrixCanChangeLater) {
  SceneObject* zone = Zone("zone", {0, 0, 0});
  SceneObject* w = Walker("walker", {0, 0, 0});
  zone->SetLayer(7);
  w->SetLayer(3);
  physics.SetLayerCollision(3, 7, false);
  EXPECT_FALSE(physics.LayersCollide(7, 3));
  EXPECT_TRUE(physics.LayersCollide(3, 3));
  EXPECT_FALSE(physics.LayersCollide(3, 32));
  RunFor(0.2f);
  EXPECT_EQ(tally->Of("zone", "walker"), (Counts{}));
  w->SetLayer(2);  // a layer that meets 7
  RunFor(0.1f);
  EXPECT_EQ(tally->Of("zone", "walker").enter, 1);
  w->SetLayer(3);
  RunFor(0.1f);
  EXPECT_EQ(tally->Of("zone", "walker").exit, 1);
}

// ---- bodies ----

// A driven body carrying only a trigger is left out of Box2D's simulation: a dynamic body passes through it while
// it is a trigger, is pushed aside the moment its shape turns solid, and passes again once it is a trigger again.
TEST_F(PhysicsTest, ADrivenTriggerBodyPushesOnlyWhileItsShapeIsSolid) {
  SceneObject* d = Walker("driven", {0, 0, 0}, BodyKind::Driven, true);
  auto* shape = d->GetComponent<CircleCollider>();
  auto crossing = [&](float z) {
    SceneObject* r = Walker("runner", {-2, 0, z});
    Body(r)->SetVelocity({2, 0, 0});
    RunFor(2.0f);
    const float drift = std::abs(r->transform().position().z - z);
    world.Destroy(r);
    Frame();
    return drift;
  };
  EXPECT_LT(crossing(0.1f), 1e-4f) << "a trigger never blocks";
  shape->isTrigger = false;
  EXPECT_GT(crossing(0.1f), 0.1f) << "a solid driven body pushes a dynamic one aside";
  EXPECT_EQ(d->transform().position(), glm::vec3(0, 0, 0));
  shape->isTrigger = true;
  EXPECT_LT(crossing(-0.1f), 1e-4f);
  EXPECT_EQ(tally->Of("driven", "runner").enter, 2) << "as a trigger it heard both runners pass";
}

// A trigger that walks is left out of Box2D's simulation, its pose set from step to step; once its shape turns
// solid it must stand in Box2D where it walked to (its shape rebuilt on the way, and its turning, included), not
// where Box2D last simulated it.
TEST_F(PhysicsTest, ATriggerThatWalkedOffTurnsSolidWhereItStandsNow) {
  for (bool onChild : {false, true}) {
    SCOPED_TRACE(onChild ? "the trigger on a child of the body" : "the trigger on the body");
    PhysicsRig rig;
    SceneObject* walker = rig.world.CreateObject("walker");
    walker->AddComponent<Rigidbody>(BodyKind::Driven);
    SceneObject* holder = walker;
    if (onChild) {
      holder = rig.world.CreateObject("part");
      holder->transform().SetParent(&walker->transform());
    }
    auto* shape = holder->AddComponent<CircleCollider>();
    shape->radius = 0.25f;
    shape->isTrigger = true;
    rig.Frames(2);
    for (int i = 1; i <= 40; ++i) {  // 4 units along +z, turning all the way, growing halfway
      walker->transform().SetPositionAndRotation({0, 0, 0.1f * float(i)}, engine::EulerToQuat({0, 9.0f * float(i), 0}));
      if (i == 20) shape->radius = 0.3f;
      rig.Frame(0.02f);
    }
    shape->isTrigger = false;
    auto crossing = [&](float z) {
      SceneObject* r = rig.Walker("runner", {-2, 0, z});
      rig.Body(r)->SetVelocity({2, 0, 0});
      rig.RunFor(2.0f);
      const float drift = std::abs(r->transform().position().z - z);
      rig.world.Destroy(r);
      rig.Frame();
      return drift;
    };
    EXPECT_LT(crossing(0.1f), 1e-4f) << "nothing stands where it set out from";
    EXPECT_GT(crossing(4.1f), 0.1f) << "it stands where it walked to";
    EXPECT_EQ(walker->transform().position(), glm::vec3(0, 0, 0.1f * 40.0f)) << "and is never pushed";
  }
}

// A collider that stood still, walked off and was then destroyed while nobody else came to stand still is
// forgotten at once: the walker passing where it stood meets only what is there (under the address sanitizer,
// a grid that kept it reads freed memory).
TEST_F(PhysicsTest, ACollidersLeavingIsForgottenEvenWhenItHadWalkedOffWhereItStood) {
  SceneObject* zone = Zone("zone", {0, 0, 0}, {3, 3});
  SceneObject* gone = Walker("gone", {0.5f, 0, 0}, BodyKind::Driven, true);
  SceneObject* passer = Walker("passer", {-1, 0, 0.5f}, BodyKind::Driven, true);
  Frames(4);  // both stand: the grid of still colliders lists them
  for (int i = 0; i < 4; ++i) {
    gone->transform().SetPosition({0.5f + 0.1f * float(i + 1), 0, 0});
    passer->transform().SetPosition({-1.0f + 0.1f * float(i + 1), 0, 0.5f});
    Frame(0.02f);
  }
  gone->transform().SetPosition({1.0f, 0, 0});  // still walking in the frame it goes
  world.Destroy(gone);
  for (int i = 0; i < 30; ++i) {
    passer->transform().SetPosition({-0.6f + 0.05f * float(i + 1), 0, 0.5f});  // over where `gone` stood
    Frame(0.02f);
  }
  EXPECT_EQ(tally->Of("passer", "gone"), (Counts{})) << "they never met";
  EXPECT_EQ(tally->Of("passer", "zone").exit, 0);
  EXPECT_GT(tally->Of("passer", "zone").stay, 30);
  (void)zone;
}

// The trigger pairs of a large, sparse and busy floor (a zone wider than the whole crowd, walkers far apart and
// close together, some teleporting, some turning solid) are exactly those a plain test of every pair finds.
TEST_F(PhysicsTest, TriggerPairsOfABusySparseFloorAreThoseOfATestOfEveryPair) {
  struct Thing {
    SceneObject* o;
    Collider* c;
    bool moves;
    glm::vec2 half{0.0f};  // a box's half size; zero for a circle
    float radius = 0.0f;
    bool walking = false;
  };
  std::vector<Thing> things;
  uint32_t seed = 12345;
  auto rnd = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 6; ++i) {
    const glm::vec2 size = i == 0 ? glm::vec2(600.0f, 600.0f) : glm::vec2(rnd(0.5f, 6.0f), rnd(0.5f, 6.0f));
    SceneObject* z = Zone("zone" + std::to_string(i), {rnd(-300, 300), 0, rnd(-300, 300)}, size);
    things.push_back({z, z->GetComponent<Collider>(), false, size * 0.5f});
  }
  for (int i = 0; i < 90; ++i) {
    // Clusters around a few places, so that walkers meet each other as well as the zones.
    const glm::vec2 at = i % 3 == 0 ? glm::vec2(rnd(-300, 300), rnd(-300, 300)) : glm::vec2(rnd(-3, 3), rnd(-3, 3));
    SceneObject* w = Walker("walker" + std::to_string(i), {at.x, 0, at.y}, BodyKind::Driven, i % 4 != 0);
    things.push_back({w, w->GetComponent<Collider>(), true, {}, 0.25f});
  }
  auto floorXZ = [](const Thing& t) { return glm::vec2(t.o->transform().position().x, t.o->transform().position().z); };
  auto overlaps = [&](const Thing& a, const Thing& b, bool& nearEdge) {
    const glm::vec2 pa = floorXZ(a), pb = floorXZ(b);
    float gap;
    if (a.radius > 0 && b.radius > 0) {
      gap = glm::length(pa - pb) - a.radius - b.radius;
    } else {
      const Thing& box = a.radius > 0 ? b : a;
      const Thing& circle = a.radius > 0 ? a : b;
      const glm::vec2 d = glm::abs(floorXZ(circle) - floorXZ(box)) - box.half;
      gap = glm::length(glm::max(d, glm::vec2(0.0f))) + std::min(std::max(d.x, d.y), 0.0f) - circle.radius;
    }
    nearEdge = std::abs(gap) < 0.02f;
    return gap < 0.0f;
  };
  int checked = 0, overlapping = 0, made = 0;
  for (int step = 0; step < 120; ++step) {
    for (Thing& t : things) {
      if (!t.moves) continue;
      if (rnd(0, 1) < 0.01f) {  // one leaves (whether it stood or walked) and another comes in its place
        const glm::vec3 p = t.o->transform().position();
        world.Destroy(t.o);
        t.o = Walker("new" + std::to_string(made++), p, BodyKind::Driven, rnd(0, 1) < 0.75f);
        t.c = t.o->GetComponent<Collider>();
        continue;
      }
      // Each walks or stands for a while (so that most steps no one starts or stops, as on a shop floor).
      if (rnd(0, 1) < 0.05f) t.walking = !t.walking;
      glm::vec3 p = t.o->transform().position();
      if (rnd(0, 1) < 0.01f) p = {rnd(-300, 300), 0, rnd(-300, 300)};                  // a warp
      else if (t.walking) p += glm::vec3(rnd(-0.3f, 0.3f), 0, rnd(-0.3f, 0.3f));  // a walk
      t.o->transform().SetPosition(p);
      if (rnd(0, 1) < 0.02f) t.c->isTrigger = !t.c->isTrigger;
    }
    Frame(0.02f);
    for (size_t i = 0; i < things.size(); ++i)
      for (size_t j = i + 1; j < things.size(); ++j) {
        const Thing& a = things[i];
        const Thing& b = things[j];
        if (a.radius == 0 && b.radius == 0) continue;  // two zones never report
        bool nearEdge = false;
        const bool want = (a.c->isTrigger || b.c->isTrigger) && overlaps(a, b, nearEdge);
        if (nearEdge) continue;
        ++checked;
        overlapping += want;
        ASSERT_EQ(physics.Overlapping(*a.c, *b.c), want) << a.o->name() << " and " << b.o->name() << " at step " << step;
      }
  }
  EXPECT_GT(checked, 100000);
  EXPECT_GT(overlapping, 2000) << "the floor was too sparse to test anything";
}

// Walkers that keep stopping and starting (each stop lists one more still collider in the broad phase), stop far
// off the place where the others stand, switch their colliders off and on, and turn solid and back: the trigger
// pairs stay exactly those a plain test of every pair finds, step after step.
TEST_F(PhysicsTest, TriggerPairsStayThoseOfATestOfEveryPairWhileWalkersStopStartAndSwitchOffAndOn) {
  struct Thing {
    SceneObject* o;
    Collider* c;
    glm::vec2 half{0.0f};  // a zone's half size; zero for a walker
    bool walking = false;
  };
  std::vector<Thing> zones, walkers;
  uint32_t seed = 777;
  auto rnd = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 5; ++i) {
    const glm::vec2 size(rnd(0.5f, 4.0f), rnd(0.5f, 4.0f));
    SceneObject* z = Zone("zone" + std::to_string(i), {rnd(-5, 5), 0, rnd(-5, 5)}, size);
    zones.push_back({z, z->GetComponent<Collider>(), size * 0.5f});
  }
  for (int i = 0; i < 60; ++i) {
    SceneObject* w = Walker("walker" + std::to_string(i), {rnd(-6, 6), 0, rnd(-6, 6)}, BodyKind::Driven, i % 5 != 0);
    walkers.push_back({w, w->GetComponent<Collider>()});
  }
  constexpr float kRadius = 0.25f;  // Walker's circle
  auto at = [](const Thing& t) { return glm::vec2(t.o->transform().position().x, t.o->transform().position().z); };
  // The gap between the shapes (negative: they overlap).
  auto gapToWalker = [&](const Thing& t, const Thing& w) {
    if (t.half == glm::vec2(0.0f)) return glm::length(at(t) - at(w)) - 2.0f * kRadius;
    const glm::vec2 d = glm::abs(at(w) - at(t)) - t.half;
    return glm::length(glm::max(d, glm::vec2(0.0f))) + std::min(std::max(d.x, d.y), 0.0f) - kRadius;
  };
  int checked = 0, overlapping = 0, rests = 0;
  for (int step = 0; step < 400; ++step) {
    for (Thing& w : walkers) {
      const float roll = rnd(0, 1);
      if (!w.c->enabled()) {
        if (roll < 0.1f) w.c->SetEnabled(true);
        continue;
      }
      if (roll < 0.02f) {
        w.c->SetEnabled(false);
        continue;
      }
      if (rnd(0, 1) < 0.15f) {
        rests += w.walking;
        w.walking = !w.walking;
      }
      glm::vec3 p = w.o->transform().position();
      if (rnd(0, 1) < 0.005f) p = {rnd(30, 40), 0, rnd(-40, -30)};  // off to stand far from everyone else
      else if (rnd(0, 1) < 0.005f) p = {rnd(-6, 6), 0, rnd(-6, 6)};   // and back
      else if (w.walking) p += glm::vec3(rnd(-0.2f, 0.2f), 0, rnd(-0.2f, 0.2f));
      w.o->transform().SetPosition(p);
      if (rnd(0, 1) < 0.01f) w.c->isTrigger = !w.c->isTrigger;
    }
    Frame(0.02f);
    auto agrees = [&](const Thing& a, const Thing& b) {
      const float gap = gapToWalker(a, b);
      if (std::abs(gap) < 0.02f) return true;
      const bool want = a.c->enabled() && b.c->enabled() && (a.c->isTrigger || b.c->isTrigger) && gap < 0.0f;
      ++checked;
      overlapping += want;
      EXPECT_EQ(physics.Overlapping(*a.c, *b.c), want) << a.o->name() << " and " << b.o->name() << " at step " << step;
      return physics.Overlapping(*a.c, *b.c) == want;
    };
    for (size_t i = 0; i < walkers.size(); ++i) {
      for (const Thing& z : zones)
        if (!agrees(z, walkers[i])) return;
      for (size_t j = i + 1; j < walkers.size(); ++j)
        if (!agrees(walkers[i], walkers[j])) return;
    }
  }
  EXPECT_GT(rests, 1000) << "too few stops to bin many colliders late";
  EXPECT_GT(overlapping, 2000) << "the floor was too sparse to test anything";
  EXPECT_GT(checked, 500000);
}

// A walker that moves a little every step keeps the list of still colliders near it from step to step; whatever
// changes near it while it walks (a zone made or brought ahead of it, zones switched off and the grid made again,
// its own warp, its own stop and start) must show in its pairs at once: they stay those of a test of every pair.
struct NearChange {
  const char* name;
  // Called before every step with the walker's x; may make, move or switch off zones (zones holds them all).
  std::function<void(PhysicsRig&, std::vector<SceneObject*>& zones, SceneObject* walker, int step, float x)> act;
};
void PrintTo(const NearChange& c, std::ostream* os) { *os << c.name; }
class PhysicsNearTest : public ::testing::TestWithParam<NearChange> {};

TEST_P(PhysicsNearTest, AWalkersPairsAreThoseOfATestOfEveryPairWhateverChangesNearIt) {
  PhysicsRig rig;
  constexpr float kRadius = 0.25f, kHalf = 0.25f, kStride = 0.05f;  // the walker's circle, the zones' half size
  std::vector<SceneObject*> zones;
  // Zones along the way, and one off the way that cases may bring over.
  for (int i = 0; i < 8; ++i) zones.push_back(rig.Zone("zone" + std::to_string(i), {-3.0f + 1.3f * i, 0, 0}, {0.5f, 0.5f}));
  SceneObject* walker = rig.Walker("walker", {-4, 0, 0}, BodyKind::Driven, true);
  int checked = 0, overlapping = 0;
  for (int step = 0; step < 300; ++step) {
    const float x = walker->transform().position().x;
    GetParam().act(rig, zones, walker, step, x);
    walker->transform().SetPosition(walker->transform().position() + glm::vec3(kStride, 0, 0));
    rig.Frame(0.02f);
    const glm::vec3 w = walker->transform().position();
    for (SceneObject* z : zones) {
      auto* c = z->GetComponent<Collider>();
      if (!c || !c->enabled()) continue;
      const glm::vec3 p = z->transform().position();
      const glm::vec2 d = glm::abs(glm::vec2(w.x - p.x, w.z - p.z)) - glm::vec2(kHalf);
      const float gap = glm::length(glm::max(d, glm::vec2(0.0f))) + std::min(std::max(d.x, d.y), 0.0f) - kRadius;
      if (std::abs(gap) < 0.01f) continue;
      ++checked;
      overlapping += gap < 0.0f;
      ASSERT_EQ(rig.physics.Overlapping(*walker->GetComponent<Collider>(), *c), gap < 0.0f)
          << z->name() << " at step " << step << ", walker at x " << w.x;
    }
  }
  EXPECT_GT(checked, 1000);
  EXPECT_GT(overlapping, 50) << "the walker met too few zones to test anything";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsNearTest,
    ::testing::Values(
        NearChange{"NothingChanges", [](PhysicsRig&, std::vector<SceneObject*>&, SceneObject*, int, float) {}},
        // Made a little ahead (inside the reach of the walker's list, met within a few steps) every few steps.
        NearChange{"ZonesMadeAhead",
                   [](PhysicsRig& r, std::vector<SceneObject*>& zones, SceneObject*, int step, float x) {
                     if (step % 7 == 3)
                       zones.push_back(r.Zone("made" + std::to_string(step), {x + 0.7f, 0, 0.1f}, {0.5f, 0.5f}));
                   }},
        // One zone, first far off, keeps being put down a little ahead (it moves, then rests there).
        NearChange{"AZoneBroughtAhead",
                   [](PhysicsRig& r, std::vector<SceneObject*>& zones, SceneObject*, int step, float x) {
                     if (step == 0) zones.push_back(r.Zone("brought", {40, 0, 40}, {0.5f, 0.5f}));
                     if (step % 9 == 4) zones.back()->transform().SetPosition({x + 0.75f, 0, -0.1f});
                   }},
        // Zones near it switched off and on, and destroyed and made again (the grid is made again each time).
        NearChange{"ZonesSwitchedOffAndDestroyed",
                   [](PhysicsRig& r, std::vector<SceneObject*>& zones, SceneObject*, int step, float x) {
                     if (step % 11 == 5) {
                       for (SceneObject*& z : zones) {
                         if (std::abs(z->transform().position().x - x) > 1.5f) continue;
                         const glm::vec3 p = z->transform().position();
                         r.world.Destroy(z);
                         z = r.Zone("again" + std::to_string(step), p + glm::vec3(0.2f, 0, 0), {0.5f, 0.5f});
                         break;
                       }
                     }
                     if (step % 6 == 2) {
                       auto* c = zones[static_cast<size_t>(step / 6) % zones.size()]->GetComponent<Collider>();
                       c->SetEnabled(!c->enabled());
                     }
                   }},
        // The walker warps back and forth along the way now and then, and stands still for a while.
        NearChange{"TheWalkerWarpsAndStands",
                   [](PhysicsRig&, std::vector<SceneObject*>&, SceneObject* w, int step, float x) {
                     if (step % 23 == 11) w->transform().SetPosition({x > 0 ? x - 2.6f : x + 1.4f, 0, 0});
                     if (step % 40 >= 30) w->transform().SetPosition({x - 0.05f, 0, 0});  // undoes the stride
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, DynamicBodyMovesByItsVelocityKeepsTheTransformHeightAndStopsAtWalls) {
  SceneObject* w = Walker("walker", {0, 1.5f, 0});
  Rigidbody* rb = Body(w);
  rb->SetVelocity({2, 7, 1});
  EXPECT_EQ(rb->velocity(), glm::vec3(2, 0, 1)) << "y is ignored";
  RunFor(1.0f);
  EXPECT_NEAR(w->transform().position().x, 2.0f, 0.05f);
  EXPECT_NEAR(w->transform().position().z, 1.0f, 0.05f);
  EXPECT_FLOAT_EQ(w->transform().position().y, 1.5f);

  // A solid wall at x = 4 (its face at 3.9): the circle of radius 0.25 rests against it.
  SceneObject* wall = world.CreateObject("wall");
  wall->transform().SetPosition({4, 0, 1});
  wall->AddComponent<BoxCollider>()->size = {0.2f, 1, 6};
  rb->SetVelocity({3, 0, 0});
  RunFor(2.0f);
  EXPECT_NEAR(w->transform().position().x, 3.65f, 0.03f);
  EXPECT_LT(glm::length(rb->velocity()), 0.05f) << "a body pressed against a wall reads as stopped";

  // Moving the transform teleports the body (no pull back to where physics had it).
  rb->SetVelocity({0, 0, 0});
  w->transform().SetPosition({-5, 1.5f, -5});
  RunFor(0.2f);
  EXPECT_NEAR(w->transform().position().x, -5.0f, 1e-4f);
  EXPECT_NEAR(w->transform().position().z, -5.0f, 1e-4f);
}

// A driven trigger body (or a trigger on a child of one) that stood still for a while is placed nowhere new while
// nothing changes; each way of moving it again must still take it, at once, where it goes: its pair with the zone
// there begins on the first step, and its velocity is that of the move.
struct StandingMove {
  const char* name;
  bool onChild;  // the trigger sits on a child of the driven body
  std::function<void(SceneObject* body, glm::vec3 to)> move;
};
void PrintTo(const StandingMove& c, std::ostream* os) { *os << c.name; }
class PhysicsStandingTest : public ::testing::TestWithParam<StandingMove> {};

TEST_P(PhysicsStandingTest, ABodyThatStoodIsSeenWhereItIsMovedAtOnce) {
  PhysicsRig rig;
  SceneObject* zone = rig.Zone("zone", {0.6f, 0, 0}, {0.2f, 0.2f});
  SceneObject* body = rig.world.CreateObject("body");
  body->AddComponent<Rigidbody>(BodyKind::Driven);
  SceneObject* holder = body;
  if (GetParam().onChild) {
    holder = rig.world.CreateObject("child");
    holder->transform().SetParent(&body->transform(), false);
  }
  auto* circle = holder->AddComponent<CircleCollider>();
  circle->radius = 0.1f;
  circle->isTrigger = true;
  for (int i = 0; i < 10; ++i) rig.Frame(0.02f);
  ASSERT_FALSE(rig.physics.Overlapping(*circle, *zone->GetComponent<Collider>()));
  ASSERT_EQ(body->GetComponent<Rigidbody>()->velocity(), glm::vec3(0.0f));
  GetParam().move(body, {0.6f, 0, 0});
  rig.Frame(0.02f);
  EXPECT_TRUE(rig.physics.Overlapping(*circle, *zone->GetComponent<Collider>()));
  EXPECT_NEAR(holder->transform().position().x, 0.6f, 1e-6f);
  if (!GetParam().onChild) {
    EXPECT_NEAR(body->GetComponent<Rigidbody>()->velocity().x, 0.6f / 0.02f, 1e-3f);
  }
  for (int i = 0; i < 3; ++i) rig.Frame(0.02f);
  EXPECT_TRUE(rig.physics.Overlapping(*circle, *zone->GetComponent<Collider>()));
  EXPECT_EQ(body->GetComponent<Rigidbody>()->velocity(), glm::vec3(0.0f)) << "it stands again";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsStandingTest,
    ::testing::Values(
        StandingMove{"TransformMoved", false, [](SceneObject* b, glm::vec3 to) { b->transform().SetPosition(to); }},
        StandingMove{"MovePosition", false,
                     [](SceneObject* b, glm::vec3 to) { b->GetComponent<Rigidbody>()->MovePosition(to); }},
        StandingMove{"MadeAgainAsItsKindChanged", false,
                     [](SceneObject* b, glm::vec3 to) {
                       b->GetComponent<Rigidbody>()->SetKind(BodyKind::Static);
                       b->GetComponent<Rigidbody>()->SetKind(BodyKind::Driven);
                       b->transform().SetPosition(to);
                     }},
        StandingMove{"ChildMovedWithTheBody", true,
                     [](SceneObject* b, glm::vec3 to) { b->transform().SetPosition(to); }},
        StandingMove{"ChildMovedAlone", true,
                     [](SceneObject* b, glm::vec3 to) { b->transform().GetChild(0)->SetPosition(to); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, MovePositionSweepsThereInOneStepAndKeepsTheVelocity) {
  Zone("zone", {0.8f, 0, 0}, {0.2f, 0.2f});
  SceneObject* w = Walker("walker", {0, 0, 0});
  Rigidbody* rb = Body(w);
  rb->SetVelocity({0, 0, 1});
  rb->MovePosition({0.8f, 0, 0});
  Frames(2);  // one fixed step
  EXPECT_NEAR(w->transform().position().x, 0.8f, 1e-3f);
  EXPECT_EQ(tally->Of("zone", "walker").enter, 1);
  EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-4f);
}

TEST(PhysicsAdoptTest, ColliderMadeBeforeThePhysicsWorldIsAdoptedAndShapeEditsTakeEffect) {
  testing_support::WorldRig rig;
  SceneObject* zone = rig.world.CreateObject("zone");
  auto* box = zone->AddComponent<BoxCollider>();
  box->isTrigger = true;
  SceneObject* w = rig.world.CreateObject("walker");
  w->transform().SetPosition({3, 0, 0});
  w->AddComponent<CircleCollider>()->radius = 0.25f;
  w->AddComponent<Rigidbody>();
  engine::PhysicsWorld late(rig.world);
  EXPECT_EQ(late.colliderCount(), 2u);
  EXPECT_EQ(engine::PhysicsWorld::Of(rig.world), &late);
  rig.RunFor(0.1f);
  EXPECT_EQ(late.overlapCount(), 0u);
  box->size = {8, 1, 1};  // now reaches the walker
  rig.RunFor(0.1f);
  EXPECT_EQ(late.overlapCount(), 1u);
  zone->transform().SetLocalScale({0.5f, 1, 1});  // and now it does not
  rig.RunFor(0.1f);
  EXPECT_EQ(late.overlapCount(), 0u);
}

// ---- world boxes ----

void ExpectNear(const glm::vec3& got, const glm::vec3& want) {
  EXPECT_NEAR(got.x, want.x, 1e-5f);
  EXPECT_NEAR(got.y, want.y, 1e-5f);
  EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST(ColliderBounds, WorldBoxesFollowPositionRotationAndScale) {
  testing_support::WorldRig rig;  // no physics world: sizes are measured from the transforms alone
  SceneObject* root = rig.world.CreateObject("stand");
  root->transform().SetPosition({10, 0, 5});
  root->transform().SetLocalScale({2, 1, 1});
  auto* box = root->AddComponent<BoxCollider>();
  box->size = {1, 2, 3};
  box->center = {0, 1, 0};
  ExpectNear(box->bounds().min, {9, 0, 3.5f});
  ExpectNear(box->bounds().max, {11, 2, 6.5f});

  // Turned a quarter about y, the x and z extents swap.
  root->transform().SetLocalScale({1, 1, 1});
  root->transform().SetEulerAngles({0, 90, 0});
  EXPECT_NEAR(box->bounds().size().x, 3.0f, 1e-5f);
  EXPECT_NEAR(box->bounds().size().z, 1.0f, 1e-5f);

  SceneObject* top = rig.world.CreateObject("top", &root->transform());
  top->transform().SetLocalPosition({0, 3, 0});
  auto* circle = top->AddComponent<CircleCollider>();
  circle->radius = 0.5f;
  circle->height = 1.0f;
  EXPECT_NEAR(circle->bounds().min.y, 2.5f, 1e-5f);
  EXPECT_NEAR(circle->bounds().size().x, 1.0f, 1e-5f) << "a circle's box does not grow when turned";
  auto* sphere = top->AddComponent<engine::SphereCollider>();
  sphere->radius = 1.0f;
  EXPECT_NEAR(sphere->bounds().size().y, 2.0f, 1e-5f);

  const engine::Bounds all = engine::MeasureColliderBounds(*root);
  EXPECT_NEAR(all.min.y, 0.0f, 1e-5f);
  EXPECT_NEAR(all.max.y, 4.0f, 1e-5f);  // the sphere reaches 3 + 1

  // Switched off: the live box is empty, the measure skips it unless asked to include inactive parts.
  top->SetActive(false);
  EXPECT_TRUE(circle->bounds().empty());
  EXPECT_NEAR(engine::MeasureColliderBounds(*root).max.y, 2.0f, 1e-5f);
  EXPECT_NEAR(engine::MeasureColliderBounds(*root, true).max.y, 4.0f, 1e-5f);
  EXPECT_TRUE(engine::MeasureColliderBounds(*rig.world.CreateObject("bare")).empty());
}

}  // namespace
