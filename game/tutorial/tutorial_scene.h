#pragma once
// Turning the authored hint list into scene pieces, for the level to call when it builds the game scene:
// the hint records (each with a point object of its own), the trigger areas, and the template of one hint.
#include <string>
#include <string_view>
#include <vector>

#include "game/tutorial/tutorial_chain.h"
#include "game/tutorial/tutorial_hints.h"

namespace engine {
class World;
class SceneObject;
}  // namespace engine

namespace Tovaro::Tutorial {

// One TutorialModel per hint, in order, each with a new point object ("TutorialPoint <id>") at its point. Object
// names of the two lists are looked up in the world; a name that is not there is an error naming the hint and the
// name, and is left out (the hint still works, without that object).
std::vector<Nubra::Tutorial::TutorialModel> MakeTutorialModels(engine::World& world, const TutorialHints& hints);

// One trigger area per entry: a box trigger on the floor, 2 scene units high, ending its hint (TutorialArea with
// hintId set). Returns the area objects in order.
std::vector<engine::SceneObject*> MakeTutorialAreas(engine::World& world, const TutorialHints& hints);

// The template of one hint: a Tutorial root; a marker child (TutorialPoint with a WorldLabel `labelHeight` above
// it, off); a camera rig child (a Camera with a CameraFollow that looks at the marker, off). The level adds the
// marker's look (mesh, bounce) to the marker object "Marker".
inline constexpr std::string_view kHintTemplate = "TutorialHint";
engine::SceneObject* BuildHintTemplate(engine::World& world);

}  // namespace Tovaro::Tutorial
