#pragma once
// The scene's feedback pieces that belong to no one shop builder: the swinging doors in a shop's entrance and the
// footsteps of the walk states.
#include <memory>
#include <string_view>

namespace engine {
class AnimatorController;
struct AnimatorState;
class World;
}  // namespace engine

namespace level {

// A double door in the gap between two front walls (scene objects by name, each a box whose position is its centre
// and whose scale its size, as the floor builders make walls): two leaves hinged at the wall ends that swing
// inward while anyone stands in the doorway. The leaves never block. False, with a warning, when either wall is
// missing or the two do not leave a gap along x.
bool BuildEntranceDoor(engine::World& world, std::string_view name, std::string_view leftWall,
                       std::string_view rightWall);
inline bool BuildToyShopDoor(engine::World& w) { return BuildEntranceDoor(w, "ToyShopDoor", "FrontWallLeft", "FrontWallRight"); }
// For the shoe shop's builder to call once its front walls stand (the names its layout gives them).
inline bool BuildShoeShopDoor(engine::World& w) { return BuildEntranceDoor(w, "ShoeShopDoor", "ShoeFrontWallLeft", "ShoeFrontWallRight"); }

// A footstep at the middle of every pass of a walking state: PlayAudioClip with t 0.5 and modulus 1.
void AddFootstep(engine::AnimatorState& walkState);

// The state graph of the player and the shop's staff, one controller shared by all of them: "Idle", "Walk",
// "CollectIdle", "WalkWithBag", "ExitWalk", picked by the int "State" (the AnimationType value), played at the
// float "Speed". The walking states loop in kStepSeconds and step once per pass; the standing ones are silent. Add
// the Animator before the character's AnimationController, which takes the animator of its object when it wakes.
inline constexpr float kStepSeconds = 0.45f;  // seconds between two footsteps (0.3..0.7 reads as a walk)
std::shared_ptr<const engine::AnimatorController> CharacterAnimator();

}  // namespace level
