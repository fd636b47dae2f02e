#include "level/effects_wiring.h"

#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "engine/audio/synth.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/presentation/feedback_effects.h"
#include "game/presentation/play_audio_clip.h"
#include "level/look.h"

namespace level {

namespace {

constexpr glm::vec4 kDoorGlass{0.75f, 0.92f, 1.0f, 0.45f};
constexpr glm::vec4 kDoorFrame{1.0f, 1.0f, 1.0f, 1.0f};
constexpr float kDoorHeight = 2.4f;      // scene units
constexpr float kLeafThickness = 0.08f;  // scene units
constexpr float kDoorSwing = 0.35f;      // seconds per swing
constexpr float kOpenAngle = 95.0f;      // degrees the leaves turn inward (toward +z, into the shop)
// The doorway's trigger reaches this far in front of and behind the wall (scene units), so that the door is open
// before anyone reaches the leaves and closes only once they have cleared them.
constexpr float kDoorwayDepth = 2.2f;

}  // namespace

bool BuildEntranceDoor(engine::World& w, std::string_view name, std::string_view leftWall,
                       std::string_view rightWall) {
  engine::SceneObject* l = w.Find(leftWall);
  engine::SceneObject* r = w.Find(rightWall);
  if (!l || !r) {
    engine::Log::Warning("{}: no wall \"{}\"; the entrance has no door", name, !l ? leftWall : rightWall);
    return false;
  }
  const glm::vec3 lp = l->transform().position(), ls = l->transform().lossyScale();
  const glm::vec3 rp = r->transform().position(), rs = r->transform().lossyScale();
  const float x0 = lp.x + ls.x * 0.5f, x1 = rp.x - rs.x * 0.5f;
  if (!(x1 - x0 > 0.5f)) {
    engine::Log::Warning("{}: walls \"{}\" and \"{}\" leave no gap along x; the entrance has no door", name, leftWall,
                         rightWall);
    return false;
  }
  const float z = (lp.z + rp.z) * 0.5f;
  const float leaf = (x1 - x0) * 0.5f;

  engine::SceneObject* root = w.CreateObject(std::string(name));
  root->transform().SetPosition({(x0 + x1) * 0.5f, 0.0f, z});
  auto* trigger = root->AddComponent<engine::BoxCollider>();
  trigger->isTrigger = true;
  trigger->size = {x1 - x0, 2.0f, kDoorwayDepth * 2.0f};
  for (int side = 0; side < 2; ++side) {
    const float sign = side == 0 ? 1.0f : -1.0f;  // the left leaf hangs from x0 and reaches +x
    engine::SceneObject* hinge = w.CreateObject(side == 0 ? "LeafLeft" : "LeafRight", &root->transform());
    hinge->transform().SetLocalPosition({side == 0 ? x0 - (x0 + x1) * 0.5f : x1 - (x0 + x1) * 0.5f, 0.0f, 0.0f});
    engine::SceneObject* glass =
        look::Piece(w, "Glass", engine::MeshId::Box, {sign * leaf * 0.5f, kDoorHeight * 0.5f, 0.0f},
                    {leaf - 0.05f, kDoorHeight, kLeafThickness}, kDoorGlass, &hinge->transform());
    glass->GetComponent<engine::MeshRenderer>()->material.transparent = true;
    look::Piece(w, "Handle", engine::MeshId::Box, {sign * (leaf - 0.25f), 1.05f, 0.0f}, {0.08f, 0.35f, 0.2f},
                kDoorFrame, &hinge->transform());
    auto* door = root->AddComponent<Tovaro::Utility::Door>();
    door->obj = hinge;
    door->duration = kDoorSwing;
    // Both leaves swing into the shop: the left one turns clockwise seen from above, the right one the other way.
    door->endOpenValue = {0.0f, -sign * kOpenAngle, 0.0f};
    door->endCloseValue = glm::vec3(0.0f);
  }
  return true;
}

void AddFootstep(engine::AnimatorState& walkState) {
  const engine::AudioClip* step = engine::Synth::Get("click");
  walkState.AddBehaviour<PlayAudioClip>([step](PlayAudioClip& b) {
    b.t = 0.5f;
    b.modulus = 1.0f;
    b.clip = step;
  });
}

std::shared_ptr<const engine::AnimatorController> CharacterAnimator() {
  static const std::shared_ptr<const engine::AnimatorController> c = [] {
    auto a = std::make_shared<engine::AnimatorController>("Character");
    a->AddInt("State", 0);
    a->AddFloat("Speed", 1.0f);
    // In AnimationType order: the state's index is its "State" value.
    struct Entry {
      const char* name;
      bool walks;
    };
    const Entry states[] = {{"Idle", false}, {"Walk", true}, {"CollectIdle", false}, {"WalkWithBag", true},
                            {"ExitWalk", true}};
    for (int i = 0; i < 5; ++i) {
      engine::AnimatorState& state = a->AddState(states[i].name, states[i].walks ? kStepSeconds : 2.0f);
      state.speedParameter = "Speed";
      if (states[i].walks) AddFootstep(state);
      a->AddAnyStateTransition(states[i].name).When("State", engine::ConditionMode::Equals, float(i));
    }
    return std::shared_ptr<const engine::AnimatorController>(a);
  }();
  return c;
}

}  // namespace level
