#include "level/hud.h"

#include <string>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/presentation/player_settings.h"
#include "game/ui/dialog_kit.h"
#include "game/ui/dialog_templates.h"
#include "game/ui/frame_rate.h"
#include "game/ui/pause_panel.h"
#include "game/ui/safe_area_fit.h"
#include "game/ui/settings_dialog.h"

namespace level {

namespace {

using namespace Nubra::UI::DialogKit;

// Reference pixels of the portrait canvas (1080 x 1920), inside the safe area.
constexpr float kCornerButton = 150.0f;  // the round pause and settings buttons, side
constexpr float kCornerInset = 40.0f;    // from the safe area's top and side edges to the buttons

engine::SceneObject* CornerButton(engine::World& w, engine::SceneObject* hud, const char* name, bool left,
                                  Tint tint) {
  engine::SceneObject* o = w.CreateObject(name, &hud->transform());
  auto* rect = o->AddComponent<engine::RectTransform>();
  const glm::vec2 corner{left ? 0.0f : 1.0f, 1.0f};
  rect->SetAnchors(corner, corner);
  rect->pivot = corner;
  rect->anchoredPosition = {left ? kCornerInset : -kCornerInset, -kCornerInset};
  rect->sizeDelta = {kCornerButton, kCornerButton};
  Paint(Node(w, "Lip", o, {0.0f, -kLipDepth}, {kCornerButton, kCornerButton}), tint.lip, 0.0f, "round");
  engine::Image* face = Paint(o, tint.face, 0.0f, "round", true);
  auto* b = o->AddComponent<engine::Button>();
  b->targetGraphic = face;
  return o;
}

// Two upright bars: the pause sign.
void PauseSign(engine::World& w, engine::SceneObject* button) {
  for (float x : {-22.0f, 22.0f}) Paint(Node(w, "Bar", button, {x, 0.0f}, {26.0f, 70.0f}), Palette::kWhite, 8.0f);
}

// Three stacked bars: the settings sign.
void SettingsSign(engine::World& w, engine::SceneObject* button) {
  for (float y : {-26.0f, 0.0f, 26.0f}) Paint(Node(w, "Bar", button, {0.0f, y}, {74.0f, 14.0f}), Palette::kWhite, 7.0f);
}

// The "paused" card: a dimmed screen, a card with the word and the button that resumes.
engine::SceneObject* BuildPausedCard(engine::World& w) {
  engine::SceneObject* root = w.CreateObject("PausedCard");
  auto* canvas = root->AddComponent<engine::Canvas>();
  canvas->sortingLayerID = Nubra::UI::DialogLayers::kSortingLayerID + 1;  // over any dialog
  canvas->sortingOrder = 100;
  root->AddComponent<engine::RectTransform>()->Stretch();
  // The panel lives on the root, which stays on; "Shown" holds what shows and hides.
  engine::SceneObject* shown = w.CreateObject("Shown", &root->transform());
  shown->AddComponent<engine::RectTransform>()->Stretch();
  engine::SceneObject* dim = w.CreateObject("Dim", &shown->transform());
  dim->AddComponent<engine::RectTransform>()->Stretch();
  Paint(dim, Palette::kUnderlay, 0.0f, "", true);  // takes every press, so nothing behind is touched
  engine::SceneObject* card = Node(w, "Card", shown, {0.0f, 0.0f}, {760.0f, 560.0f});
  Paint(Node(w, "Shadow", card, {0.0f, -18.0f}, {780.0f, 580.0f}), Palette::kShadow, kCardRadius + 8.0f);
  Paint(Node(w, "Rim", card, {0.0f, 0.0f}, {760.0f + 2 * kRimWidth, 560.0f + 2 * kRimWidth}), Palette::kRim,
        kCardRadius + kRimWidth);
  Paint(card, Palette::kCard, kCardRadius);
  Write(Node(w, "Title", card, {0.0f, 130.0f}, {700.0f, 140.0f}), "paused", 110.0f, Palette::kText);
  ButtonParts resume = BigButton(w, card, "ResumeButton", {0.0f, -130.0f}, {460.0f, 150.0f}, kGreen, "PLAY");
  auto* panel = root->AddComponent<Tovaro::UI::PausePanel>();
  resume.button->onClick.Add([p = engine::Ref<Tovaro::UI::PausePanel>(panel)] {
    if (p) p->ResumeGame();
  });
  panel->card = shown;
  // A short landscape window has less height than the card: it shrinks so that its button stays on the screen.
  root->AddComponent<Nubra::UI::FitToSafeArea>()->target = card;
  return root;
}

}  // namespace

void BuildHudControls(engine::World& w, engine::SceneObject* hud) {
  if (!hud) return;
  engine::BuildScope build(w);
  Tovaro::Presentation::PlayerSettings::ApplyAll();

  engine::SceneObject* pausedCard = BuildPausedCard(w);
  auto* panel = pausedCard->GetComponent<Tovaro::UI::PausePanel>();

  engine::SceneObject* pause = CornerButton(w, hud, "PauseButton", true, kOrange);
  PauseSign(w, pause);
  pause->GetComponent<engine::Button>()->onClick.Add([p = engine::Ref<Tovaro::UI::PausePanel>(panel)] {
    if (p) p->PauseGame();
  });
  engine::SceneObject* settings = CornerButton(w, hud, "SettingsButton", false, kBlue);
  SettingsSign(w, settings);
  settings->GetComponent<engine::Button>()->onClick.Add([] { Tovaro::UI::ShowSettingsDialog(); });

  engine::SceneObject* fps = w.CreateObject("FrameRate", &hud->transform());
  auto* fpsRect = fps->AddComponent<engine::RectTransform>();
  fpsRect->SetAnchors({0.0f, 1.0f}, {0.0f, 1.0f});
  fpsRect->pivot = {0.0f, 1.0f};
  fpsRect->anchoredPosition = {kCornerInset, -(kCornerInset * 2.0f + kCornerButton)};
  fpsRect->sizeDelta = {320.0f, 60.0f};
  auto* fpsText = fps->AddComponent<engine::Label>();
  fpsText->fontSize = 44.0f;
  fpsText->alignment = engine::TextAlignment::Left;
  fpsText->color = {1.0f, 1.0f, 1.0f, 1.0f};
  fps->AddComponent<Tovaro::UI::FrameRate>()->frameRateTxt = fpsText;
  fps->SetActive(false);
  hud->AddComponent<Tovaro::UI::FrameRateSwitch>()->readout = fps;
}

}  // namespace level
