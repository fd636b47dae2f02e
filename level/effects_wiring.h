#pragma once
// The scene's feedback pieces that belong to no one shop builder: the swinging doors in a shop's entrance and the
// footsteps of the walk states.
#include <string_view>

namespace engine {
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

}  // namespace level
