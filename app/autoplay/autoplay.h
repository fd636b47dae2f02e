#pragma once
// The built-in player bot (--autoplay). Each frame, in the input phase, it looks at the scene as a player looks at
// the screen (where the character, the shelf and the stands are, how many boxes are carried, how many goods each
// stand shows, where the tables and walls stand), lets the Brain decide, and tilts the joystick: it feeds the
// engine's input as a gamepad stick would (engine::Input::SetGamepadStick), which the on-screen joystick reads like
// a thumb. It never moves the character itself, so everything the player's body, zones and stations do applies
// to it as to a person playing.
#include <glm/glm.hpp>

#include "app/autoplay/brain.h"
#include "engine/scene/world.h"

namespace app::autoplay {

class Driver : public engine::Subsystem {
 public:
  // Joins the world's frame at once; leaves it (and centres the stick) when destroyed, which must happen before
  // the world goes.
  explicit Driver(engine::World& world);
  ~Driver() override;
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  void OnInput(engine::World& world) override;

  const Brain& brain() const { return brain_; }
  Brain& brain() { return brain_; }
  // What the bot saw and did in the last frame (tests and tools).
  const Observation& lastObservation() const { return seen_; }
  glm::vec2 lastTilt() const { return tilt_; }
  // False while the scene has no player, shelf or stand to look at (the stick then stays centred).
  bool seesLevel() const { return sees_; }

  // Fills `out` from the world; false when there is no player or shelf.
  static bool Observe(engine::World& world, Observation& out);

 private:
  engine::World& world_;
  Brain brain_;
  Observation seen_;
  glm::vec2 tilt_{0.0f};
  bool sees_ = false;
};

}  // namespace app::autoplay
