#include "game/ui/upgrade_dialog_templates.h"

#include <fmt/format.h>

#include <functional>
#include <string>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/presentation/arrow_animation.h"
#include "game/ui/dialog_kit.h"
#include "game/ui/my_button.h"
#include "game/ui/upgrade_item.h"
#include "game/ui/upgrade_popup.h"
#include "game/ui/window_types.h"

namespace Tovaro::UI {

namespace {

using namespace Nubra::UI::DialogKit;
using engine::Image;
using engine::Label;
using engine::Ref;
using engine::SceneObject;
using engine::TextAlignment;
using engine::World;
using glm::vec2;
using glm::vec4;

// ---- the shop dialog's layout (reference pixels; the card's centre is 0, 0) ----
constexpr vec2 kCardSize{1000.0f, 1560.0f};
constexpr vec2 kRowSize{940.0f, 270.0f};
constexpr float kRowTop = 210.0f;     // y of the first row's centre
constexpr float kRowStep = 300.0f;    // rows' spacing
constexpr float kTabY = 450.0f;       // y of the tab buttons
constexpr vec2 kTabSize{420.0f, 120.0f};
constexpr float kIconSize = 170.0f;   // the round icon at the row's left
constexpr vec2 kPipSize{64.0f, 30.0f};
constexpr float kPipStep = 76.0f;     // pip spacing
constexpr int kPips = 5;              // level steps shown: the tables' max level (5)
constexpr vec2 kRowButton{260.0f, 104.0f};
constexpr float kRowCaption = 52.0f;  // caption line height of the row buttons
constexpr float kArrowRise = 70.0f;   // how far the purchase arrow rises, reference pixels
constexpr float kArrowSeconds = 0.6f; // how long it shows, seconds

constexpr vec4 kGold{1.0f, 0.80f, 0.20f, 1.0f};
constexpr vec4 kTabOff{0.80f, 0.75f, 0.70f, 1.0f};

// The purchase arrow's motion: each time the arrow is switched on it rises from its place and, at the top, is
// switched off again (the arrow animation's end).
class ArrowRise : public engine::Component {
 public:
  void Awake() override {
    if (auto* rt = gameObject().GetComponent<engine::RectTransform>()) base_ = rt->anchoredPosition;
  }
  void OnEnable() override {
    auto* rt = gameObject().GetComponent<engine::RectTransform>();
    if (!rt) return;
    engine::Tweens::Kill(*rt);
    rt->anchoredPosition = base_;
    Ref<ArrowAnimation> arrow(gameObject().GetComponent<ArrowAnimation>());
    engine::Tweens::AnchoredPosition(rt->anchoredPosition, *rt, base_ + vec2(0.0f, kArrowRise), kArrowSeconds)
        .OnComplete([arrow] {
          if (ArrowAnimation* a = arrow.Get()) a->EndAnim();
        });
  }

 private:
  vec2 base_{0.0f};
};

// Greys a row button out while it cannot be pressed (face and lip together, which a tint of the face alone cannot
// do), and gives it its colours back when it can.
class ButtonShade : public engine::Component {
 public:
  Ref<engine::Button> button;
  Ref<Image> face, lip;
  Tint on{};
  Tint off{kTabOff, Palette::kSubtle};

  void LateUpdate() override {
    engine::Button* b = button.Get();
    if (!b) return;
    const bool usable = b->interactable;
    if (applied_ && usable == usable_) return;
    applied_ = true;
    usable_ = usable;
    const Tint& t = usable ? on : off;
    // Alphas stay as they are: the dialog's fade owns them.
    if (Image* f = face.Get()) f->color = vec4(glm::vec3(t.face), f->color.a);
    if (Image* l = lip.Get()) l->color = vec4(glm::vec3(t.lip), l->color.a);
  }

 private:
  bool applied_ = false;
  bool usable_ = true;
};

// What a row of the template stands for: the colour and glyph of its icon.
struct RowLook {
  const char* name;  // object name
  vec4 iconColor;
  const char* glyph;
};

// A row button of the card: a tinted big button whose caption sits right of a small picture; its MyButton shows
// the caption (from a text or a number) and the picture.
Nubra::UI::MyButton* RowButton(World& w, SceneObject* row, const char* name, vec2 pos, Tint tint, vec4 pictureColor,
                              float pictureRadius) {
  ButtonParts b = BigButton(w, row, name, pos, kRowButton, tint, "", kRowCaption, 34.0f);
  b.button->disabledColor = vec4(1.0f);  // ButtonShade greys it instead
  auto* shade = b.root->AddComponent<ButtonShade>();
  shade->button = b.button;
  shade->face = b.face;
  shade->lip = b.root->transform().children().front()->gameObject().GetComponent<Image>();  // BigButton: lip first
  shade->on = tint;
  SceneObject* face = &b.face->gameObject();
  auto* captionRt = b.caption->gameObject().GetComponent<engine::RectTransform>();
  captionRt->anchoredPosition = {28.0f, 2.0f};
  captionRt->sizeDelta = {kRowButton.x - 90.0f, kRowButton.y};
  SceneObject* pic = Node(w, "Picture", face, {-kRowButton.x * 0.5f + 44.0f, 2.0f}, {56.0f, 56.0f});
  Image* picture = Paint(pic, pictureColor, pictureRadius);
  auto* mb = b.root->AddComponent<Nubra::UI::MyButton>();
  mb->button = b.button;
  mb->_text = b.caption;
  mb->_textobject = &b.caption->gameObject();
  mb->_icon = picture;
  return mb;
}

// One row: icon, name, pips, the price button, the bonus button (with its cool-down bar) and the max marker.
UpgradeItem* Row(World& w, SceneObject* page, const RowLook& look, float y) {
  SceneObject* row = Node(w, look.name, page, {0.0f, y}, kRowSize);
  Paint(row, Palette::kRow, 40.0f);
  auto* item = row->AddComponent<UpgradeItem>();

  const float left = -kRowSize.x * 0.5f;
  SceneObject* icon = Node(w, "Icon", row, {left + 30.0f + kIconSize * 0.5f, 0.0f}, {kIconSize, kIconSize});
  Paint(icon, look.iconColor, kIconSize * 0.5f);
  Write(Node(w, "Glyph", icon, {0.0f, 4.0f}, {kIconSize, kIconSize}), look.glyph, 96.0f, Palette::kWhite);
  item->icon = icon;

  // The arrow that rises over the icon after a purchase.
  SceneObject* arrow = Node(w, "Arrow", row, {left + 30.0f + kIconSize - 10.0f, 40.0f}, {90.0f, 90.0f});
  Write(arrow, "\u25B2", 80.0f, kGreen.face);
  arrow->SetActive(false);
  item->arrowAnim = arrow->AddComponent<ArrowAnimation>();
  arrow->AddComponent<ArrowRise>();

  const float textLeft = left + 60.0f + kIconSize;
  SceneObject* name = Node(w, "Name", row, {textLeft + 200.0f, 48.0f}, {400.0f, 80.0f});
  Write(name, "", 54.0f, Palette::kText, TextAlignment::Left);
  item->nameTxt = name;

  for (int i = 0; i < kPips; ++i) {
    SceneObject* empty = Node(w, fmt::format("Pip{}", i), row,
                              {textLeft + kPipSize.x * 0.5f + kPipStep * float(i), -40.0f}, kPipSize);
    Paint(empty, Palette::kTrack, kPipSize.y * 0.5f);
    SceneObject* filled = Node(w, "Fill", empty, {0.0f, 0.0f}, kPipSize);
    Paint(filled, kGreen.face, kPipSize.y * 0.5f);
    filled->SetActive(false);
    item->emptyImgList.emplace_back(empty);
    item->fillImgList.emplace_back(filled);
  }

  const float buttonsX = kRowSize.x * 0.5f - 30.0f - kRowButton.x * 0.5f;
  // The price: a gold coin beside the number.
  item->price = RowButton(w, row, "PriceButton", {buttonsX, 58.0f}, kGreen, kGold, 28.0f);
  // The bonus: a small wrapped present beside the table's text, and a bar that fills while the bonus recharges.
  Nubra::UI::MyButton* bonus = RowButton(w, row, "BonusButton", {buttonsX, -68.0f}, kPurple, kGold, 8.0f);
  if (Image* gift = bonus->_icon.Get()) {
    Paint(Node(w, "Ribbon", &gift->gameObject(), {0.0f, 0.0f}, {12.0f, 56.0f}), kRed.face, 0.0f);
    Paint(Node(w, "Ribbon", &gift->gameObject(), {0.0f, 0.0f}, {56.0f, 12.0f}), kRed.face, 0.0f);
  }
  SceneObject* bar = Node(w, "Recharge", bonus->button->targetGraphic ? &bonus->button->targetGraphic->gameObject()
                                                                     : &bonus->gameObject(),
                          {0.0f, -kRowButton.y * 0.5f + 14.0f}, {kRowButton.x - 50.0f, 14.0f});
  Image* fill = Paint(bar, vec4(1.0f, 1.0f, 1.0f, 0.85f), 7.0f);
  fill->type = engine::ImageType::Filled;
  fill->fillMethod = engine::FillMethod::Horizontal;
  fill->fillOrigin = 0;
  fill->fillAmount = 0.0f;
  bar->SetActive(false);
  bonus->_filledImg = fill;
  item->ad = bonus;

  // Complete: a gold badge where the buttons were.
  SceneObject* max = Node(w, "Max", row, {buttonsX, 0.0f}, {kRowButton.x, 120.0f});
  Paint(max, kGold, 40.0f);
  Write(Node(w, "Caption", max, {0.0f, 2.0f}, {kRowButton.x, 120.0f}), "MAX", 64.0f, Palette::kWhite);
  max->SetActive(false);
  item->maxObj = max;
  return item;
}

// A tab button on the card.
void TabButton(World& w, SceneObject* card, const char* name, const char* caption, float x,
               std::function<void()> onClick) {
  ButtonParts b = BigButton(w, card, name, {x, kTabY}, kTabSize, Tint{kTabOff, Palette::kSubtle}, caption, 60.0f);
  b.button->onClick.Add(std::move(onClick));  // the tab's own handler, living as long as its button
}

// The lit copy of a tab button, drawn over it by the page the tab opens (so the open tab is the lit one). It takes
// no presses: they reach the button beneath.
void TabMarker(World& w, SceneObject* page, const char* caption, float x) {
  SceneObject* lit = Node(w, "Tab", page, {x, kTabY}, kTabSize);
  Paint(Node(w, "Lip", lit, {0.0f, -kLipDepth}, kTabSize), kOrange.lip, kButtonRadius);
  Paint(Node(w, "Face", lit, {0.0f, 0.0f}, kTabSize), kOrange.face, kButtonRadius);
  Write(Node(w, "Caption", lit, {0.0f, 2.0f}, kTabSize), caption, 60.0f, Palette::kWhite);
}

SceneObject* BuildUpgrade(World& w) {
  DialogParts d = DialogFrame(w, "Upgrade", kCardSize, kBlue, "");
  SceneObject* msg = Node(w, "Message", d.card, {0.0f, 570.0f}, {880.0f, 70.0f});
  Write(msg, "", 46.0f, Palette::kText);
  auto* popup = d.root->AddComponent<UpgradePopup>();
  popup->titleText = d.title;
  popup->messageText = msg;
  Ref<UpgradePopup> ref(popup);

  TabButton(w, d.card, "StaffTab", "STAFF", -225.0f, [ref] {
    if (ref) ref->StaffTab();
  });
  TabButton(w, d.card, "PlayerTab", "PLAYER", 225.0f, [ref] {
    if (ref) ref->PlayerTab();
  });
  // The pages come after the tab buttons, so they draw over them; each covers the whole card, so its marker lines
  // up with its tab button.
  SceneObject* staff = Node(w, "StaffPart", d.card, {0.0f, 0.0f}, kCardSize);
  SceneObject* player = Node(w, "PlayerPart", d.card, {0.0f, 0.0f}, kCardSize);
  TabMarker(w, staff, "STAFF", -225.0f);
  TabMarker(w, player, "PLAYER", 225.0f);

  // The rows of each tab, top to bottom; the dialog's lists keep their fixed order (staff: capacity, speed, hire;
  // player: capacity, speed, cashier speed).
  UpgradeItem* hire = Row(w, staff, {"HireRow", kGreen.face, "+"}, kRowTop);
  UpgradeItem* workerSpeed = Row(w, staff, {"WorkerSpeedRow", kBlue.face, "\u00BB"}, kRowTop - kRowStep);
  UpgradeItem* workerCapacity = Row(w, staff, {"WorkerCapacityRow", kOrange.face, "\u2261"}, kRowTop - 2 * kRowStep);
  popup->staffItem = {workerCapacity, workerSpeed, hire};
  UpgradeItem* speed = Row(w, player, {"SpeedRow", kBlue.face, "\u00BB"}, kRowTop);
  UpgradeItem* capacity = Row(w, player, {"CapacityRow", kOrange.face, "\u2261"}, kRowTop - kRowStep);
  UpgradeItem* cashier = Row(w, player, {"CashierSpeedRow", kPurple.face, "$"}, kRowTop - 2 * kRowStep);
  popup->playerItem = {capacity, speed, cashier};
  popup->staffPart = staff;
  popup->playerPart = player;
  player->SetActive(false);

  Write(Node(w, "Note", d.card, {0.0f, -700.0f}, {880.0f, 60.0f}), "Free bonus: one upgrade, then it recharges",
        40.0f, Palette::kSubtle);

  ButtonParts close = CloseCornerButton(w, d.card);
  // A bare Add: the button is built with this dialog and dies with it, and the handler reaches the popup through a
  // Ref, so nothing outlives what it points at.
  close.button->onClick.Add([ref] {
    if (ref) ref->ClosePopup();
  });
  Animate(d.root);
  return d.root;
}

SceneObject* BuildUpgradePlayer(World& w) {
  DialogParts d = DialogFrame(w, "UpgradePlayer", {860.0f, 700.0f}, kOrange, "");
  SceneObject* msg = Message(w, d.card, {0.0f, 70.0f}, {740.0f, 240.0f});
  ButtonParts speed = BigButton(w, d.card, "SpeedButton", {-195.0f, -205.0f}, {340.0f, 150.0f}, kBlue, "SPEED");
  ButtonParts suit = BigButton(w, d.card, "SuiteButton", {195.0f, -205.0f}, {340.0f, 150.0f}, kPurple, "SUIT");
  auto* popup = d.root->AddComponent<UpgradePlayerPopup>();
  popup->titleText = d.title;
  popup->messageText = msg;
  Ref<UpgradePlayerPopup> ref(popup);
  // A bare Add: the button is built with this dialog and dies with it, and the handler reaches the popup through a
  // Ref, so nothing outlives what it points at.
  speed.button->onClick.Add([ref] {
    if (ref) ref->SpeedButtonClicked();
  });
  suit.button->onClick.Add([ref] {
    if (ref) ref->SuiteButtonClicked();
  });
  ButtonParts close = CloseCornerButton(w, d.card);
  close.button->onClick.Add([ref] {
    if (ref) ref->Close();
  });
  Animate(d.root);
  return d.root;
}

}  // namespace

void RegisterUpgradeDialogTemplates() {
  engine::Templates::Register(std::string(ToString(Nubra::UI::WindowType::Upgrade)), BuildUpgrade);
  engine::Templates::Register(std::string(ToString(Nubra::UI::WindowType::UpgradePlayer)), BuildUpgradePlayer);
}

}  // namespace Tovaro::UI
