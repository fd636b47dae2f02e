#pragma once
// The loading screen's panel: it starts loading the game scene (build index 1) in the background, holds it back
// when it is ready, fills its bar toward the load's progress and, once the bar is at 0.9, shows it full and lets
// the scene in a second later.
//   - target = operation progress / 0.9 (0..1); the bar moves toward it by frame time x 0.5 of the gap per frame;
//   - at 0.9 or more the bar jumps to 1 (it never shows a value between 0.9 and 1) and "LoadGame" is scheduled
//     after 1 s, again every later frame until the scene switches (the first one to run lets the scene in).
#include <functional>
#include <memory>

#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "engine/ui/widgets.h"

namespace Tovaro::UI {

// A scene made ready in the background. progress() is 0..0.9 while it loads and stays at 0.9 once ready and held;
// with activation allowed it replaces the current scene as soon as it is ready.
class SceneLoadOperation {
 public:
  virtual ~SceneLoadOperation() = default;
  virtual float progress() const = 0;
  virtual void SetAllowSceneActivation(bool allow) = 0;
  virtual bool allowSceneActivation() const = 0;
};

// Begins the background load of the scene with that build index (0: loading, 1: game); null when there is none.
using SceneLoader = std::function<std::shared_ptr<SceneLoadOperation>(int buildIndex)>;

class LoadingPanel : public engine::Component {
 public:
  static constexpr int kGameSceneIndex = 1;
  static constexpr float kReadyProgress = 0.9f;  // where a held load stops; the bar's jump point
  static constexpr float kFillRate = 0.5f;       // fraction of the gap closed per second of frame time
  static constexpr float kActivateDelay = 1.0f;  // seconds from the full bar to the scene switch

  std::shared_ptr<SceneLoadOperation> operation;  // absent until the routine has started it
  engine::Ref<engine::Slider> slider;
  SceneLoader loader;  // the level's scene loader

  void Start() override;
  void Update() override;
  // Lets the loaded scene in.
  void LoadGame();

 private:
  engine::Routine LoadScene();
};

}  // namespace Tovaro::UI
