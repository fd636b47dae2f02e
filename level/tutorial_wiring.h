#pragma once
// The tutorial of the game scene: the hint and chain templates with the marker's look, the hints and their trigger
// areas from data/tutorial_hints.json, the manager and its creator with the items and table that gate the money
// hints, and the edge arrow of the HUD that points at the showing hint while it is off screen.
//
// Two steps, inside the scene's build: MakeTutorialHost before the game controller is made (its manager must wake
// first, so that the controller's start-up finds it), BuildTutorial once the floor and the HUD stand (hints name
// scene objects; the arrow keeps out of the joystick's corner and the HUD's bars). A malformed hint file is logged
// with its place and the game plays on without a tutorial rather than not at all.
#include <string_view>

namespace engine {
class World;
class SceneObject;
}  // namespace engine

namespace level {

inline constexpr std::string_view kTutorialChainTemplate = "TutorialChain";

// The "Tutorial" object with the manager and its creator, fields empty.
engine::SceneObject* MakeTutorialHost(engine::World& world);
// Fills the host (made here when there is none). `hud`: the screen-overlay canvas root the arrow goes under
// (null: no arrow).
void BuildTutorial(engine::World& world, engine::SceneObject* hud);

}  // namespace level
