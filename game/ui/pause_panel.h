#pragma once
// The game's pause: the HUD's pause button, and the app going to the background or losing focus, both stop the
// clock (engine::Clock::paused: frames run with no game time), hold the music and the effects, save, and show the
// "paused" card. The card's button (or the app coming back, for a pause the app caused) resumes. The two causes
// are kept apart: coming back from the background does not end a pause the player asked for.
#include "engine/scene/component.h"
#include "engine/scene/object.h"

namespace engine {
class World;
}

namespace Tovaro::UI {

class PausePanel : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> card;  // the "paused" card: on exactly while paused

  // The pause button: pauses and saves; a second press while paused does nothing.
  void PauseGame();
  // The card's button: resumes a pause the player asked for (one the app caused goes with the app's return).
  void ResumeGame();
  // The app's lifecycle: into the background / focus lost (true), back (false). Saving is the app's part.
  void SetAppPaused(bool paused);

  bool userPaused() const { return userPaused_; }
  bool appPaused() const { return appPaused_; }
  bool paused() const { return userPaused_ || appPaused_; }

  // The pause panel of a world, if it has one, told of the app's lifecycle (for the app's frame loop).
  static void OnAppPaused(engine::World& world, bool paused);

  void Awake() override;
  void OnDestroy() override;

 private:
  void Apply();
  bool userPaused_ = false;
  bool appPaused_ = false;
};

}  // namespace Tovaro::UI
