#include "game/presentation/confetti.h"

#include "engine/render/particle_burst.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/core/gameplay_events.h"

namespace Tovaro::Presentation {

namespace {

// The look of the unlock burst: a generous fountain, about a stand's size across (scene units, seconds).
constexpr int kPieces = 90;              // pieces per burst
constexpr float kSpeedMin = 5.0f;        // scene units per second at the throw
constexpr float kSpeedMax = 10.0f;
constexpr float kConeDegrees = 40.0f;    // from straight up
constexpr float kLifetimeMin = 1.2f;     // seconds; kLifetimeMax stays below the copy's 2 s
constexpr float kLifetimeMax = 1.9f;
constexpr float kThrowHeight = 0.5f;     // scene units above the zone's floor, so nothing starts inside it

static_assert(kLifetimeMax < Gameplay::UnlockNewItem::kConfettiSeconds,
              "every piece must be gone before the confetti object is destroyed");

engine::SceneObject* BuildConfetti(engine::World& w) {
  engine::SceneObject* root = w.CreateObject(Gameplay::UnlockNewItem::kConfettiTemplate);
  engine::SceneObject* burstObj = w.CreateObject("Burst", &root->transform());
  burstObj->transform().SetLocalPosition({0.0f, kThrowHeight, 0.0f});
  auto* burst = burstObj->AddComponent<engine::ParticleBurst>();
  burst->count = kPieces;
  burst->speedMin = kSpeedMin;
  burst->speedMax = kSpeedMax;
  burst->coneAngle = kConeDegrees;
  burst->lifetimeMin = kLifetimeMin;
  burst->lifetimeMax = kLifetimeMax;
  burst->playOnEnable = true;  // thrown at its first Update, from where UnlockNewItem has placed the copy by then
  return root;
}

}  // namespace

void RegisterConfettiTemplate() {
  engine::Templates::Register(Gameplay::UnlockNewItem::kConfettiTemplate, BuildConfetti);
}

}  // namespace Tovaro::Presentation
