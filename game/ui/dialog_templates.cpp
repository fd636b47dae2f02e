#include "game/ui/dialog_templates.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "engine/anim/animator.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/ui/animator_class.h"
#include "game/ui/dialog_animation.h"
#include "game/ui/my_button.h"
#include "game/ui/popups.h"
#include "game/ui/sample_windows.h"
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

// ---- the palette (RGBA, 0..1) ----
namespace Palette {
constexpr vec4 kUnderlay{0.04f, 0.05f, 0.12f, 0.62f};  // alpha: how much the scene behind is dimmed
constexpr vec4 kShadow{0.0f, 0.0f, 0.0f, 0.28f};
constexpr vec4 kCard{1.0f, 0.972f, 0.905f, 1.0f};
constexpr vec4 kRim{0.93f, 0.76f, 0.50f, 1.0f};
constexpr vec4 kRow{0.955f, 0.895f, 0.79f, 1.0f};
constexpr vec4 kText{0.30f, 0.26f, 0.36f, 1.0f};
constexpr vec4 kSubtle{0.62f, 0.56f, 0.52f, 1.0f};
constexpr vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr vec4 kShine{1.0f, 1.0f, 1.0f, 0.22f};
constexpr vec4 kTrack{0.83f, 0.77f, 0.70f, 1.0f};
constexpr vec4 kOff{0.74f, 0.71f, 0.69f, 1.0f};
}  // namespace Palette

struct Tint {
  vec4 face, lip;
};
constexpr Tint kGreen{{0.37f, 0.80f, 0.31f, 1.0f}, {0.20f, 0.55f, 0.17f, 1.0f}};
constexpr Tint kRed{{0.95f, 0.38f, 0.33f, 1.0f}, {0.68f, 0.19f, 0.17f, 1.0f}};
constexpr Tint kOrange{{1.0f, 0.60f, 0.18f, 1.0f}, {0.80f, 0.38f, 0.08f, 1.0f}};
constexpr Tint kBlue{{0.30f, 0.56f, 0.96f, 1.0f}, {0.16f, 0.34f, 0.72f, 1.0f}};
constexpr Tint kPurple{{0.62f, 0.40f, 0.92f, 1.0f}, {0.40f, 0.22f, 0.68f, 1.0f}};

// ---- sizes (reference pixels of the 1080x1920 canvas) ----
constexpr float kCardRadius = 56.0f;    // corner radius of the card
constexpr float kRimWidth = 10.0f;      // rim around the card, each side
constexpr float kButtonRadius = 44.0f;  // corner radius of the big buttons
constexpr float kLipDepth = 12.0f;      // how far a button's darker lip shows below its face
constexpr float kRibbonHeight = 150.0f;
constexpr float kTitleSize = 84.0f;     // font sizes: line heights
constexpr float kMessageSize = 58.0f;
constexpr float kCaptionSize = 70.0f;
constexpr float kRowLabelSize = 56.0f;

SceneObject* Node(World& w, std::string name, SceneObject* parent, vec2 pos, vec2 size, vec2 anchor = {0.5f, 0.5f}) {
  SceneObject* o = w.CreateObject(std::move(name), parent ? &parent->transform() : nullptr);
  auto* rt = o->AddComponent<engine::RectTransform>();
  rt->anchorMin = anchor;
  rt->anchorMax = anchor;
  rt->anchoredPosition = pos;
  rt->sizeDelta = size;
  return o;
}

Image* Paint(SceneObject* o, vec4 color, float radius, std::string sprite = "", bool catchesPresses = false) {
  auto* img = o->AddComponent<Image>();
  img->color = color;
  img->cornerRadius = radius;
  img->sprite = std::move(sprite);
  img->raycastTarget = catchesPresses;
  return img;
}

Label* Write(SceneObject* o, std::string text, float size, vec4 color, TextAlignment align = TextAlignment::Center) {
  auto* l = o->AddComponent<Label>();
  l->text = std::move(text);
  l->fontSize = size;
  l->color = color;
  l->alignment = align;
  return l;
}

struct ButtonParts {
  SceneObject* root;
  Button* button;
  Image* face;
  Label* caption;
};

// A big rounded button: a darker lip below a face with a soft shine, and a white caption.
ButtonParts BigButton(World& w, SceneObject* parent, std::string name, vec2 pos, vec2 size, Tint tint,
                      std::string caption, float captionSize = kCaptionSize, float radius = kButtonRadius,
                      std::string sprite = "") {
  SceneObject* root = Node(w, std::move(name), parent, pos, size);
  Paint(Node(w, "Lip", root, {0.0f, -kLipDepth}, size), tint.lip, radius, sprite);
  SceneObject* faceObj = Node(w, "Face", root, {0.0f, 0.0f}, size);
  Image* face = Paint(faceObj, tint.face, radius, sprite, true);
  if (sprite.empty())
    Paint(Node(w, "Shine", faceObj, {0.0f, size.y * 0.2f}, {size.x - 2.0f * radius * 0.6f, size.y * 0.34f}),
          Palette::kShine, size.y * 0.17f);
  Label* label = Write(Node(w, "Caption", faceObj, {0.0f, 2.0f}, size), std::move(caption), captionSize,
                       Palette::kWhite);
  auto* b = root->AddComponent<Button>();
  b->targetGraphic = face;
  return {root, b, face, label};
}

struct DialogParts {
  SceneObject* root;
  SceneObject* card;
  SceneObject* title;
};

// The root (its canvas on the dialog layer, the pose applier), and the scaled panel: shadow, rim, card, ribbon.
DialogParts DialogFrame(World& w, std::string name, vec2 cardSize, Tint ribbon, std::string title) {
  SceneObject* root = w.CreateObject(std::move(name));
  auto* canvas = root->AddComponent<engine::Canvas>();
  canvas->sortingLayerID = DialogLayers::kSortingLayerID;
  canvas->sortingLayerName = std::string(DialogLayers::kSortingLayerName);

  SceneObject* panel = Node(w, "Panel", root, {0.0f, -20.0f}, cardSize);
  Paint(Node(w, "Shadow", panel, {0.0f, -26.0f}, cardSize + vec2(34.0f)), Palette::kShadow, kCardRadius + 16.0f);
  Paint(Node(w, "Rim", panel, {0.0f, 0.0f}, cardSize + vec2(2.0f * kRimWidth)), Palette::kRim,
        kCardRadius + kRimWidth);
  // The card takes presses, so a tap on it never reaches the underlay beneath.
  SceneObject* card = Node(w, "Card", panel, {0.0f, 0.0f}, cardSize);
  Paint(card, Palette::kCard, kCardRadius, "", true);

  SceneObject* band = Node(w, "Ribbon", card, {0.0f, -6.0f}, {cardSize.x * 0.74f, kRibbonHeight}, {0.5f, 1.0f});
  Paint(Node(w, "Lip", band, {0.0f, -kLipDepth}, {cardSize.x * 0.74f, kRibbonHeight}), ribbon.lip, 48.0f);
  SceneObject* face = Node(w, "Face", band, {0.0f, 0.0f}, {cardSize.x * 0.74f, kRibbonHeight});
  Paint(face, ribbon.face, 48.0f);
  Paint(Node(w, "Shine", face, {0.0f, 34.0f}, {cardSize.x * 0.74f - 60.0f, 44.0f}), Palette::kShine, 22.0f);
  SceneObject* titleObj = Node(w, "Title", face, {0.0f, 4.0f}, {cardSize.x * 0.74f - 40.0f, kRibbonHeight});
  Write(titleObj, std::move(title), kTitleSize, Palette::kWhite);

  root->AddComponent<DialogTransition>()->panel = panel;
  return {root, card, titleObj};
}

// Last step of every dialog builder: the animator starts in its hidden pose, which reads the finished tree.
void Animate(SceneObject* root) {
  auto* animator = root->AddComponent<engine::Animator>();
  animator->SetController(DialogAnimatorController());
  root->AddComponent<AnimatorClass>()->animator = animator;
}

// A round red close button at the card's top-right corner that closes the current dialog.
void CloseCorner(World& w, SceneObject* card) {
  ButtonParts x = BigButton(w, card, "CloseButton", {-18.0f, -18.0f}, {124.0f, 124.0f}, kRed, "X", 64.0f, 62.0f,
                            "circle");
  auto* rt = x.root->GetComponent<engine::RectTransform>();
  rt->anchorMin = rt->anchorMax = {1.0f, 1.0f};
  auto* mb = x.root->AddComponent<ButtonCloseWindow>();
  mb->button = x.button;
  mb->_text = x.caption;
  mb->BindClick();
}

SceneObject* Message(World& w, SceneObject* card, vec2 pos, vec2 size) {
  SceneObject* o = Node(w, "Message", card, pos, size);
  Write(o, "", kMessageSize, Palette::kText);
  return o;
}

SceneObject* BuildOkPopup(World& w) {
  DialogParts d = DialogFrame(w, "OkPopup", {860.0f, 660.0f}, kOrange, "");
  SceneObject* msg = Message(w, d.card, {0.0f, 40.0f}, {740.0f, 300.0f});
  ButtonParts ok = BigButton(w, d.card, "OkButton", {0.0f, -205.0f}, {460.0f, 150.0f}, kGreen, "OK");
  auto* popup = d.root->AddComponent<OkPopup>();
  popup->titleText = d.title;
  popup->messageText = msg;
  ok.button->onClick.Add([p = Ref<OkPopup>(popup)] {
    if (p) p->OkButtonClicked();
  });
  Animate(d.root);
  return d.root;
}

SceneObject* BuildYesNoPopup(World& w) {
  DialogParts d = DialogFrame(w, "YesNoPopup", {860.0f, 660.0f}, kOrange, "");
  SceneObject* msg = Message(w, d.card, {0.0f, 40.0f}, {740.0f, 300.0f});
  ButtonParts no = BigButton(w, d.card, "NoButton", {-195.0f, -205.0f}, {340.0f, 150.0f}, kRed, "NO");
  ButtonParts yes = BigButton(w, d.card, "YesButton", {195.0f, -205.0f}, {340.0f, 150.0f}, kGreen, "YES");
  auto* popup = d.root->AddComponent<YesNoPopup>();
  popup->titleText = d.title;
  popup->messageText = msg;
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
  Write(Node(w, "Caption", row, {-150.0f, 0.0f}, {420.0f, 140.0f}), std::move(caption), kRowLabelSize,
        Palette::kText, TextAlignment::Left);
  return row;
}

// A horizontal volume slider: track, coloured fill up to the value, a white knob.
void VolumeSlider(World& w, SceneObject* row, float value) {
  SceneObject* track = Node(w, "Slider", row, {150.0f, 0.0f}, {380.0f, 34.0f});
  Paint(track, Palette::kTrack, 17.0f, "", true);
  auto* slider = track->AddComponent<engine::Slider>();
  slider->pressedColor = slider->normalColor;
  SceneObject* fill = Node(w, "Fill", track, {0.0f, 0.0f}, {0.0f, 0.0f});
  fill->GetComponent<engine::RectTransform>()->SetAnchors({0.0f, 0.0f}, {value, 1.0f});
  Paint(fill, kBlue.face, 17.0f);
  SceneObject* handle = Node(w, "Handle", track, {0.0f, 0.0f}, {78.0f, 78.0f}, {value, 0.5f});
  Paint(Node(w, "Shadow", handle, {0.0f, -6.0f}, {78.0f, 78.0f}), Palette::kShadow, 0.0f, "knob");
  Paint(Node(w, "Knob", handle, {0.0f, 0.0f}, {78.0f, 78.0f}), Palette::kWhite, 0.0f, "knob");
  Paint(Node(w, "Dot", handle, {0.0f, 0.0f}, {34.0f, 34.0f}), kBlue.face, 0.0f, "knob");
  slider->fillRect = fill->GetComponent<engine::RectTransform>();
  slider->handleRect = handle->GetComponent<engine::RectTransform>();
  slider->SetValueWithoutNotify(value);
}

// An on/off switch: a pill, green when on, with a knob that slides to its end.
void Switch(World& w, SceneObject* row, bool on) {
  SceneObject* pill = Node(w, "Switch", row, {250.0f, 0.0f}, {180.0f, 88.0f});
  Image* bg = Paint(pill, on ? kGreen.face : Palette::kOff, 44.0f, "", true);
  SceneObject* knob = Node(w, "Knob", pill, {on ? 46.0f : -46.0f, 0.0f}, {74.0f, 74.0f});
  Paint(knob, Palette::kWhite, 0.0f, "knob");
  auto* b = pill->AddComponent<Button>();
  b->targetGraphic = bg;
  b->onClick.Add([bgRef = Ref<Image>(bg), knobRef = Ref<SceneObject>(knob)] {
    if (!bgRef || !knobRef) return;
    auto* rt = knobRef->GetComponent<engine::RectTransform>();
    const bool nowOn = rt->anchoredPosition.x < 0.0f;
    rt->anchoredPosition.x = nowOn ? 46.0f : -46.0f;
    bgRef->color = nowOn ? kGreen.face : Palette::kOff;
  });
}

SceneObject* BuildSettings(World& w) {
  DialogParts d = DialogFrame(w, "Settings", {900.0f, 1180.0f}, kBlue, "SETTINGS");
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
    const float x = float(i % 3 - 1) * 250.0f;
    const float y = 170.0f - float(i / 3) * 250.0f;
    SceneObject* slot = Node(w, "Slot" + std::to_string(i), d.card, {x, y}, {220.0f, 220.0f});
    Paint(slot, Palette::kRow, 36.0f);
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
  Image* dim = Paint(root, Palette::kUnderlay, 0.0f, "", true);
  dim->SetEnabled(false);  // nothing to dim until a dialog opens
  auto* b = root->AddComponent<Button>();
  // The dim keeps its look whether or not the dialog above lets a tap close it.
  b->normalColor = b->pressedColor = b->disabledColor = vec4(1.0f);
  root->AddComponent<WindowUnderlay>();
  return root;
}

}  // namespace

void RegisterDialogTemplates() {
  engine::Templates::Register(std::string(ToString(WindowType::Settings)), BuildSettings);
  engine::Templates::Register(std::string(ToString(WindowType::OkPopup)), BuildOkPopup);
  engine::Templates::Register(std::string(ToString(WindowType::YesNoPopup)), BuildYesNoPopup);
  engine::Templates::Register(std::string(ToString(WindowType::Inventory)), BuildInventory);
  engine::Templates::Register(std::string(kUnderlayTemplate), BuildUnderlay);
}

}  // namespace Nubra::UI
