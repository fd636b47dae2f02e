// The toy shop as the level wires it, played with a scripted stick through the engine's input (as a player's thumb
// would): the shelf hands a box every 0.2 s, the stack rides on the player's back, standing still at a stand
// unloads it and the stand shows the goods in its shape, and carrying boxes out of the shop for 2 s loses them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/input/input.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/temp_dir.h"
#include "fixtures/world_fixture.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/core/data_manager.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "level/game_scene.h"
#include "level/templates.h"

namespace level {
namespace {

using Tovaro::Mechanics::BoxHolder;
using Tovaro::Mechanics::Player;
using Tovaro::Mechanics::Stand;

float Dist(glm::vec2 a, glm::vec2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
glm::vec2 Flat(const glm::vec3& p) { return {p.x, p.z}; }

class ToyShopTest : public testing_support::WorldTest {
 protected:
  ToyShopTest() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    // A player who has bought the first two stands and the counter: their zones make them as the scene wakes.
    for (const char* owned : {"toy_circle_stand", "toy_cross_stand", "toy_cashier"})
      engine::Preferences::Instance().SetInt(owned, 1);
    engine::Input::Reset();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    RegisterGameScene();
    world.LoadScene(kGameScene);
    player = world.FindObjectOfType<Player>();
    for (Stand* s : world.FindObjectsOfType<Stand>()) stands.push_back(s);
  }
  ~ToyShopTest() override {
    engine::Input::Reset();
    for (engine::SceneObject* root : world.RootObjects()) world.DestroyImmediate(root);
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }

  glm::vec2 At() const { return Flat(player->transform().position()); }
  int Carried() const { return player->boxHolder->Count(); }

  // Tilts the stick toward the point each frame until the player is there, then centres it. `everyFrame` runs
  // after each frame.
  bool WalkTo(glm::vec2 target, float maxSeconds = 10.0f, const std::function<void()>& everyFrame = {}) {
    const double end = world.clock().time + maxSeconds;
    while (world.clock().time < end) {
      const glm::vec2 d = target - At();
      const float len = std::sqrt(d.x * d.x + d.y * d.y);
      if (len < 0.15f) {
        engine::Input::SetGamepadStick({0.0f, 0.0f});
        Frame();
        if (everyFrame) everyFrame();
        return true;
      }
      engine::Input::SetGamepadStick(d / len * std::min(1.0f, 0.3f + len));
      Frame();
      if (everyFrame) everyFrame();
    }
    engine::Input::SetGamepadStick({0.0f, 0.0f});
    return false;
  }

  // Fills the stack at the shelf, coming round between the two stands; returns when the stack is full.
  void FillUp() {
    ASSERT_TRUE(WalkTo({-10.0f, 7.5f}));
    ASSERT_TRUE(WalkTo({-15.5f, 9.3f}));
    for (int i = 0; i < 120 && Carried() < player->boxHolder->capacity; ++i) Frame();
    ASSERT_EQ(Carried(), player->boxHolder->capacity);
  }

  fixtures::TempDir dir{"toy-shop-test"};
  Player* player = nullptr;
  std::vector<Stand*> stands;
};

TEST_F(ToyShopTest, ShelfHandsABoxEveryFifthOfASecondOntoTheBack) {
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(stands.size(), 2u);
  RunFor(6.0f);  // the generator stocks the shelf meanwhile
  ASSERT_TRUE(WalkTo({-10.0f, 7.5f}));
  ASSERT_EQ(Carried(), 0);
  std::vector<double> arrivals;
  int last = 0;
  auto note = [&] {
    if (Carried() != last) arrivals.push_back(world.clock().time);
    last = Carried();
  };
  ASSERT_TRUE(WalkTo({-15.5f, 9.3f}, 10.0f, note));
  for (int i = 0; i < 120; ++i) {
    Frame();
    note();
  }
  ASSERT_EQ(Carried(), 3) << "the first player level carries 3";
  ASSERT_GE(arrivals.size(), 2u);
  for (size_t i = 1; i < arrivals.size(); ++i)
    EXPECT_NEAR(arrivals[i] - arrivals[i - 1], 0.2, 1.5 / 60.0) << "box " << i;

  // The stack rides on the back: behind the player (against its facing), one box above the other.
  const auto& boxes = player->boxHolder->GetBoxesList();
  const glm::vec3 p = player->transform().position();
  const glm::vec3 back = -player->transform().forward();
  for (size_t i = 0; i < boxes.size(); ++i) {
    const glm::vec3 b = boxes[i]->transform().position();
    EXPECT_GT(glm::dot(b - p, back), 0.2f) << "box " << i;
    if (i > 0) {
      EXPECT_NEAR(b.y - boxes[i - 1]->transform().position().y, 0.41f, 0.02f);
    }
  }
  // Walking moves it along.
  const glm::vec3 before = boxes[0]->transform().position();
  ASSERT_TRUE(WalkTo({-12.0f, 7.5f}));
  EXPECT_GT(glm::length(boxes[0]->transform().position() - before), 2.0f);
  EXPECT_EQ(Carried(), 3);
}

TEST_F(ToyShopTest, StandingStillAtAStandUnloadsAndShowsGoodsInItsShape) {
  // No customers: this test counts the goods it puts on display.
  world.FindObjectOfType<Tovaro::Mechanics::CustomerSpawner>()->gameObject().SetActive(false);
  RunFor(6.0f);
  FillUp();
  // The circle stand at (-13, 4): stop inside its patch, on the side toward the shelf.
  ASSERT_TRUE(WalkTo({-13.0f, 5.8f}));
  RunFor(1.0f);
  EXPECT_EQ(Carried(), 0);
  Stand* circle = stands[0];
  ASSERT_EQ(circle->_standType, Tovaro::Mechanics::StandType::Circle);
  const auto& ring = circle->_toyHolder->GetToysList();
  ASSERT_EQ(ring.size(), 3u);
  const glm::vec2 c = Flat(circle->transform().position());
  for (const auto& g : ring) {
    EXPECT_NEAR(Dist(Flat(g->transform().position()), c), 0.66f, 0.02f) << "on the ring";
    EXPECT_NEAR(g->transform().position().y, kStandTopY, 0.01f) << "on the table top";
  }

  // The cross stand at (-6.5, 4): goods alternate between its two arms.
  FillUp();
  ASSERT_TRUE(WalkTo({-10.0f, 7.5f}));
  ASSERT_TRUE(WalkTo({-6.5f, 6.0f}));
  RunFor(1.0f);
  EXPECT_EQ(Carried(), 0);
  Stand* cross = stands[1];
  ASSERT_EQ(cross->_standType, Tovaro::Mechanics::StandType::Cross);
  const auto& arms = cross->_toyHolder->GetToysList();
  ASSERT_EQ(arms.size(), 3u);
  const glm::vec3 x = cross->transform().position();
  for (size_t i = 0; i < arms.size(); ++i) {
    const glm::vec3 g = arms[i]->transform().position();
    if (i % 2 == 0) {  // odd-numbered items
      EXPECT_NEAR(g.z, x.z, 0.01f) << "item " << i + 1 << " on the x arm";
      EXPECT_LT(std::abs(g.x - x.x), kCrossArmLength * 0.5f);
    } else {
      EXPECT_NEAR(g.x, x.x, 0.01f) << "item " << i + 1 << " on the z arm";
      EXPECT_LT(std::abs(g.z - x.z), kCrossArmLength * 0.5f);
    }
  }
  // With customers yet to come, nothing leaves the stands.
  RunFor(3.0f);
  EXPECT_EQ(circle->_toyHolder->Count() + cross->_toyHolder->Count(), 6);
}

TEST_F(ToyShopTest, CarryingBoxesOutOfTheShopLosesThemAfterTwoSeconds) {
  RunFor(6.0f);
  FillUp();
  // Out through the entrance into the street and back within 2 s: the boxes stay.
  ASSERT_TRUE(WalkTo({-10.5f, -6.0f}));
  ASSERT_TRUE(WalkTo({-10.5f, -9.5f}));
  RunFor(0.5f);
  ASSERT_TRUE(WalkTo({-10.5f, -6.0f}));
  RunFor(2.5f);
  EXPECT_EQ(Carried(), 3) << "back inside before the ring filled";

  // Out again and waiting: still there at 1.5 s, gone by 2.2 s, and the stack forgets its kind.
  ASSERT_TRUE(WalkTo({-10.5f, -9.5f}));
  RunFor(1.3f);
  EXPECT_EQ(Carried(), 3);
  RunFor(0.9f);
  EXPECT_EQ(Carried(), 0);
  EXPECT_EQ(player->boxHolder->boxType, Tovaro::Mechanics::BoxType::None);
}

// The unlock zones make stands through the scene model's factories: a copy comes ready to take boxes and show goods.
TEST_F(ToyShopTest, StandFactoriesMakeReadyStands) {
  auto* model = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  ASSERT_TRUE(model->circleStandFactory && model->crossStandFactory && model->straightStandFactory);
  for (auto* factory : {model->circleStandFactory.get(), model->crossStandFactory.get(),
                        model->straightStandFactory.get()}) {
    Stand* s = factory->Create();
    ASSERT_NE(s, nullptr) << factory->stand;
    EXPECT_GT(s->boxHolder->capacity, 0) << factory->stand;
    EXPECT_EQ(s->_toyHolder->capacity, s->boxHolder->capacity) << factory->stand;
    EXPECT_TRUE(s->boxHolderReceiveZone && s->toySendHolderZone && s->_toyHolder->_toyHolderModel.firstItemPosition)
        << factory->stand;
  }
  // The goods and box templates too.
  EXPECT_NE(model->boxFactory->Create(), nullptr);
  EXPECT_NE(model->toyFactory->Create(), nullptr);
  EXPECT_NE(model->girlShoeFactory->Create(), nullptr);
  EXPECT_NE(model->boyShoeFactory->Create(), nullptr);
}

TEST_F(ToyShopTest, TheCounterIsOpenAndCustomersWalkInToTheStands) {
  Shop* shop = world.FindObjectOfType<Shop>();
  ASSERT_NE(shop, nullptr);
  Frame();
  ASSERT_TRUE(shop->cashier);
  EXPECT_EQ(shop->customerRecivedZoneList.size(), 1u);
  for (Stand* s : stands) EXPECT_EQ(s->_toyHolder->boxType, Tovaro::Mechanics::BoxType::Toy) << "goods carry their kind";
  RunFor(12.0f);
  auto customers = world.FindObjectsOfType<Tovaro::Mechanics::Customer>();
  ASSERT_FALSE(customers.empty());
  // They walk from the street into the shop, toward a stand.
  bool inside = false;
  for (auto* c : customers) inside = inside || c->transform().position().z > -8.0f;
  EXPECT_TRUE(inside);
}

}  // namespace
}  // namespace level
