#pragma once
// A small shop kit for the carrying and station tests: a world on the fixed clock with a physics world, item
// templates ("box", "toy", "girlshoe", "boyshoe", "bag", "token") registered and wired into the registry's
// MarketModel, and builders for holders and anchors. Every test starts from an empty scheduler and registry.
#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "fixtures/world_fixture.h"
#include "game/core/factories.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/items.h"
#include "game/mechanics/organizers.h"

namespace mechanics_testing {

using Tovaro::Core::Simulation;
using Tovaro::Model::MarketModel;
namespace M = Tovaro::Mechanics;

// Box template: a unit cube at root scale 0.5 (so 0.5 a side). Goods: unit cubes at root scale 0.25.
inline constexpr float kBoxSide = 0.5f;
inline constexpr float kToySide = 0.25f;

template <class Item>
engine::SceneObject* BuildItem(engine::World& w, const char* name, float side) {
  engine::SceneObject* root = w.CreateObject(name);
  root->transform().SetLocalScale(glm::vec3(side));
  root->AddComponent<engine::MeshRenderer>(engine::MeshId::Box);
  root->AddComponent<Item>();
  return root;
}

class MechanicsTest : public testing_support::WorldTest {
 protected:
  void SetUp() override {
    Simulation::ResetForTests();
    engine::Log::SetStderr(false);
    engine::Templates::Register("box", [](engine::World& w) { return BuildItem<M::BoxInstance>(w, "box", kBoxSide); });
    engine::Templates::Register("toy", [](engine::World& w) { return BuildItem<M::ShopItemInstance>(w, "toy", kToySide); });
    engine::Templates::Register("girlshoe",
                                [](engine::World& w) { return BuildItem<M::ShopItemInstance>(w, "girlshoe", kToySide); });
    engine::Templates::Register("boyshoe",
                                [](engine::World& w) { return BuildItem<M::ShopItemInstance>(w, "boyshoe", kToySide); });
    engine::Templates::Register("bag", [](engine::World& w) { return BuildItem<M::BagInstance>(w, "bag", 0.3f); });
    engine::Templates::Register("token", [](engine::World& w) {
      engine::SceneObject* root = BuildItem<M::TokenInstance>(w, "token", 0.2f);
      root->GetComponent<M::TokenInstance>()->_renderer = root->GetComponent<engine::MeshRenderer>();
      return root;
    });
    market = Simulation::GetModel<MarketModel>();
    market->boxFactory = std::make_shared<Tovaro::Factory::BoxFactory>();
    market->boxFactory->box = "box";
    market->toyFactory = Factory<Tovaro::Factory::ShopItemFactory>("toy");
    market->girlShoeFactory = Factory<Tovaro::Factory::ShopItemFactory>("girlshoe");
    market->boyShoeFactory = Factory<Tovaro::Factory::ShopItemFactory>("boyshoe");
    market->bagFactory = std::make_shared<Tovaro::Factory::BagFactory>();
    market->bagFactory->bag = "bag";
    market->tokenFactory = std::make_shared<Tovaro::Factory::TokenFactory>();
    market->tokenFactory->token = "token";
  }
  void TearDown() override {
    Simulation::ResetForTests();
    engine::Log::SetStderr(true);
  }

  template <class F>
  static std::shared_ptr<F> Factory(const char* templateName) {
    auto f = std::make_shared<F>();
    f->toy = templateName;
    return f;
  }

  static std::shared_ptr<Tovaro::Utility::BoxOrganizer> Organizer(int row, int col, int page,
                                                                 glm::vec3 offset = glm::vec3(0.0f)) {
    auto o = std::make_shared<Tovaro::Utility::BoxOrganizer>();
    o->_row = row;
    o->_col = col;
    o->_page = page;
    o->_offset = offset;
    return o;
  }

  engine::SceneObject* Object(const std::string& name, glm::vec3 position = glm::vec3(0.0f),
                              engine::SceneObject* parent = nullptr) {
    engine::SceneObject* o = world.CreateObject(name, parent ? &parent->transform() : nullptr);
    o->transform().SetPosition(position);
    return o;
  }

  // A box holder anchored on a child at `anchorAt`, laid out by a column organizer (1 x 1 x 9).
  M::BoxHolder* MakeBoxHolder(const std::string& name, int capacity, glm::vec3 at = glm::vec3(0.0f),
                              engine::SceneObject* parent = nullptr) {
    engine::SceneObject* o = Object(name, at, parent);
    auto* h = o->AddComponent<M::BoxHolder>();
    h->capacity = capacity;
    h->boxHolderModel.organizer = Organizer(1, 1, 9);
    return h;
  }

  // Whole frames of kDt between two clock readings. Routine waits resume on frame boundaries, so a pace stated in
  // frames is exact: a frame gained or lost shows, where a time tolerance of a frame would hide it.
  static int FramesBetween(double from, double to) { return int(std::lround((to - from) / kDt)); }

  // Steps frame by frame until `done` holds (at most `seconds`).
  template <class P>
  void StepUntil(P done, float seconds = 10.0f) {
    const float end = Now() + seconds;
    while (!done() && Now() < end) Frame();
  }

  M::BoxInstance* NewBox() { return market->boxFactory->Create(); }
  M::ShopItemInstance* NewToy() { return market->toyFactory->Create(); }
  M::BagInstance* NewBag() { return market->bagFactory->Create(); }

  // Fills a holder with n new boxes.
  void Fill(M::BoxHolder& h, int n) {
    for (int i = 0; i < n; ++i) h.Push(NewBox());
  }

  MarketModel* market = nullptr;
  engine::PhysicsWorld physics{world};
};

inline void ExpectVec(const glm::vec3& got, const glm::vec3& want, const char* what = "", float tol = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Runs the gameplay events once a frame, as the game controller does.
class EventTicker : public engine::Component {
 public:
  void Update() override { Simulation::Tick(); }
};

// Counts the calls of a callback.
struct Counter {
  int n = 0;
  std::function<void()> Fn() {
    return [this] { ++n; };
  }
};

}  // namespace mechanics_testing
