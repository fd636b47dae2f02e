// The number format on a table of values, the text and image helpers, MyButton's set-up forms and fill, the stock
// buttons and GotoScene, and the animator adapter over the engine Animator.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/anim/animator.h"
#include "game/ui/animator_class.h"
#include "game/ui/goto_scene.h"
#include "game/ui/my_button.h"
#include "game/ui/safe_area_fit.h"
#include "game/ui/ui_extension.h"
#include "tests/game/ui_rig.h"

using namespace Nubra::UI;
using Nubra::UI::Example::UIExtension;
using ui_testing::DialogRig;

namespace {

// Two branches are pinned here. Inputs of 1000 and up are divided and get one decimal, and the
// rest, negatives included, are rounded to a whole number. So 999.5 stays in the second branch and
// rounds to "1000" with no suffix, while 999999 / 1000 = 999.999 rounds to "1000.0K" rather than
// moving up to M.
TEST(UIExtensionNumber, FormatsWholeNumbersThousandsAndMillions) {
  const struct {
    float in;
    const char* out;
  } cases[] = {
      {0.0f, "0"},
      {7.0f, "7"},
      {999.0f, "999"},
      {999.4f, "999"},
      {999.5f, "1000"},      // below the threshold, so still the whole-number form
      {2.5f, "3"},           // halves away from zero
      {0.4f, "0"},
      {-0.4f, "0"},          // never "-0"
      {1000.0f, "1.0K"},
      {1049.0f, "1.0K"},
      {1050.0f, "1.1K"},     // 1.04999995 as a float; 1.050000 at a float's 7 digits
      {1049.99f, "1.0K"},    // 1.049990 at 7 digits
      {0.5f, "1"},
      {0.0001f, "0"},
      {123456.7f, "123.5K"},
      {1250.0f, "1.3K"},     // an exact half
      {1500.0f, "1.5K"},
      {12345.0f, "12.3K"},
      {999999.0f, "1000.0K"},  // the threshold is tested on the undivided value
      {1000000.0f, "1.0M"},
      {12345678.0f, "12.3M"},
      {2500000000.0f, "2500.0M"},
      {-5.0f, "-5"},
      {-1500.0f, "-1500"},    // negative numbers always take the whole-number form
      {-2500000.0f, "-2500000"},
      {-2.5f, "-3"},
  };
  // EXPECT rather than ASSERT lets the later rows run after a failure, and the streamed input
  // tells which row it was.
  for (const auto& c : cases) EXPECT_EQ(UIExtension::GetNumber(c.in), c.out) << "for " << c.in;
}

// The rig is a base class, so its set-up and tear-down run around each test body and its members,
// such as world and log, are used by plain name.
struct WidgetTest : ::testing::Test, DialogRig {};

TEST_F(WidgetTest, TextAndImageHelpersUseWhatTheObjectCarries) {
  // Three objects cover the three cases: a Label, a WorldLabel and no text component at all. The
  // same helper call has to find whichever one is there.
  engine::SceneObject* ui = world.CreateObject("UiText");
  auto* label = ui->AddComponent<engine::Label>();
  engine::SceneObject* floating = world.CreateObject("WorldText");
  auto* worldLabel = floating->AddComponent<engine::WorldLabel>();
  engine::SceneObject* bare = world.CreateObject("Bare");

  UIExtension::SetText(ui, "hello");
  EXPECT_EQ(label->text, "hello");
  // The float form goes through the number format: 15300 / 1000 = 15.3, hence "15.3K".
  UIExtension::SetText(floating, 15300.0f);
  EXPECT_EQ(worldLabel->text, "15.3K");
  EXPECT_EQ(UIExtension::GetText(floating), "15.3K");
  EXPECT_EQ(UIExtension::GetText(ui), "hello");
  EXPECT_EQ(UIExtension::GetText(bare), "");

  // This comes after GetText(bare), so it also proves that reading a missing text returns ""
  // without this error. Only writing reports it.
  EXPECT_FALSE(log.Contains("Text not found"));
  UIExtension::SetText(bare, "x");
  UIExtension::SetText(nullptr, 3.0f);
  // One error for the object without a text and one for the null object. Neither call may crash.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains("Text not found", engine::LogLevel::Error));

  auto* img = ui->AddComponent<engine::Image>();
  UIExtension::SetImage(ui, "coin");
  EXPECT_EQ(img->sprite, "coin");
  EXPECT_EQ(UIExtension::GetImage(ui), std::optional<std::string>("coin"));
  // nullopt keeps "no image here" apart from an image whose sprite name is empty, a distinction
  // GetText does not make.
  EXPECT_EQ(UIExtension::GetImage(bare), std::nullopt);
  UIExtension::SetImage(bare, "coin");
  // The count runs on from the two text errors. The two new ones come from the GetImage and
  // SetImage calls on the bare object.
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 4u);
  EXPECT_TRUE(log.Contains("Image not found", engine::LogLevel::Error));
}

// A MyButton with every part, as the upgrade rows use it.
struct ButtonParts {
  // These are borrowed pointers into components held by the world's objects, so they are good only
  // while the row exists.
  MyButton* my;
  engine::Button* button;
  engine::Label* caption;
  engine::Label* amount;
  engine::Image* icon;
  engine::Image* fill;
};

// The button is a child of the object that carries MyButton, so switching the button off leaves
// MyButton's own object active and it can switch the button on again later.
ButtonParts MakeMyButton(engine::World& w) {
  engine::SceneObject* root = w.CreateObject("Row");
  engine::SceneObject* b = w.CreateObject("Button", &root->transform());
  b->AddComponent<engine::Image>();
  ButtonParts p{};
  p.button = b->AddComponent<engine::Button>();
  p.caption = w.CreateObject("Caption", &b->transform())->AddComponent<engine::Label>();
  p.amount = w.CreateObject("Amount", &b->transform())->AddComponent<engine::Label>();
  p.icon = w.CreateObject("Icon", &b->transform())->AddComponent<engine::Image>();
  p.fill = w.CreateObject("Fill", &b->transform())->AddComponent<engine::Image>();
  p.fill->type = engine::ImageType::Filled;
  p.my = root->AddComponent<MyButton>();
  p.my->button = p.button;
  p.my->_text = p.caption;
  // Unlike _text, this field takes the whole object, not its label. The number forms of
  // Initialized write their text here.
  p.my->_textobject = &p.amount->gameObject();
  p.my->_icon = p.icon;
  p.my->_filledImg = p.fill;
  return p;
}

TEST_F(WidgetTest, InitializedSetsCaptionIconListenersAndTheFillShownOnlyForAWaitingAd) {
  // All four combinations of the two flags. The fill shows only in the last, where the button is
  // not active and an ad is awaited.
  const struct {
    bool active, ad, fillShown;
  } cases[] = {{true, false, false}, {false, false, false}, {true, true, false}, {false, true, true}};
  for (const auto& c : cases) {
    ButtonParts p = MakeMyButton(world);
    // Start switched off, so that the activeSelf check below proves Initialized switches the
    // button on.
    p.button->gameObject().SetActive(false);
    int stale = 0;
    // A listener left from an earlier set-up. Initialized has to drop it, or a row that is set up
    // again would also run its old action.
    p.button->onClick.Add([&] { ++stale; });
    std::vector<std::string> order;
    // Both lambdas hold references to this pass's locals, while the button stays in the world
    // afterwards. It must not be clicked once the pass has ended.
    p.my->Initialized("Hire", "worker_icon", [&] { order.push_back("click"); }, [&] { order.push_back("fx"); },
                      c.active, c.ad);
    EXPECT_EQ(p.caption->text, "Hire");
    EXPECT_EQ(p.icon->sprite, "worker_icon");
    EXPECT_TRUE(p.button->gameObject().activeSelf());
    EXPECT_EQ(p.button->interactable, c.active);
    EXPECT_EQ(p.fill->gameObject().activeSelf(), c.fillShown) << c.active << c.ad;
    p.button->onClick.Invoke();
    EXPECT_EQ(order, (std::vector<std::string>{"click", "fx"}));
    EXPECT_EQ(stale, 0);
  }

  ButtonParts p = MakeMyButton(world);
  // The number form formats its value (2500 / 1000 gives "2.5K") and writes to the amount, not the
  // caption. Empty callbacks are accepted.
  p.my->Initialized(2500.0f, "money", {}, {}, true, false);
  EXPECT_EQ(p.amount->text, "2.5K");
  p.caption->text = "kept";
  p.my->Initialized("");  // an empty name leaves the caption; the button goes away
  EXPECT_EQ(p.caption->text, "kept");
  EXPECT_FALSE(p.button->gameObject().activeSelf());
  p.my->Initialized(12.0f);
  EXPECT_EQ(p.amount->text, "12");
}

TEST_F(WidgetTest, FillBtnMakesTheButtonUsableOnlyAtAFullFill) {
  ButtonParts p = MakeMyButton(world);
  // Not active but with an ad is the waiting state: the fill is visible and the button cannot be
  // used until FillBtn completes it.
  p.my->Initialized("Ad", "ad", {}, {}, false, true);
  p.my->FillBtn(0.5f);
  EXPECT_FLOAT_EQ(p.fill->fillAmount, 0.5f);
  EXPECT_FALSE(p.button->interactable);
  // Just short of full must still count as waiting, which rules out a loose tolerance or rounding
  // to two decimals.
  p.my->FillBtn(0.9999f);
  EXPECT_FALSE(p.button->interactable);
  EXPECT_TRUE(p.fill->gameObject().activeSelf());
  p.my->FillBtn(1.0f);
  EXPECT_TRUE(p.button->interactable);
  EXPECT_FALSE(p.fill->gameObject().activeSelf());
  // Overfull reads as full.
  p.my->Initialized("Ad", "ad", {}, {}, false, true);
  p.my->FillBtn(1.3f);
  EXPECT_TRUE(p.button->interactable);
}

TEST_F(WidgetTest, StockButtonsOpenAndCloseDialogsAndSwitchScenes) {
  // The dialog's template has to be registered before the click, because opening the window builds
  // it from there.
  ui_testing::RegisterTestWindow("Inventory");
  engine::SceneObject* o = world.CreateObject("Open");
  o->AddComponent<engine::Image>();
  auto* show = o->AddComponent<ButtonShowWindow>();
  show->button = o->AddComponent<engine::Button>();
  show->UIToShow = WindowType::Inventory;
  show->UIShowType = WindowShowType::STACK;
  // The test hooks the click itself, once the fields are set, and steps no frame before invoking
  // it.
  show->BindClick();
  show->button->onClick.Invoke();
  // ASSERT, because the close check further down dereferences currentWindow, which is null when
  // nothing opened.
  ASSERT_TRUE(WindowController::IsDialogShowing(WindowType::Inventory));

  engine::SceneObject* c = world.CreateObject("Close");
  auto* close = c->AddComponent<ButtonCloseWindow>();
  close->button = c->AddComponent<engine::Button>();
  close->BindClick();
  close->button->onClick.Invoke();
  // No frame has run since the click, so the window is still the current one and only marked as
  // closing. Its release comes later.
  EXPECT_TRUE(dynamic_cast<Window*>(WindowController::currentWindow.Get())->isClosing());

  bool loaded = false;
  engine::Scenes::Register("Shop", [&](engine::World&) { loaded = true; });
  engine::SceneObject* g = world.CreateObject("Go");
  g->AddComponent<GotoScene>()->sceneName = "Shop";
  // The button gets no scene name of its own. The only one is on the GotoScene beside it.
  auto* go = g->AddComponent<GotoSceneButton>();
  // Called directly: outside a frame the switch happens at once and would destroy the button mid-click.
  go->OnButtonClick();
  EXPECT_TRUE(loaded);
}

TEST_F(WidgetTest, GotoSceneLoadsOnItsKeyGoingDown) {
  int loads = 0;
  // The new scene holds a GotoScene on the same key, already enabled. If the press that caused the
  // load were still seen there, it would load again and the count would pass 1.
  engine::Scenes::Register("Shop", [&](engine::World& w) {
    ++loads;
    auto* again = w.CreateObject("Again")->AddComponent<GotoScene>();
    again->sceneName = "Shop";
    again->useKeyCode = true;
    again->keyCode = engine::Key::R;
  });
  auto* g = world.CreateObject("Go")->AddComponent<GotoScene>();
  g->sceneName = "Shop";
  g->keyCode = engine::Key::R;
  engine::Input::OnKey(engine::Key::R, true);
  Step();
  EXPECT_EQ(loads, 0);  // useKeyCode is off
  g->useKeyCode = true;
  Step();
  EXPECT_EQ(loads, 0);  // held, not going down
  // Going down is a change from up to down, so the release and the new press each get their own
  // input frame. With R still held, another down event would be no new press.
  engine::Input::BeginFrame();
  engine::Input::OnKey(engine::Key::R, false);
  Frame();
  engine::Input::BeginFrame();
  engine::Input::OnKey(engine::Key::R, true);
  Frame();
  EXPECT_EQ(loads, 1);
}

// ---- the animator adapter ----

std::shared_ptr<const engine::AnimatorController> TwoStates() {
  // Idle is where the animator starts, and "show" leads to Pop from any state. The float and the
  // bool are there as parameters that exist but are not triggers. The different lengths, 2.0 and
  // 0.4, reveal which state is being measured.
  auto c = std::make_shared<engine::AnimatorController>("Test");
  c->AddTrigger("show");
  c->AddFloat("speed");
  c->AddBool("open");
  c->AddState("Idle", 2.0f);
  c->AddState("Pop", 0.4f, false);
  c->AddAnyStateTransition("Pop").When("show", engine::ConditionMode::If);
  return c;
}

TEST_F(WidgetTest, AnimatorClassTakesTriggersAtOnceAndReportsTheNewStatesLength) {
  engine::SceneObject* o = world.CreateObject("Dialog");
  auto* anim = o->AddComponent<engine::Animator>();
  anim->SetController(TwoStates());
  auto* a = o->AddComponent<AnimatorClass>();
  // The adapter's animator field was never assigned. It is filled in by the time this step is
  // done.
  Step();
  EXPECT_EQ(a->animator.Get(), anim);  // found on its own object
  EXPECT_TRUE(a->HasTrigger("show"));
  EXPECT_FALSE(a->HasTrigger("speed"));
  EXPECT_FALSE(a->HasTrigger("hide"));
  EXPECT_FLOAT_EQ(a->GetCurrentAnimationLenght(), 2.0f);
  a->SetTrigger("show");
  // There is no step in between, so the state has to change inside SetTrigger itself. Otherwise
  // the length read next would still be Idle's 2.0.
  EXPECT_TRUE(anim->IsInState("Pop"));
  EXPECT_FLOAT_EQ(a->GetCurrentAnimationLenght(), 0.4f);

  // A parameter of the wrong type is reported just like one that does not exist. The log is
  // cleared on each pass so that the error found belongs to that name.
  for (const char* notTrigger : {"speed", "open", "missing"}) {
    log.Clear();
    a->SetTrigger(notTrigger);
    EXPECT_TRUE(log.Contains(std::string("Animator has no trigger named ") + notTrigger, engine::LogLevel::Error))
        << notTrigger;
  }
}

TEST_F(WidgetTest, AnimatorClassWithoutAnAnimatorSaysSo) {
  auto* a = world.CreateObject("Dialog")->AddComponent<AnimatorClass>();
  Step();
  EXPECT_FALSE(a->HasTrigger("show"));
  a->SetTrigger("show");
  EXPECT_EQ(a->GetCurrentAnimationLenght(), 0.0f);
  // One line for each of the three calls. If SetTrigger checks through another reporting method,
  // it must not report twice.
  EXPECT_EQ(CountLine("Animator is not attached"), 3u);
}

}  // namespace

namespace {
// The fit of a card whose tree has what real cards have: a node with no layout of its own between a card and its
// elements (it passes the card's frame through; its transform does not move them), an element turned a quarter
// turn, one scaled, a switched-off element far too large (ignored), nested several deep. At the scale found every
// drawn element lies inside the canvas less the margin, and the one that decided it touches that edge.
TEST_F(WidgetTest, FitScaleFitsEveryElementOfANestedCardAndNoMore) {
  using engine::RectTransform;
  engine::SceneObject* canvasObject = world.CreateObject("Canvas");
  auto* canvas = canvasObject->AddComponent<engine::Canvas>();
  // With the safe area off, the canvas's whole pixelRect is the area to fit, which is what the
  // checks below measure against.
  canvas->applySafeArea = false;
  canvasObject->AddComponent<RectTransform>();
  // With draws false the object gets a layout but no Graphic, so it places its children without
  // being measured itself.
  auto element = [&](const char* name, engine::SceneObject* parent, glm::vec2 position, glm::vec2 size,
                     bool draws = true) {
    engine::SceneObject* o = world.CreateObject(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    if (draws) o->AddComponent<engine::Image>();
    return o;
  };
  engine::SceneObject* card = element("Card", canvasObject, {0, 100}, {800, 900});
  engine::SceneObject* group = world.CreateObject("NoLayout", &card->transform());
  group->transform().SetLocalPosition({5000, 5000, 0});  // not a layout: moves nothing under it
  // With centred anchors and pivots its top edge is 850 + 200 / 2 = 950 above the card's centre,
  // while the card's own edge is at 900 / 2 = 450.
  element("Top", group, {0, 850}, {300, 200});  // sticks out at the top: decides the fit
  engine::SceneObject* turned = element("Turned", card, {-350, 0}, {100, 100}, false);
  turned->transform().SetLocalEulerAngles({0, 0, 90});
  // Turned, it spans x from -380 to -320. Measured without the turn it would span -800 to 100,
  // well past the card's left edge at -400.
  element("Bar", turned, {0, 0}, {900, 60});  // a quarter turn makes it tall
  // Scaled by 1.5 its half width is 75, so it reaches x = 495, beyond the card's right edge at
  // 400.
  engine::SceneObject* scaled = element("Scaled", card, {420, -300}, {100, 100});
  scaled->transform().SetLocalScale({1.5f, 1.5f, 1});
  element("Off", card, {0, 0}, {50000, 50000})->SetActive(false);

  const float fit = Nubra::UI::FitScale(*card);
  // A result at the minimum could be a clamped one, and then the card need not fit or touch the
  // edge as the checks below expect.
  ASSERT_GT(fit, Nubra::UI::SafeAreaFitTuning::kMinScale);
  ASSERT_LT(fit, 1.0f) << "the card is taller than the screen";
  EXPECT_FLOAT_EQ(Nubra::UI::FitScale(*card), fit) << "the same answer twice";
  // The present scale has to be taken out of the measurement. If it were not, a card at half size
  // would seem to have more room and get a larger answer.
  card->transform().SetLocalScale({0.5f, 0.5f, 1});
  EXPECT_NEAR(Nubra::UI::FitScale(*card), fit, 1e-5f) << "whatever scale the card has now";

  card->transform().SetLocalScale({fit, fit, 1});
  engine::Rect area = canvas->pixelRect();
  // The margin is in canvas units and pixelRect in screen pixels, so it is converted by the scale
  // factor before the area is shrunk on all sides.
  const float margin = Nubra::UI::SafeAreaFitTuning::kMargin * canvas->scaleFactor();
  area.min += glm::vec2(margin);
  area.max -= glm::vec2(margin);
  float closest = 1e9f;
  // This relies on switched-off objects being left out, since the 50000-wide one could not pass
  // the bounds below.
  for (const engine::Graphic* g : card->GetComponentsInChildren<engine::Graphic>()) {
    const engine::Rect r = g->gameObject().GetComponent<RectTransform>()->ScreenRect();
    SCOPED_TRACE(g->gameObject().name());
    EXPECT_GE(r.min.x, area.min.x - 0.01f);
    EXPECT_GE(r.min.y, area.min.y - 0.01f);
    EXPECT_LE(r.max.x, area.max.x + 0.01f);
    EXPECT_LE(r.max.y, area.max.y + 0.01f);
    // The gap on each of the four sides, negative where an element sticks out. The smallest over
    // all the drawn elements belongs to the one that decided the scale.
    for (float gap : {r.min.x - area.min.x, r.min.y - area.min.y, area.max.x - r.max.x, area.max.y - r.max.y})
      closest = std::min(closest, gap);
  }
  // The bounds alone would also accept a card that is far too small. A smallest gap of about zero
  // shows that the scale could not have been larger.
  EXPECT_NEAR(closest, 0.0f, 0.05f) << "no smaller than it must be";
}
}  // namespace
