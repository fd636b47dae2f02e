/*
 * Builds the dialogs and the underlay as object trees and registers one builder function for each
 * under a template name. A dialog builder follows a fixed order: the frame, the content on its
 * card, the controller component on the root, the click handlers, then Animate once the tree is
 * complete. Handlers capture Refs and test them before use, so a click that finds its target gone
 * does nothing. The underlay is built apart from the dialog frame and gets no animator, and its
 * image starts disabled.
 */
#include "game/ui/dialog_templates.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/ui/dialog_kit.h"
#include "game/ui/my_button.h"
#include "game/ui/popups.h"
#include "game/ui/sample_windows.h"
#include "game/ui/upgrade_dialog_templates.h"
#include "game/ui/window_underlay.h"

namespace Nubra::UI {

namespace {

using engine::Button;
using engine::Image;
using engine::Label;
using engine::Ref;
using engine::SceneObject;
using engine::TextAlignment;
using engine::Transform;
using engine::World;
using glm::vec2;
using glm::vec4;

using namespace DialogKit;

// A close button at the card's corner that closes the current dialog.
void CloseCorner(World& w, SceneObject* card) {
  ButtonParts x = CloseCornerButton(w, card);
  auto* mb = x.root->AddComponent<ButtonCloseWindow>();
  mb->button = x.button;
  mb->_text = x.caption;
  // BindClick takes no arguments, so the button and caption are filled in before it is called.
  mb->BindClick();
}

SceneObject* BuildOkPopup(World& w) {
  DialogParts d = DialogFrame(w, "OkPopup", {860.0f, 660.0f}, kOrange, "");
  // The message spans 190 down to -110 around the card's centre and the button starts at -130,
  // which leaves 20 between them. A taller message or button has to keep that gap.
  SceneObject* msg = Message(w, d.card, {0.0f, 40.0f}, {740.0f, 300.0f});
  ButtonParts ok = BigButton(w, d.card, "OkButton", {0.0f, -205.0f}, {460.0f, 150.0f}, kGreen, "OK");
  auto* popup = d.root->AddComponent<OkPopup>();
  popup->titleText = d.title;
  popup->messageText = msg;
  // Bare Adds in these builders: each button is built with its dialog and dies with it, and its handler reaches the
  // dialog only through a Ref, so no handler outlives what it points at.
  ok.button->onClick.Add([p = Ref<OkPopup>(popup)] {
    if (p) p->OkButtonClicked();
  });
  Animate(d.root);
  return d.root;
}

SceneObject* BuildYesNoPopup(World& w) {
  DialogParts d = DialogFrame(w, "YesNoPopup", {860.0f, 660.0f}, kOrange, "");
  SceneObject* msg = Message(w, d.card, {0.0f, 40.0f}, {740.0f, 300.0f});
  // Two buttons 340 wide at -195 and 195 leave 50 between them and 65 to each side of the 860 wide
  // card.
  ButtonParts no = BigButton(w, d.card, "NoButton", {-195.0f, -205.0f}, {340.0f, 150.0f}, kRed, "NO");
  ButtonParts yes = BigButton(w, d.card, "YesButton", {195.0f, -205.0f}, {340.0f, 150.0f}, kGreen, "YES");
  auto* popup = d.root->AddComponent<YesNoPopup>();
  popup->titleText = d.title;
  popup->messageText = msg;
  // Both handlers copy this one Ref, so they go quiet together when the popup is destroyed.
  Ref<YesNoPopup> ref(popup);
  yes.button->onClick.Add([ref] {
    if (ref) ref->YesButtonClicked();
  });
  no.button->onClick.Add([ref] {
    if (ref) ref->NoButtonClicked();
  });
  Animate(d.root);
  return d.root;
}

// One settings row: a rounded strip with a caption on the left.
SceneObject* Row(World& w, SceneObject* card, std::string name, float y, std::string caption) {
  SceneObject* row = Node(w, std::move(name), card, {0.0f, y}, {780.0f, 140.0f});
  Paint(row, Palette::kRow, 40.0f);
  // The caption box starts at -360, 30 inside the strip's left edge at -390, and the text is
  // aligned to that side. The controls are placed right of the centre.
  Write(Node(w, "Caption", row, {-150.0f, 0.0f}, {420.0f, 140.0f}), std::move(caption), kRowLabelSize,
        Palette::kText, TextAlignment::Left);
  return row;
}

// A horizontal volume slider: track, coloured fill up to the value, a white knob.
void VolumeSlider(World& w, SceneObject* row, float value) {
  SceneObject* track = Node(w, "Slider", row, {150.0f, 0.0f}, {380.0f, 34.0f});
  Paint(track, Palette::kTrack, 17.0f, "", true);
  auto* slider = track->AddComponent<engine::Slider>();
  // Holding the slider must not tint the track, so the pressed colour is made equal to the normal
  // one.
  slider->pressedColor = slider->normalColor;
  SceneObject* fill = Node(w, "Fill", track, {0.0f, 0.0f}, {0.0f, 0.0f});
  // The fill has no size of its own; its anchors alone set its width. A value of 0.8 on the 380
  // wide track gives 304.
  fill->GetComponent<engine::RectTransform>()->SetAnchors({0.0f, 0.0f}, {value, 1.0f});
  Paint(fill, kBlue.face, 17.0f);
  // The handle is a bare rect anchored at the value's fraction of the track; its shadow, knob and
  // dot are children, so moving this one rect moves all three.
  SceneObject* handle = Node(w, "Handle", track, {0.0f, 0.0f}, {78.0f, 78.0f}, {value, 0.5f});
  Paint(Node(w, "Shadow", handle, {0.0f, -6.0f}, {78.0f, 78.0f}), Palette::kShadow, 0.0f, "knob");
  Paint(Node(w, "Knob", handle, {0.0f, 0.0f}, {78.0f, 78.0f}), Palette::kWhite, 0.0f, "knob");
  Paint(Node(w, "Dot", handle, {0.0f, 0.0f}, {34.0f, 34.0f}), kBlue.face, 0.0f, "knob");
  slider->fillRect = fill->GetComponent<engine::RectTransform>();
  slider->handleRect = handle->GetComponent<engine::RectTransform>();
  // Set after both rects are assigned, so the slider's own value agrees with the anchors laid out
  // by hand above, and without calling its listeners.
  slider->SetValueWithoutNotify(value);
}

// An on/off switch: a pill, green when on, with a knob that slides to its end.
void Switch(World& w, SceneObject* row, bool on) {
  SceneObject* pill = Node(w, "Switch", row, {250.0f, 0.0f}, {180.0f, 88.0f});
  Image* bg = Paint(pill, on ? kGreen.face : Palette::kOff, 44.0f, "", true);
  // A 74 wide knob at 46 ends at 83, 7 short of the pill's edge at 90. The same 7 remains above
  // and below it in the 88 high pill.
  SceneObject* knob = Node(w, "Knob", pill, {on ? 46.0f : -46.0f, 0.0f}, {74.0f, 74.0f});
  Paint(knob, Palette::kWhite, 0.0f, "knob");
  auto* b = pill->AddComponent<Button>();
  b->targetGraphic = bg;
  b->onClick.Add([bgRef = Ref<Image>(bg), knobRef = Ref<SceneObject>(knob)] {
    if (!bgRef || !knobRef) return;
    auto* rt = knobRef->GetComponent<engine::RectTransform>();
    // The knob's x is the switch's only state: negative means off. A click at -46 therefore gives
    // nowOn true, moves the knob to 46 and turns the pill green; the next click reverses it. Any
    // new knob positions must keep opposite signs.
    const bool nowOn = rt->anchoredPosition.x < 0.0f;
    rt->anchoredPosition.x = nowOn ? 46.0f : -46.0f;
    bgRef->color = nowOn ? kGreen.face : Palette::kOff;
  });
}

SceneObject* BuildSettings(World& w) {
  DialogParts d = DialogFrame(w, "Settings", {900.0f, 1180.0f}, kBlue, "SETTINGS");
  // The rows are 165 apart and 140 high, so 25 of the card shows between them. The starting values
  // are fixed here, not read from stored settings.
  VolumeSlider(w, Row(w, d.card, "SoundRow", 300.0f, "Sound"), 0.8f);
  VolumeSlider(w, Row(w, d.card, "MusicRow", 135.0f, "Music"), 0.55f);
  Switch(w, Row(w, d.card, "VibrationRow", -30.0f, "Vibration"), true);
  ButtonParts save = BigButton(w, d.card, "SaveButton", {0.0f, -290.0f}, {540.0f, 160.0f}, kGreen, "SAVE");
  Write(Node(w, "Version", d.card, {0.0f, -480.0f}, {600.0f, 60.0f}), "version 1.0", 40.0f, Palette::kSubtle);
  CloseCorner(w, d.card);
  auto* settings = d.root->AddComponent<Example::SettingsWindowController>();
  save.button->onClick.Add([s = Ref<Example::SettingsWindowController>(settings)] {
    if (s) s->ShowYesNoPoup();
  });
  Animate(d.root);
  return d.root;
}

SceneObject* BuildInventory(World& w) {
  DialogParts d = DialogFrame(w, "Inventory", {900.0f, 1100.0f}, kPurple, "INVENTORY");
  const vec4 items[] = {kOrange.face, kBlue.face, kGreen.face, kRed.face, kPurple.face};
  for (int i = 0; i < 9; ++i) {
    // Slots fill left to right, then down, around the middle column. Slot 5 has column 2 and row
    // 1, so it lands at x = 250, y = 170 - 250 = -80. The 250 step leaves 30 between slots 220
    // wide.
    const float x = float(i % 3 - 1) * 250.0f;
    const float y = 170.0f - float(i / 3) * 250.0f;
    SceneObject* slot = Node(w, "Slot" + std::to_string(i), d.card, {x, y}, {220.0f, 220.0f});
    Paint(slot, Palette::kRow, 36.0f);
    // The limit matches the five entries of items; raising it without adding colours would read
    // past the array. The remaining four slots stay empty.
    if (i < 5) {
      Paint(Node(w, "Item", slot, {0.0f, 10.0f}, {120.0f, 120.0f}), items[i], 0.0f, "circle");
      const std::string count = fmt::format("x{}", i + 1);  // (operator+ here trips a false g++ 12 warning)
      Write(Node(w, "Count", slot, {50.0f, -70.0f}, {100.0f, 60.0f}), count, 44.0f,
            Palette::kText, TextAlignment::Right);
    }
  }
  CloseCorner(w, d.card);
  d.root->AddComponent<Example::InventoryWindowController>();
  Animate(d.root);
  return d.root;
}

SceneObject* BuildUnderlay(World& w) {
  SceneObject* root = w.CreateObject(std::string(kUnderlayTemplate));
  auto* canvas = root->AddComponent<engine::Canvas>();
  canvas->applySafeArea = false;  // the dim covers notches and rounded corners too
  canvas->sortingLayerID = DialogLayers::kSortingLayerID;
  canvas->sortingLayerName = std::string(DialogLayers::kSortingLayerName);
  // The image sits on the canvas root itself and takes presses, so while it is enabled a tap
  // beside the dialog lands here and not on the scene behind.
  Image* dim = Paint(root, Palette::kUnderlay, 0.0f, "", true);
  dim->SetEnabled(false);  // nothing to dim until a dialog opens
  auto* b = root->AddComponent<Button>();
  // The dim keeps its look whether or not the dialog above lets a tap close it.
  b->normalColor = b->pressedColor = b->disabledColor = vec4(1.0f);
  // Added last, when the canvas, image and button it shares the object with are already in place.
  root->AddComponent<WindowUnderlay>();
  return root;
}

}  // namespace

// Only the builder functions are handed over here; no dialog is created until a builder is called
// with a world. The names come from ToString(WindowType), so a template's name follows its enum
// member and cannot drift from it.
void RegisterDialogTemplates() {
  engine::Templates::Register(std::string(ToString(WindowType::Settings)), BuildSettings);
  engine::Templates::Register(std::string(ToString(WindowType::OkPopup)), BuildOkPopup);
  engine::Templates::Register(std::string(ToString(WindowType::YesNoPopup)), BuildYesNoPopup);
  engine::Templates::Register(std::string(ToString(WindowType::Inventory)), BuildInventory);
  engine::Templates::Register(std::string(kUnderlayTemplate), BuildUnderlay);
  Tovaro::UI::RegisterUpgradeDialogTemplates();
}

}  // namespace Nubra::UI
