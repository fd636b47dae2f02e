/*
 * Builds the settings card in code and keeps its switches in step with the stored settings. A
 * press on a pill reaches SettingsDialog::Toggle, which changes PlayerSettings and then redraws
 * every switch from it, so a switch keeps no on/off state of its own. The builder has to fill the
 * switch list before it calls Refresh, and it is registered under the same window type that
 * ShowSettingsDialog asks for.
 */
#include "game/ui/settings_dialog.h"

#include <string>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/rect_transform.h"
#include "game/ui/dialog_kit.h"
#include "game/ui/my_button.h"
#include "game/ui/window_controller.h"
#include "game/ui/window_types.h"

namespace Tovaro::UI {

namespace {

using namespace Nubra::UI::DialogKit;
using Presentation::PlayerSettings;
using Presentation::Setting;

// The pill is 180 wide and the knob 74, so at 46 the knob stops 90 - 46 - 37 = 7 short of the
// pill's end, the same gap as the (88 - 74) / 2 = 7 above and below it. Change the sizes and the
// travel together.
constexpr float kKnobTravel = 46.0f;  // reference pixels from the pill's centre to the knob's, either way

void Draw(const SettingsDialog::Switch& s) {
  const bool on = PlayerSettings::Get(s.setting);
  if (engine::Image* pill = s.pill.Get()) pill->color = on ? kGreen.face : Palette::kOff;
  if (engine::RectTransform* knob = s.knob.Get()) knob->anchoredPosition.x = on ? kKnobTravel : -kKnobTravel;
}

// Pill and knob are built in the off look whatever the setting is; the builder's Refresh puts them
// right.
SettingsDialog::Switch MakeSwitch(engine::World& w, engine::SceneObject* card, const char* name, float y,
                                  const char* caption, Setting setting, SettingsDialog* dialog) {
  engine::SceneObject* row = Node(w, name, card, {0.0f, y}, {780.0f, 140.0f});
  Paint(row, Palette::kRow, 40.0f);
  Write(Node(w, "Caption", row, {-150.0f, 0.0f}, {420.0f, 140.0f}), caption, kRowLabelSize, Palette::kText,
        engine::TextAlignment::Left);
  engine::SceneObject* pill = Node(w, "Switch", row, {250.0f, 0.0f}, {180.0f, 88.0f});
  engine::Image* bg = Paint(pill, Palette::kOff, 44.0f, "", true);
  engine::SceneObject* knob = Node(w, "Knob", pill, {-kKnobTravel, 0.0f}, {74.0f, 74.0f});
  Paint(knob, Palette::kWhite, 0.0f, "knob");
  auto* b = pill->AddComponent<engine::Button>();
  b->targetGraphic = bg;
  // Holds the dialog by Ref and the setting by value, so a press after the dialog has gone does
  // nothing.
  b->onClick.Add([d = engine::Ref<SettingsDialog>(dialog), setting] {
    if (d) d->Toggle(setting);
  });
  return {setting, bg, knob->GetComponent<engine::RectTransform>()};
}

}  // namespace

void SettingsDialog::Toggle(Setting s) {
  PlayerSettings::Toggle(s);
  Refresh();
}

void SettingsDialog::Refresh() {
  for (const Switch& s : switches) Draw(s);
}

void SettingsDialog::Start() {
  Window::Start();
  Refresh();
}

engine::SceneObject* BuildSettingsDialog(engine::World& w) {
  DialogParts d = DialogFrame(w, std::string(Nubra::UI::ToString(Nubra::UI::WindowType::Settings)),
                              {900.0f, 980.0f}, kBlue, "SETTINGS");
  auto* dialog = d.root->AddComponent<SettingsDialog>();
  // Rows are 140 high and 170 apart, which leaves a gap of 30.
  dialog->switches = {
      MakeSwitch(w, d.card, "MusicRow", 270.0f, "Music", Setting::Music, dialog),
      MakeSwitch(w, d.card, "SoundRow", 100.0f, "Sound effects", Setting::SoundEffects, dialog),
      MakeSwitch(w, d.card, "VibrationRow", -70.0f, "Vibration", Setting::Vibration, dialog),
      MakeSwitch(w, d.card, "FrameRateRow", -240.0f, "Show FPS", Setting::ShowFrameRate, dialog),
  };
  // Draws the stored state now, so the dialog does not depend on Start for its first correct look.
  dialog->Refresh();
  ButtonParts x = CloseCornerButton(w, d.card);
  auto* close = x.root->AddComponent<Nubra::UI::ButtonCloseWindow>();
  close->button = x.button;
  close->_text = x.caption;
  // Comes last because button and caption are only assigned after AddComponent.
  close->BindClick();
  Write(Node(w, "Version", d.card, {0.0f, -390.0f}, {600.0f, 60.0f}), "version 1.0", 40.0f, Palette::kSubtle);
  Animate(d.root);
  return d.root;
}

void RegisterSettingsDialog() {
  engine::Templates::Register(std::string(Nubra::UI::ToString(Nubra::UI::WindowType::Settings)), BuildSettingsDialog);
}

void ShowSettingsDialog() {
  Nubra::UI::WindowController::ShowDialogAsync(Nubra::UI::WindowType::Settings,
                                               Nubra::UI::WindowShowType::DONT_SHOW_IF_OTHERS_SHOWING);
}

}  // namespace Tovaro::UI
