// The floor bought piece by piece: a fresh game shows the unlock zones of the layout (each selling a catalogue item
// at its price) and none of what they sell; standing still in a zone pays it and makes the stand; and a second
// start on the same data keeps what was bought and what was paid into a half-paid zone.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/input/input.h"
#include "engine/scene/scene_object.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/ui/widgets.h"
#include "fixtures/temp_dir.h"
#include "fixtures/world_fixture.h"
#include "game/actors/cashier.h"
#include "game/actors/worker.h"
#include "game/core/data_manager.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/economy/configuration.h"
#include "game/economy/economy.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/progression/unlock_zones.h"
#include "game/progression/upgrade_zones.h"
#include "game/ui/ad_controller.h"
#include "level/game_scene.h"
#include "level/layout.h"

namespace level {
namespace {

using Tovaro::Mechanics::Player;
using Tovaro::Mechanics::Stand;
using Tovaro::Mechanics::Unlockzone;

glm::vec2 Flat(const glm::vec3& p) { return {p.x, p.z}; }

class UnlockLevelTest : public testing_support::WorldTest {
 protected:
  UnlockLevelTest() { Start(); }
  ~UnlockLevelTest() override { Stop(); }

  // One start of the game on the test's data folder, and its end (as quitting does: everything saved is on disk).
  void Start() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    engine::Input::Reset();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    RegisterGameScene();
    world.LoadScene(kGameScene);
    player = world.FindObjectOfType<Player>();
  }
  void Stop() {
    engine::Input::Reset();
    for (engine::SceneObject* root : world.RootObjects()) world.DestroyImmediate(root);
    Nubra::Economy::Economy::ResetForTests();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }

  // The zone selling the item, while it is shown.
  Unlockzone* Zone(const std::string& item) {
    for (Unlockzone* z : world.FindObjectsOfType<Unlockzone>())
      if (z->gameObject().name() == item) return z;
    return nullptr;
  }
  int Balance() {
    auto b = Nubra::Economy::Economy::GetPlayerBalance("moneycurrency");
    return b ? int(b->Balance) : -1;
  }
  static std::string LabelOf(Unlockzone* z) {
    return z && z->view && z->view->_costText ? z->view->_costText->text : std::string("(no label)");
  }

  // Walks to the point with the stick and stops there.
  bool WalkTo(glm::vec2 target, float maxSeconds = 12.0f) {
    const double end = world.clock().time + maxSeconds;
    while (world.clock().time < end) {
      const glm::vec2 d = target - Flat(player->transform().position());
      const float len = std::sqrt(d.x * d.x + d.y * d.y);
      if (len < 0.15f) break;
      engine::Input::SetGamepadStick(d / len * std::min(1.0f, 0.3f + len));
      Frame();
    }
    engine::Input::SetGamepadStick({0.0f, 0.0f});
    Frame();
    return world.clock().time < end;
  }

  fixtures::TempDir dir{"unlock-level-test"};
  Player* player = nullptr;
};

TEST_F(UnlockLevelTest, AFreshFloorShowsEveryZoneAtItsCatalogPriceAndNothingTheySell) {
  const ToyShopLayout layout = LoadToyShopLayout();
  ASSERT_FALSE(layout.unlockZones.empty());
  Frame();
  EXPECT_TRUE(world.FindObjectsOfType<Stand>().empty()) << "every stand place is sold by a zone";
  EXPECT_EQ(world.FindObjectOfType<Tovaro::Mechanics::Cashier>(), nullptr) << "the counter is sold by a zone";
  std::set<std::string> items;
  for (const UnlockZonePlan& plan : layout.unlockZones) {
    Unlockzone* z = Zone(plan.item);
    ASSERT_NE(z, nullptr) << plan.item;
    ASSERT_TRUE(z->inventoryItem) << plan.item << ": not in the catalogue";
    EXPECT_GE(z->Price(), 20) << plan.item;
    EXPECT_EQ(LabelOf(z), std::to_string(z->Price()) + " $") << plan.item;
    EXPECT_TRUE(z->gameObject().activeInHierarchy()) << plan.item;
    items.insert(plan.item);
  }
  // The first two zones are what the starting balance buys.
  EXPECT_EQ(Zone("toy_circle_stand")->Price() + Zone("toy_cashier")->Price(), Balance());
  // The staff: the shop's upgrade system, its upgrade area with a camera kept off, the player's area, the clock.
  Shop* shop = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>()->toyShop.Get();
  ASSERT_NE(shop, nullptr);
  EXPECT_NE(dynamic_cast<IWorkerUpgrades*>(shop->upgradeSystem.get()), nullptr);
  ASSERT_TRUE(shop->upgradeCam);
  EXPECT_FALSE(shop->upgradeCam->activeSelf());
  auto* area = world.FindObjectOfType<Tovaro::Mechanics::StorageUpgradeZone>();
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->shop.Get(), shop);
  EXPECT_NE(world.FindObjectOfType<Tovaro::Mechanics::UpgradeZone>(), nullptr);
  EXPECT_NE(Tovaro::UI::AdController::Instance(), nullptr);
  EXPECT_TRUE(shop->workerHire && shop->workerSpawnPoint);
}

TEST_F(UnlockLevelTest, WhatWasBoughtAndAHalfPaidZoneSurviveARestart) {
  Unlockzone* circle = Zone("toy_circle_stand");
  ASSERT_NE(circle, nullptr);
  // Stand still in the circle stand's zone: 100 in steps of 5, one each 0.03 s, then the stand appears.
  ASSERT_TRUE(WalkTo(Flat(circle->transform().position())));
  RunFor(1.2f);
  ASSERT_EQ(world.FindObjectsOfType<Stand>().size(), 1u);
  EXPECT_EQ(Balance(), 100);
  // Into the counter's zone for a moment, and out again: part of its price is paid.
  Unlockzone* counter = Zone("toy_cashier");
  ASSERT_NE(counter, nullptr);
  ASSERT_TRUE(WalkTo(Flat(counter->transform().position()) + glm::vec2(-0.6f, 0.0f)));
  RunFor(0.2f);
  ASSERT_TRUE(WalkTo(Flat(counter->transform().position()) + glm::vec2(-3.5f, 0.0f)));
  const int paid = counter->paidCash;
  ASSERT_GT(paid, 0);
  ASSERT_LT(paid, counter->Price());
  EXPECT_EQ(Balance(), 100 - paid);

  Stop();
  Start();
  Frame();
  // The stand again, with its customers; the zone that sold it hidden; the counter's zone where it was left.
  EXPECT_EQ(world.FindObjectsOfType<Stand>().size(), 1u);
  EXPECT_EQ(Zone("toy_circle_stand"), nullptr) << "a bought zone stays hidden";
  Unlockzone* again = Zone("toy_cashier");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->paidCash, paid);
  EXPECT_EQ(LabelOf(again), std::to_string(again->Price() - paid) + " $");
  EXPECT_EQ(Balance(), 100 - paid);
  EXPECT_EQ(world.FindObjectOfType<Tovaro::Mechanics::Cashier>(), nullptr);
}

}  // namespace
}  // namespace level
