// The bot keeps what it found in the scene until a structure change touches one of the objects it looks at (or
// brings one), and reads what those objects show every frame. Played for real (zones bought, boxes carried,
// customers coming and going, the shoe shop's barrier, workers hired on the full floor), every frame's
// observation must be what a fresh scan of the same scene sees: a change the cache does not hear of or wrongly
// takes for none of its business, or a value read from the cache that should have been read fresh, shows up as a
// difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "app/autoplay/autoplay.h"
#include "app/session.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/temp_dir.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/core/data_manager.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/progression/upgrade_zones.h"
#include "engine/physics/collider.h"
#include "level/layout.h"

namespace {

using app::autoplay::Driver;
using app::autoplay::Observation;

std::string P(const app::autoplay::Patch& p) {
  return fmt::format("({:a},{:a} {:a},{:a})", p.center.x, p.center.y, p.half.x, p.half.y);
}

// Every field, floats exactly.
std::string Describe(const Observation& o) {
  std::string s = fmt::format("t {:a} player {:a},{:a} r {:a} carried {}/{} of {} balance {}\n", o.time, o.player.x,
                              o.player.y, o.playerRadius, o.carried, o.capacity, o.carriedKind, o.balance);
  for (const auto& v : o.shelves) s += fmt::format("shelf {} {} {}\n", P(v.patch), v.boxes, v.kind);
  for (const auto& v : o.stands)
    s += fmt::format("stand {:a},{:a} {:a} {:a} {} {}\n", v.center.x, v.center.y, v.zoneRadius, v.bodyRadius, v.goods,
                     v.kind);
  for (const auto& v : o.counters)
    s += fmt::format("counter {} {} {} {} {} {}\n", P(v.workZone), v.line, v.tray, v.hasWorker, P(v.money), v.tokens);
  for (const auto& v : o.obstacles) s += fmt::format("obstacle {:a},{:a} {:a},{:a}\n", v.min.x, v.min.y, v.max.x, v.max.y);
  for (const auto& v : o.zones) s += fmt::format("zone {} {} {}\n", P(v.patch), v.remaining, v.earns);
  for (const auto& v : o.upgradeAreas) s += fmt::format("upgrades {} {} {}\n", P(v.patch), v.shop, v.workers);
  s += fmt::format("dialog {} {} {} {}\n", int(o.dialog.kind), o.dialog.shop, o.dialog.staffTab, o.dialog.closing);
  for (const auto& r : o.dialog.rows)
    s += fmt::format(" row {} {} {} {} {}\n", r.shown, r.complete, r.price, r.canBuy, r.bonusReady);
  s += fmt::format("hint {} {} {} {:a},{:a}\n", o.hint.shown, o.hint.over, o.hint.id, o.hint.point.x, o.hint.point.y);
  return s;
}

class AutoplayObserve : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
  }
  // A first run, or (`wholeFloor`) the floor as a player has it late in the game: every unlock zone of both shops
  // bought.
  void Open(bool wholeFloor = false) {
    if (wholeFloor)
      for (const level::ShopLayout& shop : level::LoadFloorLayouts())
        for (const level::UnlockZonePlan& z : shop.unlockZones) engine::Preferences::Instance().SetInt(z.item, 1);
    app::Options o;
    o.headless = o.autoplay = true;
    o.fixedDt = 1.0 / 60.0;
    o.seed = 1;
    std::string error;
    int status = 0;
    session = app::Session::Open(o, error, status);
    ASSERT_TRUE(session) << error;
  }
  // Plays a frame, then compares what the bot's cache sees with a fresh scan; false (with a failure) on a
  // difference.
  bool FrameSeesWhatAFreshScanSees(int frame) {
    if (!session->Frame()) {
      ADD_FAILURE() << "the session ended at frame " << frame;
      return false;
    }
    return SeesWhatAFreshScanSees(fmt::format("frame {}", frame));
  }
  // Compares what the bot's cache sees now with a fresh scan; false (with a failure) on a difference. `seen`
  // receives the fresh one's description.
  bool SeesWhatAFreshScanSees(const std::string& when, std::string* seen = nullptr) {
    engine::World& world = session->world();
    Observation kept, fresh;
    const bool looked = Driver::Observe(world, kept);
    Driver::ForgetScene(world);
    const bool lookedFresh = Driver::Observe(world, fresh);
    const std::string a = Describe(kept), b = Describe(fresh);
    if (seen) *seen = b;
    if (looked == lookedFresh && a == b) return true;
    ADD_FAILURE() << when << ", kept (" << looked << "):\n" << a << "fresh (" << lookedFresh << "):\n" << b;
    return false;
  }
  void TearDown() override {
    session.reset();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }

  fixtures::TempDir dir{"autoplay-observe"};
  std::unique_ptr<app::Session> session;
};

TEST_F(AutoplayObserve, EveryFrameSeesWhatAFreshScanSees) {
  Open();
  engine::World& world = session->world();
  int differing = 0, frames = 0;
  // Long enough for the first zones to be bought (stands and the counter built, customers served).
  while (world.clock().time < 150.0 && differing < 3)
    if (!FrameSeesWhatAFreshScanSees(++frames)) ++differing;
  // And the point of keeping: far fewer scans than frames.
  const int before = Driver::SceneScans(world);
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(session->Frame());
  EXPECT_LT(Driver::SceneScans(world) - before, 300) << "a scan in most frames";
}

// The whole floor with both shops crowded: customers, goods, bags and money come and go in most frames and are none
// of the bot's business, while each worker hired (a new solid body that walks in the way) is.
TEST_F(AutoplayObserve, OnTheFullFloorOnlyWhatTheBotLooksAtMakesItScanAgain) {
  Open(/*wholeFloor=*/true);
  engine::World& world = session->world();
  const auto* market = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  ASSERT_TRUE(market);
  std::vector<Tovaro::Mechanics::WorkerHire*> hires;
  for (Shop* shop : {market->toyShop.Get(), market->shoeShop.Get()}) {
    ASSERT_TRUE(shop);
    auto* spawner = dynamic_cast<Tovaro::Mechanics::CustomerSpawner*>(shop->customerSpawner.Get());
    auto* hire = dynamic_cast<Tovaro::Mechanics::WorkerHire*>(shop->workerHire.Get());
    ASSERT_TRUE(spawner && hire);
    spawner->total = 20;  // a new customer every 0.2 s while there is room
    spawner->createTime = 0.2f;
    spawner->w = 0.2f;
    hires.push_back(hire);
  }
  // Warm up: the floor fills with customers.
  for (int i = 0; i < 1200; ++i) ASSERT_TRUE(session->Frame());
  int differing = 0;
  for (int frame = 1; frame <= 1800 && differing < 3; ++frame) {
    if (frame % 300 == 0) {  // a worker hired in each shop every 5 s, between two frames as a tap would
      for (Tovaro::Mechanics::WorkerHire* hire : hires) ASSERT_TRUE(hire->SpawnHelper());
    }
    if (!FrameSeesWhatAFreshScanSees(frame)) ++differing;
  }
  // Customers keep coming and going with nobody hired: the scans stay rare (a scan on every made or dropped
  // object comes to hundreds here).
  const int before = Driver::SceneScans(world);
  for (int i = 0; i < 1200; ++i) ASSERT_TRUE(session->Frame());
  int customers = 0;
  for (Shop* shop : {market->toyShop.Get(), market->shoeShop.Get()})
    customers += dynamic_cast<Tovaro::Mechanics::CustomerSpawner*>(shop->customerSpawner.Get())->AliveCount();
  EXPECT_GT(customers, 10) << "the floor is crowded";
  EXPECT_LT(Driver::SceneScans(world) - before, 20);
}

// Changes to the very objects the bot looks at (or to one that becomes one), made between two looks as the game
// or a tool could make them: each shows in the next look as a fresh scan shows it, and again once the frame has
// carried it out (a destroy asked for is done at the frame's end).
TEST_F(AutoplayObserve, EveryChangeToWhatTheBotLooksAtShowsInTheNextLook) {
  namespace M = Tovaro::Mechanics;
  Open(/*wholeFloor=*/true);
  engine::World& world = session->world();
  const auto* market = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  ASSERT_TRUE(market && market->toyShop && market->shoeShop);
  for (Shop* shop : {market->toyShop.Get(), market->shoeShop.Get()})
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(dynamic_cast<M::WorkerHire*>(shop->workerHire.Get())->SpawnHelper());
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(session->Frame());

  auto solidPart = [](engine::SceneObject& root) -> engine::SceneObject* {
    for (engine::Collider* c : root.GetComponentsInChildren<engine::Collider>())
      if (!c->isTrigger && &c->gameObject() != &root) return &c->gameObject();
    return nullptr;
  };
  auto nth = [&](auto* type, size_t i) -> engine::SceneObject* {
    const auto found = world.FindObjectsOfType<std::remove_pointer_t<decltype(type)>>();
    return i < found.size() ? &found[i]->gameObject() : nullptr;
  };
  engine::SceneObject* wall = nullptr;
  engine::SceneObject* stand = nullptr;
  struct Case {
    const char* name;
    std::function<bool()> change;  // false: nothing found to change
  };
  const std::vector<Case> cases = {
      {"a worker is destroyed",
       [&] {
         engine::SceneObject* o = nth((M::Worker*)nullptr, 0);
         return o && (world.Destroy(o), true);
       }},
      {"a worker is switched off",
       [&] {
         engine::SceneObject* o = nth((M::Worker*)nullptr, 0);
         return o && (o->SetActive(false), true);
       }},
      {"a stand is switched off",
       [&] {
         stand = nth((M::Stand*)nullptr, 1);
         return stand && (stand->SetActive(false), true);
       }},
      {"the stand is switched on again", [&] { return stand && (stand->SetActive(true), true); }},
      {"a table's solid part is switched off",
       [&] {
         engine::SceneObject* s = nth((M::Stand*)nullptr, 0);
         engine::SceneObject* part = s ? solidPart(*s) : nullptr;
         return part && (part->SetActive(false), true);
       }},
      {"a money stack's patch loses its shape",
       [&] {
         engine::SceneObject* o = nth((M::TokenHohlderZone*)nullptr, 0);
         engine::Collider* c = o ? o->GetComponent<engine::Collider>() : nullptr;
         return c && (world.Destroy(c), true);
       }},
      {"a shelf's pick-up patch loses its shape",
       [&] {
         const auto shelves = world.FindObjectsOfType<M::BoxShelf>();
         M::BoxHolderZoneSend* zone = shelves.empty() ? nullptr : shelves[0]->_boxSendHolderZone.Get();
         engine::Collider* c = zone ? zone->gameObject().GetComponent<engine::Collider>() : nullptr;
         return c && (world.Destroy(c), true);
       }},
      // What the bot reads of a thing's box without a structure change: where it stands (its own transform or an
      // ancestor's), its shape and its switch.
      {"the walls move",
       [&] {
         engine::SceneObject* walls = world.Find("Walls");
         return walls && (walls->transform().SetPosition(walls->transform().position() + glm::vec3(0.5f, 0, 0)), true);
       }},
      {"a wall grows",
       [&] {
         engine::SceneObject* walls = world.Find("Walls");
         if (!walls || walls->transform().children().empty()) return false;
         auto* box = walls->transform().children()[0]->gameObject().GetComponent<engine::BoxCollider>();
         return box && (box->size.x += 1.0f, true);
       }},
      {"a wall's centre shifts in its own frame",
       [&] {
         engine::SceneObject* walls = world.Find("Walls");
         if (!walls || walls->transform().children().size() < 2) return false;
         auto* box = walls->transform().children()[1]->gameObject().GetComponent<engine::BoxCollider>();
         return box && (box->center.z += 0.75f, true);
       }},
      {"a table's solid shape is switched off",
       [&] {
         engine::SceneObject* s = nth((M::Stand*)nullptr, 2);
         engine::SceneObject* part = s ? solidPart(*s) : nullptr;
         engine::Collider* c = part ? part->GetComponent<engine::Collider>() : nullptr;
         return c && (c->SetEnabled(false), true);
       }},
      {"the player's footprint grows",
       [&] {
         M::Player* player = world.FindObjectOfType<M::Player>();
         auto* foot = player ? player->gameObject().GetComponent<engine::CircleCollider>() : nullptr;
         return foot && (foot->radius += 0.1f, true);
       }},
      {"a wall is carried under the player",
       [&] {
         engine::SceneObject* walls = world.Find("Walls");
         M::Player* player = world.FindObjectOfType<M::Player>();
         if (!walls || !player || walls->transform().children().empty()) return false;
         wall = &walls->transform().children()[0]->gameObject();
         wall->transform().SetParent(&player->transform());
         return true;
       }},
      {"the wall is put back",
       [&] {
         engine::SceneObject* walls = world.Find("Walls");
         return wall && walls && (wall->transform().SetParent(&walls->transform()), true);
       }},
      {"a crate is made",
       [&] {
         engine::SceneObject* crate = world.CreateObject("Crate");
         crate->transform().SetPosition({1.0f, 0.0f, 1.0f});
         crate->AddComponent<engine::BoxCollider>()->size = glm::vec3(1.0f);
         return true;
       }},
      {"a customer is given a solid box",
       [&] {
         engine::SceneObject* o = nth((M::Customer*)nullptr, 0);
         return o && (o->AddComponent<engine::BoxCollider>(), true);
       }},
      {"an upgrade area is switched off",
       [&] {
         engine::SceneObject* o = nth((M::StorageUpgradeZone*)nullptr, 0);
         return o && (o->SetActive(false), true);
       }},
      {"a counter is destroyed",
       [&] {
         engine::SceneObject* o = nth((M::Cashier*)nullptr, 1);  // the first one's money patch is gone already
         return o && (world.Destroy(o), true);
       }},
  };
  for (const Case& c : cases) {
    std::string before, now;
    ASSERT_TRUE(SeesWhatAFreshScanSees(std::string("before ") + c.name, &before));
    ASSERT_TRUE(c.change()) << c.name << ": nothing to change";
    EXPECT_TRUE(SeesWhatAFreshScanSees(std::string(c.name) + ", at once", &now));
    EXPECT_NE(now, before) << c.name << ": the bot sees no difference";
    ASSERT_TRUE(session->Frame());
    EXPECT_TRUE(SeesWhatAFreshScanSees(std::string(c.name) + ", after the frame"));
  }
}

}  // namespace
