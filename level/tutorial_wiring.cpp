#include "level/tutorial_wiring.h"

#include <exception>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/core/factories.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/economy/configuration.h"
#include "game/indicators/offscreen_indicator.h"
#include "game/presentation/feedback_effects.h"
#include "game/progression/level_tables.h"
#include "game/tutorial/tutorial_chain.h"
#include "game/tutorial/tutorial_flow.h"
#include "game/tutorial/tutorial_hints.h"
#include "game/tutorial/tutorial_scene.h"
#include "level/look.h"

namespace level {

namespace {

using engine::MeshId;

// The items and the hire table whose prices open the money-gated hints (ids of the economy catalogue and of
// data/upgrade_tables.json).
constexpr const char* kCashierWorkerItem = "toy_cashier_worker";
constexpr const char* kShoeShopItem = "shoeshopzone";
constexpr const char* kToyShopHireTable = "WorkerHire";

// The marker's look: a spinning downward cone over a glowing ring on the floor, bright enough to find at a glance.
constexpr glm::vec4 kMarkerColor{1.0f, 0.78f, 0.15f, 1.0f};
constexpr glm::vec3 kMarkerGlow{0.6f, 0.45f, 0.05f};
constexpr float kMarkerSpin = 120.0f;  // degrees per second

// Where the arrow must never go, in reference pixels of the portrait layout (1080 x 1920): the lower part of the
// screen where the thumb steers (the joystick appears under it), and the bar of HUD buttons at the top.
constexpr float kJoystickBandHeight = 620.0f;
constexpr float kHudBandHeight = 200.0f;

engine::SceneObject* BuildHint(engine::World& w) {
  engine::SceneObject* root = Tovaro::Tutorial::BuildHintTemplate(w);
  engine::SceneObject* marker = nullptr;
  for (engine::Transform* c : root->transform().children())
    if (c->gameObject().name() == "Marker") marker = &c->gameObject();
  if (!marker) return root;
  engine::SceneObject* spin = w.CreateObject("Spin", &marker->transform());
  spin->transform().SetLocalPosition({0.0f, 1.6f, 0.0f});
  spin->AddComponent<Tovaro::Utility::Rotation_Juci>()->speed = kMarkerSpin;
  engine::SceneObject* cone =
      look::Piece(w, "Cone", MeshId::Cone, {0.0f, 0.0f, 0.0f}, {0.6f, 0.8f, 0.6f}, kMarkerColor, &spin->transform());
  cone->transform().SetLocalRotation(engine::EulerToQuat({180.0f, 0.0f, 0.0f}));  // tip down, at the point
  cone->GetComponent<engine::MeshRenderer>()->material.emissive = kMarkerGlow;
  engine::SceneObject* ring =
      look::Piece(w, "Ring", MeshId::Ring, {0.0f, 0.03f, 0.0f}, {1.6f, 1.0f, 1.6f}, kMarkerColor, &marker->transform());
  ring->GetComponent<engine::MeshRenderer>()->material.emissive = kMarkerGlow;
  return root;
}

engine::SceneObject* BuildChain(engine::World& w) {
  engine::SceneObject* root = w.CreateObject(std::string(kTutorialChainTemplate));
  root->AddComponent<Nubra::Tutorial::TutorialChain>()->tutorialTemplate = std::string(Tovaro::Tutorial::kHintTemplate);
  return root;
}

// An invisible rect of the HUD that the arrow keeps out of.
engine::RectTransform* KeepOutBand(engine::World& w, engine::SceneObject& hud, const char* name, bool top,
                                   float height) {
  engine::SceneObject* o = w.CreateObject(name, &hud.transform());
  auto* rect = o->AddComponent<engine::RectTransform>();
  rect->SetAnchors({0.0f, top ? 1.0f : 0.0f}, {1.0f, top ? 1.0f : 0.0f});
  rect->pivot = {0.5f, top ? 1.0f : 0.0f};
  rect->sizeDelta = {0.0f, height};
  return rect;
}

void BuildArrow(engine::World& w, engine::SceneObject& hud) {
  Tovaro::Indicators::OffScreenArrow* arrow =
      Tovaro::Indicators::BuildOffScreenArrow(w, hud.transform(), "round_arrow", kMarkerColor, 110.0f);
  // The drawn square carries a chevron that turns with it (the square points along +x).
  if (engine::SceneObject* visual = arrow->visual.Get()) {
    engine::SceneObject* mark = w.CreateObject("Chevron", &visual->transform());
    mark->AddComponent<engine::RectTransform>()->Stretch();
    auto* label = mark->AddComponent<engine::Label>();
    label->text.assign(1, '>');  // (a one-letter literal trips a false -Wrestrict in g++ 12)
    label->fontSize = 90.0f;
    label->color = {0.15f, 0.12f, 0.05f, 1.0f};
  }
  arrow->keepOut.emplace_back(KeepOutBand(w, hud, "ArrowKeepOutJoystick", false, kJoystickBandHeight));
  arrow->keepOut.emplace_back(KeepOutBand(w, hud, "ArrowKeepOutHud", true, kHudBandHeight));
}

}  // namespace

engine::SceneObject* MakeTutorialHost(engine::World& w) {
  engine::SceneObject* host = w.CreateObject("Tutorial");
  auto* creator = host->AddComponent<Tovaro::Tutorial::TutorialCreator>();
  host->AddComponent<Tovaro::Tutorial::TutorialManager>()->TutorialCreator = creator;
  return host;
}

void BuildTutorial(engine::World& w, engine::SceneObject* hud) {
  engine::BuildScope build(w);
  Tovaro::Tutorial::TutorialHints hints;
  try {
    hints = Tovaro::Tutorial::LoadTutorialHints();
  } catch (const std::exception& e) {
    engine::Log::Error("the tutorial is left out: {}", e.what());
    return;
  }
  engine::Templates::Register(std::string(Tovaro::Tutorial::kHintTemplate), BuildHint);
  engine::Templates::Register(std::string(kTutorialChainTemplate), BuildChain);
  Tovaro::Model::MarketModel& model = *Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  model.tutorialChainFactory = std::make_shared<Tovaro::Factory::TutorialChainFactory>();
  model.tutorialChainFactory->tutorialChain = std::string(kTutorialChainTemplate);

  engine::SceneObject* host = w.Find("Tutorial");
  if (!host) host = MakeTutorialHost(w);
  auto* creator = host->GetComponent<Tovaro::Tutorial::TutorialCreator>();
  auto* manager = host->GetComponent<Tovaro::Tutorial::TutorialManager>();
  const auto& catalogue = Nubra::Economy::Configuration::Load();
  manager->cashierWorker = catalogue.GetPlayerInventoryItem(kCashierWorkerItem);
  manager->shoeShop = catalogue.GetPlayerInventoryItem(kShoeShopItem);
  if (!manager->cashierWorker || !manager->shoeShop)
    engine::Log::Error("tutorial: the catalogue lacks \"{}\" or \"{}\"; their hints wait for ever", kCashierWorkerItem,
                       kShoeShopItem);
  try {
    manager->toyShopHireTable = UpgradeAssets::Load().Get<WorkerHrModelSO>(kToyShopHireTable);
  } catch (const std::exception& e) {
    engine::Log::Error("tutorial: the \"upgrade\" hint waits for ever: {}", e.what());
  }
  creator->tutorialModels = Tovaro::Tutorial::MakeTutorialModels(w, hints);
  manager->hintItems.clear();
  for (const auto& h : hints.hints) {
    if (h.item.empty()) continue;
    if (!catalogue.GetPlayerInventoryItem(h.item))
      engine::Log::Error("tutorial: the hint \"{}\" names the item \"{}\", which the catalogue lacks; it shows even "
                         "once bought", h.id, h.item);
    manager->hintItems.emplace_back(h.id, h.item);
  }
  Tovaro::Tutorial::MakeTutorialAreas(w, hints);
  // The unlock zones' way in: the hints that their own place ends are left alone by a zone paid out of turn.
  auto* steps = host->GetComponent<Tovaro::Tutorial::UnlockTutorialSteps>();
  if (!steps) steps = host->AddComponent<Tovaro::Tutorial::UnlockTutorialSteps>();
  steps->ownedHints = {std::string(Tovaro::Tutorial::kCollectMoneyHint)};
  for (const auto& area : hints.areas) steps->ownedHints.push_back(area.hint);
  if (hud) BuildArrow(w, *hud);
}

}  // namespace level
