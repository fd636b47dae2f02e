/*
 * Builds the scene with the title and progress bar, and connects the bar to the switch into the
 * game. Both scene names must be registered before the world loads one by name, so
 * StartWithLoadingScene registers first and loads second. The LoadingPanel on the canvas gets a
 * loader that turns a build index into a LevelSceneLoad, and that operation asks the world for the
 * new scene once activation is allowed.
 */
#include "level/loading_scene.h"

#include <string>

#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/ui/dialog_kit.h"
#include "level/game_scene.h"

namespace level {

namespace {

using namespace Nubra::UI::DialogKit;

constexpr glm::vec4 kBackdrop{0.98f, 0.72f, 0.38f, 1.0f};  // warm orange, the shop's sign colours
constexpr glm::vec4 kTitle{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 kBarTrack{0.55f, 0.30f, 0.12f, 0.55f};
constexpr glm::vec4 kBarFill{1.0f, 0.95f, 0.55f, 1.0f};

}  // namespace

std::string_view SceneOfBuildIndex(int buildIndex) {
  switch (buildIndex) {
    case 0:
      return kLoadingScene;
    case 1:
      return kGameScene;
    default:
      return {};
  }
}

// switched_ latches on the first allowed call, so the scene is requested at most once; a later
// false changes allow_ but cannot take the request back. allow_ starts true, yet nothing loads
// until this is called with true.
void LevelSceneLoad::SetAllowSceneActivation(bool allow) {
  allow_ = allow;
  if (allow_ && !switched_) {
    switched_ = true;
    world_.LoadScene(scene_);
  }
}

void BuildLoadingScene(engine::World& w) {
  engine::BuildScope build(w);
  engine::SceneObject* cam = w.CreateObject("Main Camera");
  cam->AddComponent<engine::Camera>()->clearColor = kBackdrop;

  engine::SceneObject* root = w.CreateObject("LoadingCanvas");
  root->AddComponent<engine::Canvas>();
  root->AddComponent<engine::RectTransform>()->Stretch();
  Write(Node(w, "Title", root, {0.0f, 260.0f}, {1000.0f, 300.0f}), std::string(kGameName), 150.0f, kTitle);
  Write(Node(w, "Subtitle", root, {0.0f, 60.0f}, {1000.0f, 100.0f}), "loading the shop...", 60.0f, kTitle);

  engine::SceneObject* track = Node(w, "LoadingBar", root, {0.0f, -300.0f}, {760.0f, 56.0f});
  Paint(track, kBarTrack, 28.0f);
  auto* slider = track->AddComponent<engine::Slider>();
  slider->interactable = false;
  engine::SceneObject* fill = Node(w, "Fill", track, {0.0f, 0.0f}, {0.0f, 0.0f});
  // Both x anchors lie on the track's left edge and the size is zero, so the fill starts with no
  // width but the track's full height.
  fill->GetComponent<engine::RectTransform>()->SetAnchors({0.0f, 0.0f}, {0.0f, 1.0f});
  Paint(fill, kBarFill, 28.0f);
  slider->fillRect = fill->GetComponent<engine::RectTransform>();
  slider->SetValueWithoutNotify(0.0f);

  auto* panel = root->AddComponent<Tovaro::UI::LoadingPanel>();
  panel->slider = slider;
  // Holds the world by reference, so the panel must not outlive it. An index without a scene gives
  // null instead of an operation.
  panel->loader = [&w](int index) -> std::shared_ptr<Tovaro::UI::SceneLoadOperation> {
    const std::string_view scene = SceneOfBuildIndex(index);
    if (scene.empty()) return nullptr;
    return std::make_shared<LevelSceneLoad>(w, scene);
  };
}

void RegisterLoadingScene() {
  RegisterGameScene();
  const std::string name(kLoadingScene);
  // The check lets a second call pass without registering the name again.
  if (!engine::Scenes::Has(name)) engine::Scenes::Register(name, BuildLoadingScene);
}

void StartWithLoadingScene(engine::World& world) {
  RegisterLoadingScene();
  world.LoadScene(kLoadingScene);
}

}  // namespace level
