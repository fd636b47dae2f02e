#pragma once
// The built-in player bot (--autoplay). Each frame, in the input phase, it looks at the scene as a player looks at
// the screen (where the character, the shelves and the stands are, how many boxes of which kind are carried, how
// many goods each stand shows, where the tables, walls and barriers stand, which dialog is open and what its
// buttons offer), lets the Brain decide, and acts as a player's hands would: it tilts the joystick by feeding the
// engine's input as a gamepad stick would (engine::Input::SetGamepadStick), which the on-screen joystick reads like
// a thumb, and taps a dialog's buttons with pointer events at the buttons' screen rects (down in one frame, up in
// the next), which the UI routes like a finger's. It never moves the character or calls a button's handler
// itself, so everything the player's body, zones, stations and dialogs do applies to it as to a person playing.
#include <cstdint>
#include <optional>

#include <glm/glm.hpp>

#include "app/autoplay/brain.h"
#include "engine/scene/world.h"

namespace app::autoplay {

// Routes the pointer events fed in this frame's input phase after the scene's input router has run (the bot's
// taps, or a replay of them): the router routes each event once, and the next frame would drop them unrouted.
void RouteLateInput(engine::World& world);

class Driver : public engine::Subsystem {
 public:
  // Joins the world's frame at once; leaves it (and centres the stick, lifts a held tap) when destroyed, which
  // must happen before the world goes.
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
  // False while the scene has no player or shelf to look at (the stick then stays centred).
  bool seesLevel() const { return sees_; }
  int tapsLanded() const { return tapsLanded_; }

  // Fills `out` from the world; false when there is no player or shelf. The objects to look at are found by a
  // scan of the scene, made again only when a structure change touched one of them or brought one (the World
  // names the object of each change: engine::StructureObserver); what they show is read fresh on every call.
  // `out`'s lists keep their storage.
  static bool Observe(engine::World& world, Observation& out);
  // How many scans of `world` Observe has made so far.
  static int SceneScans(engine::World& world);
  // Makes the next Observe scan `world` again whatever its structure says (tests compare the two).
  static void ForgetScene(engine::World& world);
  // The screen point (pixels) a tap on `t` presses in the open upgrade dialog, if that button is there and a
  // press there reaches it (nothing drawn over it).
  static std::optional<glm::vec2> TapPoint(engine::World& world, const Tap& t);

  // The pointer the bot taps with (apart from the mouse and real fingers).
  static constexpr int64_t kTapPointer = 7001;

 private:
  engine::World& world_;
  Brain brain_;
  Observation seen_;
  glm::vec2 tilt_{0.0f};
  bool sees_ = false;
  std::optional<glm::vec2> held_;  // a tap went down last frame here: it goes up this frame
  int tapsLanded_ = 0;
};

}  // namespace app::autoplay
