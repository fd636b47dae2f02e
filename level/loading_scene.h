#pragma once
// The loading scene ("loading", build index 0): the game's name over a bar that fills while the game scene
// ("game", build index 1) is made ready, then the game scene replaces it (LoadingPanel's rules).
#include <memory>
#include <string_view>

#include "engine/scene/world.h"
#include "game/ui/loading_panel.h"

namespace level {

inline constexpr std::string_view kLoadingScene = "loading";
inline constexpr std::string_view kGameName = "Toy & Shoe Shop";

// The scenes by build index: 0 "loading", 1 "game".
std::string_view SceneOfBuildIndex(int buildIndex);

// The level's scene load. The world builds a scene in one frame on the main thread, so there is nothing to do in
// the background: the operation is ready at once (progress 0.9) and switches scene the first time activation is
// allowed (World::LoadScene, at the end of that frame); it reports 1 from then on.
class LevelSceneLoad : public Tovaro::UI::SceneLoadOperation {
 public:
  LevelSceneLoad(engine::World& world, std::string_view scene) : world_(world), scene_(scene) {}
  float progress() const override { return switched_ ? 1.0f : 0.9f; }
  void SetAllowSceneActivation(bool allow) override;
  bool allowSceneActivation() const override { return allow_; }

 private:
  engine::World& world_;
  std::string_view scene_;
  bool allow_ = true;
  bool switched_ = false;
};

// Registers "loading" and "game" with engine::Scenes (idempotent).
void RegisterLoadingScene();
void BuildLoadingScene(engine::World& world);
// What a window run plays: the loading scene, which opens the game scene.
void StartWithLoadingScene(engine::World& world);

}  // namespace level
