/*
 * Passes a scene name to the world; the key press calls the virtual LoadScene, so overrides apply.
 */
#include "game/ui/goto_scene.h"

#include "engine/scene/world.h"

namespace Nubra::UI {

void GotoScene::LoadScene() { world().LoadScene(sceneName); }

void GotoScene::Update() {
  if (useKeyCode && engine::Input::GetKeyDown(keyCode)) LoadScene();
}

}  // namespace Nubra::UI
