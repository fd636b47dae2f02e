// The floor's second shop: behind its barrier until "shoeshopzone" is bought, then open with its own shelves, stands,
// counter, customers and staff. Each start is the game scene on a test data folder whose preferences say what the
// player owns, as a saved game would.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/ui/widgets.h"
#include "fixtures/temp_dir.h"
#include "fixtures/world_fixture.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/core/data_manager.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/economy/configuration.h"
#include "game/economy/economy.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/progression/unlock_zones.h"
#include "game/progression/upgrade_system.h"
#include "game/progression/upgrade_zones.h"
#include "level/game_scene.h"
#include "level/layout.h"

namespace level {
namespace {

using Tovaro::Mechanics::BoxShelf;
using Tovaro::Mechanics::BoxType;
using Tovaro::Mechanics::Player;
using Tovaro::Mechanics::Stand;
using Tovaro::Mechanics::Unlockzone;

glm::vec2 Flat(const glm::vec3& p) { return {p.x, p.z}; }

constexpr const char* kShoeShop = "shoeshopzone";

class ShoeShopTest : public testing_support::WorldTest {
 protected:
  ~ShoeShopTest() override { Stop(); }

  // One start of the game with `owned` items bought and `prefs` set beforehand (as a saved game would hold them).
  void Start(const std::vector<std::string>& owned, const std::map<std::string, int>& prefs = {}) {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    for (const std::string& item : owned) engine::Preferences::Instance().SetInt(item, 1);
    for (const auto& [key, value] : prefs) engine::Preferences::Instance().SetInt(key, value);
    engine::Input::Reset();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    RegisterGameScene();
    world.LoadScene(kGameScene);
    player = world.FindObjectOfType<Player>();
    started = true;
    Frame();
  }
  void Stop() {
    if (!started) return;
    started = false;
    engine::Input::Reset();
    for (engine::SceneObject* root : world.RootObjects()) world.DestroyImmediate(root);
    Nubra::Economy::Economy::ResetForTests();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }

  Shop* ShoeShop() { return Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>()->shoeShop.Get(); }
  Shop* ToyShop() { return Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>()->toyShop.Get(); }

  // The live zones selling each item (hidden ones, and those of a shop not open, are not for sale).
  std::map<std::string, int> ZonesOnSale() {
    std::map<std::string, int> n;
    for (Unlockzone* z : world.FindObjectsOfType<Unlockzone>())
      if (z->inventoryItem) ++n[z->inventoryItem->Id];
    return n;
  }
  Unlockzone* Zone(const std::string& item) {
    for (Unlockzone* z : world.FindObjectsOfType<Unlockzone>())
      if (z->gameObject().name() == item) return z;
    return nullptr;
  }
  std::vector<Stand*> StandsOf(Shop* shop) {
    std::vector<Stand*> out;
    for (Stand* s : world.FindObjectsOfType<Stand>())
      if (s->_shop.Get() == shop) out.push_back(s);
    return out;
  }
  std::vector<BoxShelf*> ShelvesUnder(Shop* shop) {
    std::vector<BoxShelf*> out;
    for (BoxShelf* s : world.FindObjectsOfType<BoxShelf>())
      for (engine::Transform* t = &s->transform(); t; t = t->parent())
        if (t == &shop->transform()) {
          out.push_back(s);
          break;
        }
    return out;
  }
  Tovaro::Mechanics::UnlockAreaJuc* Barrier() {
    for (engine::SceneObject* root : world.RootObjects())
      if (auto* juc = root->GetComponent<Tovaro::Mechanics::UnlockAreaJuc>()) return juc;
    return nullptr;
  }
  int Customers(Shop* shop) {
    int n = 0;
    for (auto* c : world.FindObjectsOfType<Tovaro::Mechanics::Customer>()) n += c->_shop.Get() == shop;
    return n;
  }

  // Walks through the points with the stick, stopping at the last; false if a point is not reached in time.
  bool WalkThrough(const std::vector<glm::vec2>& points, float maxSecondsEach = 12.0f) {
    for (glm::vec2 target : points) {
      const double end = world.clock().time + maxSecondsEach;
      for (;;) {
        const glm::vec2 d = target - Flat(player->transform().position());
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        if (len < 0.2f) break;
        if (world.clock().time >= end) {
          engine::Input::SetGamepadStick({0.0f, 0.0f});
          Frame();
          return false;
        }
        engine::Input::SetGamepadStick(d / len * std::min(1.0f, 0.3f + len));
        Frame();
      }
    }
    engine::Input::SetGamepadStick({0.0f, 0.0f});
    Frame();
    return true;
  }
  // From the player's start to the shoe side of the opening in the wall between the shops.
  std::vector<glm::vec2> ThroughTheOpening() const { return {{-2.0f, 2.5f}, {-0.6f, 2.5f}, {2.0f, 2.5f}}; }

  fixtures::TempDir dir{"shoe-shop-test"};
  Player* player = nullptr;
  bool started = false;
};

// Every catalogue item is sold by exactly one zone of the floor's layouts, and a built floor offers each one in
// exactly one place once what it depends on is open.
TEST_F(ShoeShopTest, EveryCatalogueItemHasExactlyOneZone) {
  std::map<std::string, int> planned;
  for (const ShopLayout& L : LoadFloorLayouts())
    for (const UnlockZonePlan& z : L.unlockZones) ++planned[z.item];
  std::set<std::string> catalogue;
  for (const auto& item : Nubra::Economy::Configuration::Load().GetPlayerInventoryItems()) catalogue.insert(item->Id);
  ASSERT_FALSE(catalogue.empty());
  for (const std::string& id : catalogue) EXPECT_EQ(planned[id], 1) << id;
  for (const auto& [id, n] : planned) EXPECT_TRUE(catalogue.count(id)) << id << ": a zone sells what the catalogue lacks";

  // The shoe shop open and nothing else owned: every other item on sale once, none twice.
  Start({kShoeShop});
  std::map<std::string, int> onSale = ZonesOnSale();
  for (const std::string& id : catalogue) EXPECT_EQ(onSale[id], id == kShoeShop ? 0 : 1) << id;
}

// Locked: the barrier stands in the opening and blocks, the shop's own zones are not for sale, and nobody comes to
// shop there. Owned: the barrier is up and off, the shop's shelves of both kinds and its bought stands stand, its
// zones are for sale, and the player walks through the opening.
TEST_F(ShoeShopTest, TheBarrierHoldsUntilTheShopIsBought) {
  struct Case {
    const char* name;
    std::vector<std::string> owned;
    bool open;
  };
  const Case cases[] = {
      {"not bought", {}, false},
      {"bought", {kShoeShop}, true},
      {"bought with both stands and the counter", {kShoeShop, "shoe_girl_stand", "shoe_boy_stand", "shoe_cashier"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.owned);
    Shop* shoe = ShoeShop();
    ASSERT_NE(shoe, nullptr);
    ASSERT_NE(shoe, ToyShop());
    EXPECT_EQ(shoe->type, ShopType::Shoe);
    EXPECT_EQ(shoe->gameObject().activeInHierarchy(), c.open);
    auto* barrier = Barrier();
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(barrier->gameObject().activeInHierarchy(), !c.open);
    std::map<std::string, int> onSale = ZonesOnSale();
    EXPECT_EQ(onSale[kShoeShop], c.open ? 0 : 1);
    const bool standsOwned = c.owned.size() > 1;
    for (const char* item : {"scenery_shoe_plants", "shoe_cashier_worker"}) EXPECT_EQ(onSale[item], c.open ? 1 : 0) << item;
    EXPECT_EQ(onSale["shoe_cashier"], c.open && !standsOwned ? 1 : 0);
    for (const char* item : {"shoe_girl_stand", "shoe_boy_stand"})
      EXPECT_EQ(onSale[item], c.open && !standsOwned ? 1 : 0) << item;

    // Shelves, one of each kind, exist (and so run) only in an open shop.
    const std::multiset<BoxType> bothKinds{BoxType::GirlShoe, BoxType::BoyShoe}, none;
    std::multiset<BoxType> shelfKinds;
    for (BoxShelf* s : ShelvesUnder(shoe)) shelfKinds.insert(s->boxHolder->boxType);
    EXPECT_EQ(shelfKinds, c.open ? bothKinds : none);
    std::multiset<BoxType> standKinds;
    for (Stand* s : StandsOf(shoe)) standKinds.insert(s->_boxType);
    EXPECT_EQ(standKinds, standsOwned ? bothKinds : none);
    // Each shoe stand the shop's worker lists know, under its kind and under None.
    if (standsOwned) {
      EXPECT_EQ(shoe->GetSendList(BoxType::GirlShoe)->size(), 1u);
      EXPECT_EQ(shoe->GetSendList(BoxType::BoyShoe)->size(), 1u);
      EXPECT_EQ(shoe->GetSendList(BoxType::None)->size(), 2u);
    }

    // Its own spawner counts its own stands' customers; the toy shop's is the toy layout's alone.
    const ShopLayout shoeLayout = LoadFloorLayouts()[1];
    auto* spawner = dynamic_cast<Tovaro::Mechanics::CustomerSpawner*>(shoe->customerSpawner.Get());
    ASSERT_NE(spawner, nullptr);
    int extra = 0;
    for (const StandPlan& s : shoeLayout.stands) extra += standsOwned ? s.addCustomerCount : 0;
    EXPECT_EQ(spawner->total, shoeLayout.customers.total + extra);
    auto* toySpawner = dynamic_cast<Tovaro::Mechanics::CustomerSpawner*>(ToyShop()->customerSpawner.Get());
    ASSERT_NE(toySpawner, nullptr);
    EXPECT_EQ(toySpawner->total, LoadToyShopLayout().customers.total);
    // Its staff area opens its own dialog over its own camera, kept off, looking at the shoe floor.
    ASSERT_TRUE(shoe->upgradeCam);
    EXPECT_NE(shoe->upgradeCam.Get(), ToyShop()->upgradeCam.Get());
    EXPECT_FALSE(shoe->upgradeCam->activeSelf());
    EXPECT_GT(shoe->upgradeCam->transform().position().x, shoeLayout.shopFloor.min.x);
    ASSERT_TRUE(shoe->upgradeArea);
    auto* area = shoe->upgradeArea->GetComponent<Tovaro::Mechanics::StorageUpgradeZone>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->shop.Get(), shoe);
    EXPECT_EQ(shoe->upgradeArea->activeInHierarchy(), c.open);

    // Nobody comes for a closed shop; an open one with stands and a counter gets its customers.
    RunFor(12.0f);
    if (!c.open) {
      EXPECT_EQ(Customers(shoe), 0);
    }
    if (standsOwned) {
      EXPECT_GT(Customers(shoe), 0);
    }

    // The opening: blocked while the barrier stands, open once it is up.
    const bool through = WalkThrough(ThroughTheOpening(), 6.0f);
    EXPECT_EQ(through, c.open);
    if (!c.open) {
      EXPECT_LT(player->transform().position().x, 0.0f) << "the player got past the barrier";
    }
    Stop();
  }
}

// Buying the shop with the player standing in its zone: the barrier rises and switches off (its collider then stops
// blocking), the shop opens, and its zones go on sale at once.
TEST_F(ShoeShopTest, PayingTheShopZoneLiftsTheBarrierAndOpensTheShop) {
  // Enough money for the shop, as a balance saved by the economy would give it.
  Start({});
  Unlockzone* zone = Zone(kShoeShop);
  ASSERT_NE(zone, nullptr);
  auto balance = Nubra::Economy::Economy::GetPlayerBalance("moneycurrency");
  ASSERT_TRUE(balance);
  balance->Balance = zone->Price() + 50;
  ASSERT_TRUE(WalkThrough({{-4.0f, 2.0f}, Flat(zone->transform().position())}));
  auto* barrier = Barrier();
  ASSERT_NE(barrier, nullptr);
  const float y0 = barrier->transform().position().y;
  RunFor(0.03f * 21.0f + 0.3f);
  EXPECT_TRUE(ShoeShop()->gameObject().activeInHierarchy());
  EXPECT_EQ(Zone(kShoeShop), nullptr) << "a bought zone hides";
  EXPECT_NE(Zone("shoe_girl_stand"), nullptr) << "the open shop's zones are on sale";
  RunFor(0.3f);
  if (barrier->gameObject().activeInHierarchy()) {
    EXPECT_GT(barrier->transform().position().y, y0) << "it rises";
  }
  RunFor(2.0f);
  EXPECT_FALSE(barrier->gameObject().activeInHierarchy());
  EXPECT_TRUE(WalkThrough(ThroughTheOpening(), 6.0f));
}

// A shoe zone half paid before quitting keeps what was paid at the next start, label and all.
TEST_F(ShoeShopTest, AHalfPaidShoeZoneKeepsItsPaymentAcrossARestart) {
  Start({kShoeShop});
  Unlockzone* counter = Zone("shoe_cashier");
  ASSERT_NE(counter, nullptr);
  const glm::vec2 at = Flat(counter->transform().position());
  std::vector<glm::vec2> path = ThroughTheOpening();
  path.push_back({at.x - 4.0f, at.y + 2.5f});
  path.push_back({at.x - 0.6f, at.y});
  ASSERT_TRUE(WalkThrough(path));
  RunFor(0.15f);
  ASSERT_TRUE(WalkThrough({{at.x - 4.0f, at.y + 2.5f}}));
  const int paid = counter->paidCash;
  ASSERT_GT(paid, 0);
  ASSERT_LT(paid, counter->Price());
  const int price = counter->Price();

  Stop();
  Start({});  // the shop stays bought: the economy kept it
  ASSERT_TRUE(ShoeShop()->gameObject().activeInHierarchy());
  Unlockzone* again = Zone("shoe_cashier");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->paidCash, paid);
  ASSERT_TRUE(again->view && again->view->_costText);
  EXPECT_EQ(again->view->_costText->text, std::to_string(price - paid) + " $");
}

// A shoe-shop worker on the fixed clock: it fills its arms at a shelf, takes them to the stand of that kind (the
// emptiest of them) and unloads there, leaving the other kind's stand alone.
TEST_F(ShoeShopTest, AShoeWorkerTakesItsShelfsKindToThatKindsStand) {
  Start({kShoeShop, "shoe_girl_stand", "shoe_boy_stand"});
  Shop* shoe = ShoeShop();
  auto* hire = dynamic_cast<Tovaro::Mechanics::WorkerHire*>(shoe->workerHire.Get());
  ASSERT_NE(hire, nullptr);
  Tovaro::Mechanics::Worker* worker = hire->SpawnHelper();
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(worker->_shop.Get(), shoe);
  std::map<BoxType, Stand*> standOf;
  for (Stand* s : StandsOf(shoe)) standOf[s->_boxType] = s;
  ASSERT_EQ(standOf.size(), 2u);
  auto goods = [&](BoxType t) { return standOf[t]->_toyHolder->Count() + standOf[t]->boxHolder->Count(); };

  BoxType carried = BoxType::None;
  int most = 0;
  const double end = world.clock().time + 60.0;
  while (world.clock().time < end) {
    Frame();
    Tovaro::Mechanics::BoxHolder* arms = worker->boxHolder.Get();
    if (arms->Count() > 0 && carried == BoxType::None) carried = arms->boxType;
    most = std::max(most, arms->Count());
    if (carried != BoxType::None && arms->Count() == 0) break;  // unloaded
  }
  ASSERT_NE(carried, BoxType::None) << "the worker never picked boxes up";
  EXPECT_EQ(worker->boxHolder->Count(), 0) << "the worker never unloaded";
  EXPECT_EQ(most, worker->boxHolder->capacity) << "it leaves the shelf with full arms";
  const BoxType other = carried == BoxType::GirlShoe ? BoxType::BoyShoe : BoxType::GirlShoe;
  EXPECT_EQ(goods(carried), most);
  EXPECT_EQ(goods(other), 0);
  EXPECT_EQ(worker->boxHolder->boxType, BoxType::None) << "empty arms serve any shelf next";
}

// A shop with only its girl-shoe stand bought: a worker keeps to the girl-shoe shelf, trip after trip, rather than
// filling its arms at the boy-shoe shelf and waiting for a stand that does not exist.
TEST_F(ShoeShopTest, AShoeWorkerSkipsTheShelfOfAKindWithoutAStand) {
  Start({kShoeShop, "shoe_girl_stand"});
  Shop* shoe = ShoeShop();
  auto* hire = dynamic_cast<Tovaro::Mechanics::WorkerHire*>(shoe->workerHire.Get());
  ASSERT_NE(hire, nullptr);
  Tovaro::Mechanics::Worker* worker = hire->SpawnHelper();
  ASSERT_NE(worker, nullptr);
  std::multiset<BoxType> trips;
  bool carrying = false;
  const double end = world.clock().time + 90.0;
  while (world.clock().time < end && trips.size() < 3) {
    Frame();
    const int n = worker->boxHolder->Count();
    if (n > 0 && !carrying) trips.insert(worker->boxHolder->boxType);
    carrying = n > 0;
  }
  EXPECT_EQ(trips.size(), 3u) << "the worker stalled";
  EXPECT_EQ(trips.count(BoxType::GirlShoe), trips.size());
}

// A hire bought in the shoe shop's staff dialog brings a worker to the shoe shop and none to the toy shop.
TEST_F(ShoeShopTest, AShoeHireBringsAWorkerToTheShoeShopOnly) {
  Start({kShoeShop, "shoe_girl_stand", "shoe_boy_stand"});
  Shop* shoe = ShoeShop();
  auto* system = dynamic_cast<WorkerUpgradeSystem*>(shoe->upgradeSystem.get());
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->GetShopIndex(), int(ShopType::Shoe));
  auto workersOf = [&](Shop* shop) {
    int n = 0;
    for (auto* w : world.FindObjectsOfType<Tovaro::Mechanics::Worker>()) n += w->_shop.Get() == shop;
    return n;
  };
  const int before = workersOf(shoe);
  system->UpgradeWorkerHire(false);
  Frames(3);
  EXPECT_EQ(workersOf(shoe), before + 1);
  EXPECT_EQ(workersOf(ToyShop()), 0);
}

// With the counter and its cashier worker bought (and a worker stocking the stands), the shop's own customers pay
// at its own counter.
TEST_F(ShoeShopTest, ShoeCustomersAreServedAtTheStaffedShoeCounter) {
  Start({kShoeShop, "shoe_girl_stand", "shoe_boy_stand", "shoe_cashier", "shoe_cashier_worker"});
  Shop* shoe = ShoeShop();
  Tovaro::Mechanics::Cashier* counter = shoe->cashier.Get();
  ASSERT_NE(counter, nullptr);
  ASSERT_NE(counter, ToyShop()->cashier.Get());
  ASSERT_TRUE(counter->worker);
  EXPECT_TRUE(counter->worker->activeSelf()) << "the bought cashier worker stands at the counter";
  auto* hire = dynamic_cast<Tovaro::Mechanics::WorkerHire*>(shoe->workerHire.Get());
  ASSERT_NE(hire, nullptr);
  ASSERT_NE(hire->SpawnHelper(), nullptr);
  const double end = world.clock().time + 150.0;
  while (world.clock().time < end && counter->customersServed == 0) RunFor(1.0f);
  EXPECT_GT(counter->customersServed, 0);
  // Its money piles at its own stack.
  EXPECT_GT(counter->_tokenController->_tokenHolder->TokensCount(), 0);
}

}  // namespace
}  // namespace level
