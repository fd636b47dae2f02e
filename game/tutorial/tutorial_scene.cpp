#include "game/tutorial/tutorial_scene.h"

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "engine/render/camera_follow.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"
#include "game/tutorial/tutorial_flow.h"

namespace Tovaro::Tutorial {

namespace {

constexpr float kAreaHeight = 2.0f;    // scene units: only shapes the trigger's world box
constexpr float kLabelHeight = 2.9f;   // scene units above the floor point: its lines clear of the marker's cone
constexpr float kLabelSize = 0.55f;    // scene units of line height: readable from the follow camera
// Characters per line of the hint's text (> 0): at kLabelSize about 5 scene units, inside the 6 or so that the
// hint camera's closer glance shows across a portrait screen.
constexpr int kLabelLineChars = 16;
constexpr glm::vec3 kGlanceOffset{0.0f, 9.0f, -7.0f};  // the rig's camera, from the marker: above and in front

std::vector<engine::Ref<engine::SceneObject>> Resolve(engine::World& world, const HintPlan& hint,
                                                      const std::vector<std::string>& names) {
  std::vector<engine::Ref<engine::SceneObject>> out;
  for (const std::string& n : names) {
    if (engine::SceneObject* o = world.Find(n)) out.emplace_back(o);
    else engine::Log::Error("Tutorial hint \"{}\": no scene object \"{}\"", hint.id, n);
  }
  return out;
}

}  // namespace

std::vector<Nubra::Tutorial::TutorialModel> MakeTutorialModels(engine::World& world, const TutorialHints& hints) {
  std::vector<Nubra::Tutorial::TutorialModel> models;
  for (const HintPlan& h : hints.hints) {
    Nubra::Tutorial::TutorialModel m;
    m.Id = h.id;
    m.tutorialText = h.text;
    m.cameraMovement = h.camera;
    m.befourTutWaitTime = h.delay;
    engine::SceneObject* point = world.CreateObject("TutorialPoint " + h.id);
    point->transform().SetPosition(h.point);
    m.tutorialPoint = point;
    m.ShowJustInThisTutorialObj = Resolve(world, h, h.showJustInThisHint);
    m.ShowAfterThisTutorial = Resolve(world, h, h.showAfterThisHint);
    models.push_back(std::move(m));
  }
  return models;
}

std::vector<engine::SceneObject*> MakeTutorialAreas(engine::World& world, const TutorialHints& hints) {
  std::vector<engine::SceneObject*> out;
  for (const AreaPlan& a : hints.areas) {
    engine::SceneObject* o = world.CreateObject(a.name);
    o->transform().SetPosition({a.center.x, 0.0f, a.center.y});
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = {a.size.x, kAreaHeight, a.size.y};
    box->center = {0.0f, kAreaHeight * 0.5f, 0.0f};
    o->AddComponent<TutorialArea>()->hintId = a.hint;
    out.push_back(o);
  }
  return out;
}

engine::SceneObject* BuildHintTemplate(engine::World& world) {
  engine::SceneObject* root = world.CreateObject(std::string(kHintTemplate));
  auto* hint = root->AddComponent<Nubra::Tutorial::Tutorial>();

  engine::SceneObject* marker = world.CreateObject("Marker", &root->transform());
  auto* point = marker->AddComponent<Nubra::Tutorial::TutorialPoint>();
  point->pointTransform = marker;
  engine::SceneObject* labelObject = world.CreateObject("Text", &marker->transform());
  labelObject->transform().SetLocalPosition({0.0f, kLabelHeight, 0.0f});
  auto* label = labelObject->AddComponent<engine::WorldLabel>();
  label->fontSize = kLabelSize;
  label->keepOnScreen = true;  // a hint over a marker near the edge still reads whole
  point->_text = label;
  point->maxLineChars = kLabelLineChars;
  marker->SetActive(false);

  engine::SceneObject* rig = world.CreateObject("CameraRig", &root->transform());
  engine::SceneObject* cam = world.CreateObject("GlanceCamera", &rig->transform());
  cam->AddComponent<engine::Camera>();
  cam->AddComponent<engine::CameraFollow>()->offset = kGlanceOffset;
  rig->SetActive(false);

  hint->_point = point;
  hint->_cameraBlender = rig;
  return root;
}

}  // namespace Tovaro::Tutorial
