#pragma once
// The HUD's controls beside the money counter: the pause button (top left) with its "paused" card, the settings
// button (top right) that opens the settings dialog, and the frame-rate read-out under the pause button (the
// player's setting or F3). The player's sound and vibration settings are applied here, when the scene is built.
namespace engine {
class SceneObject;
class World;
}  // namespace engine

namespace level {

// `hud`: the HUD's screen-overlay canvas root. The card gets a canvas of its own, above the HUD and the dialogs.
void BuildHudControls(engine::World& world, engine::SceneObject* hud);

}  // namespace level
