#pragma once
// The shop floor, built from the shops' authored layouts (data/layout_toy_shop.json, data/layout_shoe_shop.json) by
// one path per shop: the tiled floors, the street in front of both entrances with the lawn and trees around, each
// shop's walls, lamps and sign, its box shelves with their generators and pick-up zones, the trash zone, the shop
// and its floor zone, its stands, counter with line and money stack, customer spawner, staff (worker spawn point,
// hire, upgrade area and camera) and unlock zones; the player with the follow camera, the on-screen joystick, the
// navmesh the customers walk on and the money counter of the HUD. A shop with a barrier (the shoe shop) is built
// under its switched-off object and opens when its Shop zone is bought, or at the start once owned. It also fills
// the scene model (MarketModel) with the level's factories, organizers, camera, player, shops and spawn point, so
// it must run before the scene's components wake (it opens its own build, so a caller that is not inside one gets
// that for free).
//
// The scene's services are made here too when nothing else has made them: one physics world and one input router
// for the world, owned by a "LevelSystems" object of the scene (so they go with it at a scene switch).
#include <memory>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/input/input_system.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "level/layout.h"
#include "level/summary.h"

namespace engine {
class NavCrowd;
class PhysicsWorld;
class SceneObject;
class World;
}  // namespace engine

namespace level {

inline constexpr std::string_view kWorkerTemplate = "Worker";  // a hired worker (MarketModel.workerFactory)

// Builds the whole floor (the toy shop and the shoe shop) from the layouts at their usual addresses. Throws
// engine::DataError on malformed data, before anything is made.
void BuildToyShop(engine::World& world);
// One shop alone, from its layout (which must hold the floor-wide parts).
void BuildToyShop(engine::World& world, const ToyShopLayout& layout);
// Shops side by side, built by one path each; the first layout holds the floor-wide parts (street, player, camera,
// customers' spawn point). A shop with a barrier stays locked until its Shop zone is bought.
void BuildShops(engine::World& world, const std::vector<ToyShopLayout>& layouts);

// Adds the floor's figures to the exit summary: stands that show goods, of how many, and the goods on display.
void SummarizeToyShop(engine::World& world, Summary& summary);

// Owns the scene's physics world, navigation and input router while the scene lasts.
class LevelSystems : public engine::Component {
 public:
  void Awake() override;
  void OnDestroy() override;
  engine::InputSystem& input() { return input_; }
  // Makes the world's navigation now, when nothing has (the level fills its mesh while it is being built, before
  // this component wakes).
  void EnsureNavigation();

 private:
  engine::InputSystem input_;
  std::unique_ptr<engine::PhysicsWorld> physics_;
  std::unique_ptr<engine::NavCrowd> nav_;
  bool inputAdded_ = false;
};

// Sets its shop up when the scene starts (its spawner then begins), as an unlock zone does for a shop it opens.
class OpenShopOnStart : public engine::Component {
 public:
  void Start() override;
};

// On the follow camera: when something is bought, the camera glides over to it (the follow's own damping makes the
// glide), holds there for a moment and glides back to whom it followed.
class CameraGlance : public engine::Component {
 public:
  float holdSeconds = 1.6f;   // seconds spent over the new thing, 0..10
  float glideDamping = 0.45f; // seconds, the follow's damping while it glances (0..2): a slower, visible glide
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  engine::Subscription unlocked_;
  engine::Ref<engine::SceneObject> focus_;   // the point glanced at
  engine::Ref<engine::SceneObject> followed_; // whom the camera followed before
  float damping_ = 0.18f;
  double until_ = -1.0;  // game time the glance ends; below 0 when none runs
};

// Keeps a screen element (its RectTransform) over a point of the world: the target's position plus an offset,
// as the main camera sees it this frame. Runs in LateUpdate, after the camera has moved.
class ScreenFollow : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> target;
  glm::vec3 offset{0.0f, 2.2f, 0.0f};  // scene units above the target
  void LateUpdate() override;
};

}  // namespace level
