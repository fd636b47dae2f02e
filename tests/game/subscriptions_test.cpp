// The game's subscribers end their subscriptions with themselves: for each family of components, the handlers it
// adds are on their events while it is enabled, off while it is disabled, and gone once it is destroyed, whichever
// of the subscriber and the event's owner goes first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/scene_object.h"
#include "fixtures/world_fixture.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/core/gameplay_events.h"
#include "game/economy/economy.h"
#include "game/mechanics/holders.h"
#include "game/progression/unlock_zones.h"
#include "game/ui/main_panel.h"

namespace {

namespace G = Tovaro::Gameplay;
namespace M = Tovaro::Mechanics;
using engine::SceneObject;
using engine::World;

// One event a subscriber listens to, read through its handler count.
struct Probe {
  const char* event;
  // Reads the number of handlers at the moment of the call, so one probe can be asked again before
  // and after the subscriber changes state.
  std::function<size_t()> count;
};

// OnExecute belongs to the event type E and not to an object, so the lambda captures nothing and
// stays callable whatever the world destroys.
template <class E>
Probe On(const char* name) {
  return {name, [] { return E::OnExecute.Count(); }};
}

// A subscriber family: `make` builds the subscriber (on `subscriber`) and, when the event lives on another object,
// that object (on `source`); the probes name every event it must listen to.
struct Built {
  SceneObject* subscriber = nullptr;
  // The component whose enabled flag the tests toggle. It is a plain pointer into the world, not
  // to be used once `subscriber` is destroyed.
  engine::Component* component = nullptr;
  // Stays null when the events are static. The second test skips such a family, having no owner to
  // destroy first.
  SceneObject* source = nullptr;
  std::vector<Probe> probes;
};

struct Case {
  const char* family;
  std::function<Built(World&)> make;
};

const Case kCases[] = {
    {"Worker",
     [](World& w) {
       Built b;
       b.source = w.CreateObject("arms");
       auto* arms = b.source->AddComponent<M::BoxHolder>();
       b.subscriber = w.CreateObject("worker");
       // The scope stays open until the maker returns, so the worker is added and its holder
       // assigned inside it. The tests read the probes after it has closed.
       engine::BuildScope build(w);
       auto* worker = b.subscriber->AddComponent<M::Worker>();
       worker->boxHolder = arms;
       b.component = worker;
       b.probes = {On<G::WorkerUpgradeSpeed>("WorkerUpgradeSpeed"),
                   On<G::WorkerUpgradeCapacity>("WorkerUpgradeCapacity"),
                   {"BoxHolder::OnEndPop", [r = engine::Ref<M::BoxHolder>(arms)] {
                      // Holds an engine::Ref instead of the raw `arms` pointer, so it can be
                      // tested before use: an empty reference counts as 0 handlers.
                      return r ? r->OnEndPop.Count() : size_t(0);
                    }}};
       return b;
     }},
    {"WorkerHire",
     [](World& w) {
       Built b;
       b.subscriber = w.CreateObject("hire");
       b.component = b.subscriber->AddComponent<M::WorkerHire>();
       b.probes = {On<G::WorkerUpgradeHire>("WorkerUpgradeHire")};
       return b;
     }},
    {"Customer",
     [](World& w) {
       Built b;
       b.subscriber = w.CreateObject("customer");
       b.component = b.subscriber->AddComponent<M::Customer>();
       b.probes = {On<G::ToyTransportToHolderFinish>("ToyTransportToHolderFinish")};
       return b;
     }},
    {"CustomerHire",
     [](World& w) {
       Built b;
       b.subscriber = w.CreateObject("customerHire");
       b.component = b.subscriber->AddComponent<M::CustomerHire>();
       // The same event as the WorkerHire family. The two do not disturb each other's result,
       // because each case compares its counts with its own earlier counts.
       b.probes = {On<G::WorkerUpgradeHire>("WorkerUpgradeHire")};
       return b;
     }},
    {"Cashier",
     [](World& w) {
       Built b;
       b.subscriber = w.CreateObject("cashier");
       b.component = b.subscriber->AddComponent<M::Cashier>();
       b.probes = {On<G::BagTransportToHolderStart>("BagTransportToHolderStart"),
                   On<G::CashierUpgradeSpeed>("CashierUpgradeSpeed")};
       return b;
     }},
    {"MainPanel",
     [](World& w) {
       Built b;
       b.subscriber = w.CreateObject("panel");
       b.component = b.subscriber->AddComponent<Tovaro::UI::MainPanel>();
       b.probes = {{"onBalanceUpdated", [] { return Nubra::Economy::Economy::onBalanceUpdated.Count(); }}};
       return b;
     }},
    {"TableUI",
     [](World& w) {
       Built b;
       b.source = w.CreateObject("table");
       auto* table = b.source->AddComponent<M::Table>();
       b.subscriber = w.CreateObject("tableUi");
       engine::BuildScope build(w);
       auto* ui = b.subscriber->AddComponent<Tovaro::UI::TableUI>();
       ui->table = table;
       b.component = ui;
       // One reference, copied into both lambdas, so that either probe can tell whether the table
       // is still there.
       engine::Ref<M::Table> r(table);
       b.probes = {{"Table::OnStartConverting", [r] { return r ? r->OnStartConverting.Count() : size_t(0); }},
                   {"Table::OnStopConverting", [r] { return r ? r->OnStopConverting.Count() : size_t(0); }}};
       return b;
     }},
    {"UnlockNewItemCallback",
     [](World& w) {
       Built b;
       b.subscriber = w.CreateObject("unlockCallback");
       b.component = b.subscriber->AddComponent<M::UnlockNewItemCallback>();
       b.probes = {On<G::UnlockNewItem>("UnlockNewItem")};
       return b;
     }},
};

// Keeps the order of the probes, so two results for the same Built can be compared element by
// element.
std::vector<size_t> Counts(const Built& b) {
  std::vector<size_t> out;
  for (const Probe& p : b.probes) out.push_back(p.count());
  return out;
}

// Works on its own copy, so the caller's baseline stays as it was. The counts are unsigned: for an
// event nobody listens to, 0 - 1 wraps to a huge number, which cannot equal the real count of 0,
// and a missing subscription is reported.
std::vector<size_t> Minus(std::vector<size_t> v, size_t n) {
  for (size_t& x : v) x -= n;
  return v;
}

// Counts are compared with each other and not with fixed numbers, so handlers that others hold on
// a static event do no harm. With 2 foreign handlers, `on` is 3, `off` must be 2, and destroying
// the subscriber must lead back to 2.
TEST(Subscriptions, EachFamilyListensWhileEnabledAndLeavesNothingBehindWhenDestroyed) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.family);
    testing_support::WorldRig rig;
    Built b = c.make(rig.world);
    const std::vector<size_t> on = Counts(b);
    b.component->SetEnabled(false);
    const std::vector<size_t> off = Counts(b);
    EXPECT_EQ(off, Minus(on, 1)) << "disabling takes back one handler from each event";
    b.component->SetEnabled(true);
    // Switches the whole object off and on as well, the second way a component stops and resumes
    // listening. A handler added twice would show as one more than `on`.
    b.subscriber->SetActive(false);
    b.subscriber->SetActive(true);
    EXPECT_EQ(Counts(b), on) << "enabled again: exactly one handler each";
    // Destroyed while enabled, so the destruction itself has to take the handlers off. From here
    // `subscriber` and `component` dangle; the probes do not use them.
    rig.world.DestroyImmediate(b.subscriber);
    EXPECT_EQ(Counts(b), off) << "a destroyed subscriber leaves no handler";
  }
}

// Checks by running through: there is no expectation, and a subscriber that touched the destroyed
// owner would crash or trip a memory checker. Worker and TableUI are the families that set
// `source`.
TEST(Subscriptions, AnEventOwnerDestroyedFirstLeavesItsSubscribersSafeToDestroy) {
  for (const Case& c : kCases) {
    testing_support::WorldRig rig;
    Built b = c.make(rig.world);
    if (!b.source) continue;
    SCOPED_TRACE(c.family);
    // The subscriber still holds its link to this object, so the disabling that follows has to
    // cope with an event that no longer exists.
    rig.world.DestroyImmediate(b.source);
    b.component->SetEnabled(false);  // ends subscriptions whose event is gone
    b.component->SetEnabled(true);   // and subscribes again to what is left
    rig.world.DestroyImmediate(b.subscriber);
  }
}

}  // namespace
