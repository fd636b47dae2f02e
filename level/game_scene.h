#pragma once
// The game scene ("game"): the scene model filled from the level's data, the game controller that boots the game,
// and the audio manager. For now it holds only what the start-up needs; the shop floor joins it as it is built.
#include <string_view>

#include "engine/scene/world.h"

namespace level {

inline constexpr std::string_view kGameScene = "game";

// Registers "game" with engine::Scenes (idempotent).
void RegisterGameScene();
// Fills the world with the game scene (what the registered scene runs). Throws engine::DataError when the level's
// data files are malformed.
void BuildGameScene(engine::World& world);
// Registers the game scene and loads it into the world: what the program plays.
void StartGame(engine::World& world);

}  // namespace level
