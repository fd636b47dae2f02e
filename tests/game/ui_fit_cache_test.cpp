// The kept fit of a card (FitCache) against a fresh FitScale, bit for bit: after each kind of change that moves the
// fit (a layout, a transform, the tree, the screen, a canvas) the kept answer is the fresh one; with nothing changed
// it is not measured again, and with only values changed the tree is not looked through again.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "fixtures/world_fixture.h"
#include "game/ui/safe_area_fit.h"

namespace {

using engine::RectTransform;
using engine::SceneObject;
using Nubra::UI::FitCache;
using Nubra::UI::FitScale;

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// A short landscape screen and a tall card that must shrink: canvas > holder (a layout between the card and its
// canvas) > card > elements, one without a layout, one turned, one switched off. Restores the screen afterwards.
struct CardRig : testing_support::WorldRig {
  engine::Canvas* canvas = nullptr;
  SceneObject* holder = nullptr;
  SceneObject* card = nullptr;
  SceneObject* top = nullptr;       // sticks out at the top: decides the fit
  SceneObject* turned = nullptr;    // turned a quarter, draws nothing itself
  SceneObject* bar = nullptr;       // under `turned`: long along its x, so upright on the screen
  SceneObject* off = nullptr;       // switched off, far too large
  SceneObject* ghost = nullptr;     // a tall layout that draws nothing
  engine::Label* caption = nullptr;  // a line of text on the card
  SceneObject* outside = nullptr;   // on the canvas, beside the card: not part of it
  SceneObject* group = nullptr;     // no layout of its own

  CardRig() {
    engine::Camera::SetScreenSize(1280, 600);
    engine::Canvas::SetSafeAreaInsets(0, 0, 0, 0);
    SceneObject* root = world.CreateObject("Canvas");
    canvas = root->AddComponent<engine::Canvas>();
    root->AddComponent<RectTransform>();
    holder = Element("Holder", root, {0, 0}, {900, 1000}, false);
    card = Element("Card", holder, {0, 40}, {800, 900});
    group = world.CreateObject("NoLayout", &card->transform());
    top = Element("Top", group, {0, 600}, {300, 200});
    turned = Element("Turned", card, {-350, 0}, {100, 100}, false);
    turned->transform().SetLocalEulerAngles({0, 0, 90});
    bar = Element("Bar", turned, {0, 0}, {700, 60});
    off = Element("Off", card, {0, 0}, {50000, 50000});
    off->SetActive(false);
    ghost = Element("Ghost", card, {0, 0}, {100, 1600}, false);
    caption = Element("Caption", card, {0, 300}, {600, 120}, false)->AddComponent<engine::Label>();
    caption->text = "PLAY";
    outside = Element("Outside", root, {500, 0}, {100, 100});
  }
  ~CardRig() override {
    engine::Camera::SetScreenSize(540, 960);
    engine::Canvas::SetSafeAreaInsets(0, 0, 0, 0);
  }
  SceneObject* Element(const char* name, SceneObject* parent, glm::vec2 position, glm::vec2 size, bool draws = true) {
    SceneObject* o = world.CreateObject(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    if (draws) o->AddComponent<engine::Image>();
    return o;
  }
  static RectTransform* Rect(SceneObject* o) { return o->GetComponent<RectTransform>(); }
};

struct Change {
  const char* name;
  std::function<void(CardRig&)> apply;
  bool treeChanges;  // the tree itself changed: it must be looked through again
  bool fitMoves = true;  // the fresh answer differs from the one before (so a stale one would be caught)
};

TEST(FitCache, KeepsTheFreshAnswerThroughEveryKindOfChange) {
  const Change changes[] = {
      {"a child's size", [](CardRig& r) { CardRig::Rect(r.top)->sizeDelta.y = 420; }, false},
      {"a child's position", [](CardRig& r) { CardRig::Rect(r.top)->anchoredPosition.y = 700; }, false},
      {"an element's length under a turned one", [](CardRig& r) { CardRig::Rect(r.bar)->sizeDelta.x = 2000; }, false},
      {"an element under a moved one, unchanged itself",
       [](CardRig& r) { CardRig::Rect(r.turned)->anchoredPosition.y = 450; }, false},
      {"a child's anchors", [](CardRig& r) { CardRig::Rect(r.top)->anchorMin.y = CardRig::Rect(r.top)->anchorMax.y = 0.9f; }, false},
      {"a child's pivot", [](CardRig& r) { CardRig::Rect(r.top)->pivot = {0.5f, 0.0f}; }, false},
      {"a child's transform", [](CardRig& r) { r.top->transform().SetLocalPosition({0, 150, 0}); }, false},
      {"a child's scale", [](CardRig& r) { r.top->transform().SetLocalScale({1, 2, 1}); }, false},
      {"a child turned", [](CardRig& r) { r.top->transform().SetLocalEulerAngles({0, 0, 90}); }, false},
      {"an object without a layout moved (moves nothing)",
       [](CardRig& r) { r.group->transform().SetLocalPosition({900, 900, 0}); }, false, false},
      {"the layout between card and canvas", [](CardRig& r) { CardRig::Rect(r.holder)->anchoredPosition.y = -150; }, false},
      {"the card's own scale", [](CardRig& r) { r.card->transform().SetLocalScale({0.7f, 0.7f, 1}); }, false, false},
      {"the screen size", [](CardRig&) { engine::Camera::SetScreenSize(1280, 720); }, false},
      {"the safe area", [](CardRig&) { engine::Canvas::SetSafeAreaInsets(0, 0, 60, 0); }, false},
      {"the canvas's reference resolution", [](CardRig& r) { r.canvas->referenceResolution = {1080, 1080}; }, false},
      {"the canvas's match", [](CardRig& r) { r.canvas->matchWidthOrHeight = 1.0f; }, false},
      {"a child switched off", [](CardRig& r) { r.top->SetActive(false); }, true},
      {"a switched-off child switched on", [](CardRig& r) { r.off->SetActive(true); }, true},
      {"a new child", [](CardRig& r) { r.Element("New", r.card, {0, -700}, {100, 400}); }, true},
      {"a new grandchild under an object without a layout",
       [](CardRig& r) { r.Element("New", r.group, {0, -700}, {100, 400}); }, true},
      {"an object moved in from outside",
       [](CardRig& r) {
         r.outside->transform().SetParent(&r.group->transform(), false);
         CardRig::Rect(r.outside)->anchoredPosition = {0, -800};
         CardRig::Rect(r.outside)->sizeDelta = {100, 300};
       },
       true},
      {"a child moved out", [](CardRig& r) { r.top->transform().SetParent(&r.outside->transform(), false); }, true},
      {"a child destroyed", [](CardRig& r) { r.world.Destroy(r.top); r.Frame(); }, true},
      {"a drawn element's graphic removed",
       [](CardRig& r) { r.world.Destroy(r.top->GetComponent<engine::Image>()); }, true},
      {"a graphic added to a bare layout", [](CardRig& r) { r.ghost->AddComponent<engine::Image>(); }, true},
      {"a canvas added under the card", [](CardRig& r) { r.top->AddComponent<engine::Canvas>(); }, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    CardRig rig;
    FitCache cache;
    const float before = cache.Fit(*rig.card);
    ASSERT_EQ(Bits(before), Bits(FitScale(*rig.card)));
    ASSERT_LT(before, 1.0f) << "the card must be shrunk for the changes to show";
    const int walks = cache.treeWalks(), measures = cache.measures();
    c.apply(rig);
    const float fresh = FitScale(*rig.card);
    if (c.fitMoves) {
      EXPECT_NE(Bits(fresh), Bits(before)) << "the change must move the fit";
    }
    EXPECT_EQ(Bits(cache.Fit(*rig.card)), Bits(fresh));
    EXPECT_EQ(cache.treeWalks(), walks + (c.treeChanges ? 1 : 0));
    EXPECT_EQ(cache.measures(), measures + 1);
    EXPECT_EQ(Bits(cache.Fit(*rig.card)), Bits(fresh)) << "asked again";
  }
}

TEST(FitCache, MeasuresNothingAgainWhileNothingItReadsChanges) {
  CardRig rig;
  FitCache cache;
  const float fit = cache.Fit(*rig.card);
  // Elsewhere in the world: a new object, one switched off, a field of an element beside the card. On the card:
  // what its elements draw (a text, a font size, a colour), which lays out nothing (a label is drawn inside its rect).
  rig.world.CreateObject("Elsewhere");
  rig.caption->text = "A MUCH LONGER CAPTION THAN BEFORE, FAR WIDER THAN ITS RECT";
  rig.caption->fontSize = 400.0f;
  rig.caption->color.a = 0.5f;
  rig.outside->SetActive(false);
  rig.outside->SetActive(true);
  CardRig::Rect(rig.outside)->sizeDelta = {5000, 5000};
  rig.Frames(3);
  EXPECT_EQ(Bits(cache.Fit(*rig.card)), Bits(fit));
  EXPECT_EQ(Bits(cache.Fit(*rig.card)), Bits(FitScale(*rig.card)));
  EXPECT_EQ(cache.treeWalks(), 1);
  EXPECT_EQ(cache.measures(), 1);
}

// A show animation scales the card every frame: each pose's fit is the fresh one at that scale (the measure divides
// by the scale, so it may differ in the last bits from one scale to the next).
TEST(FitCache, FollowsTheCardsScaleThroughAnAnimation) {
  CardRig rig;
  FitCache cache;
  for (int i = 0; i <= 20; ++i) {
    const float pose = 0.85f + 0.15f * float(i) / 20.0f;
    const float fit = cache.Fit(*rig.card);
    EXPECT_EQ(Bits(fit), Bits(FitScale(*rig.card))) << "pose " << pose;
    rig.card->transform().SetLocalScale({pose * fit, pose * fit, 1.0f});
  }
  EXPECT_EQ(cache.treeWalks(), 1);
}

// A measure makes again only the frames whose inputs moved and keeps the others from the measure before: over a run
// of changes, each on top of the last (a hint arrow bouncing on the card, the card's show scale, a parent moving
// under an unchanged child, the screen), every answer is the fresh one, bit for bit.
TEST(FitCache, KeepsOnlyTheFramesWhoseInputsStayedThroughARunOfChanges) {
  CardRig rig;
  FitCache cache;
  RectTransform* arrow = CardRig::Rect(rig.Element("Arrow", rig.card, {0, 380}, {80, 80}));
  const std::function<void(CardRig&)> steps[] = {
      [&](CardRig&) { arrow->anchoredPosition.y = 560; },  // the arrow bounces over the top element
      [&](CardRig&) { arrow->anchoredPosition.y = 620; },
      [&](CardRig&) { arrow->anchoredPosition.y = 520; },
      [](CardRig& r) { r.card->transform().SetLocalScale({0.9f, 0.9f, 1.0f}); },
      [&](CardRig&) { arrow->anchoredPosition.y = 640; },
      [](CardRig& r) { r.card->transform().SetLocalScale({0.95f, 0.95f, 1.0f}); },
      [](CardRig& r) { CardRig::Rect(r.turned)->anchoredPosition.y = 500; },  // moves the bar under it
      [](CardRig& r) { r.turned->transform().SetLocalScale({1.0f, 1.0f, 1.0f}); },  // written, not moved
      [](CardRig& r) { CardRig::Rect(r.bar)->sizeDelta.x = 1100; },
      [](CardRig& r) { CardRig::Rect(r.holder)->anchoredPosition.y = 60; },
      [](CardRig&) { engine::Camera::SetScreenSize(1280, 640); },
      [&](CardRig&) { arrow->transform().SetLocalPosition({0, 30, 0}); },
      [&](CardRig&) { arrow->anchoredPosition.y = 380; },
  };
  EXPECT_EQ(Bits(cache.Fit(*rig.card)), Bits(FitScale(*rig.card)));
  int step = 0;
  for (const auto& change : steps) {
    SCOPED_TRACE(step++);
    change(rig);
    const float fresh = FitScale(*rig.card);
    EXPECT_EQ(Bits(cache.Fit(*rig.card)), Bits(fresh));
    EXPECT_EQ(Bits(cache.Fit(*rig.card)), Bits(fresh)) << "asked again";
  }
  EXPECT_EQ(cache.treeWalks(), 1);
}

// Two worlds side by side: the cache follows the card it is asked about into the other world (and stops hearing
// the first), and a second cache in the same world is told of the same changes.
TEST(FitCache, MovesToTheWorldOfTheCardAsked) {
  CardRig first;
  CardRig second;
  FitCache cache;
  FitCache other;
  EXPECT_EQ(Bits(cache.Fit(*first.card)), Bits(FitScale(*first.card)));
  CardRig::Rect(second.top)->sizeDelta.y = 400;
  EXPECT_EQ(Bits(cache.Fit(*second.card)), Bits(FitScale(*second.card)));
  EXPECT_EQ(Bits(other.Fit(*second.card)), Bits(FitScale(*second.card)));
  second.top->SetActive(false);
  EXPECT_EQ(Bits(cache.Fit(*second.card)), Bits(FitScale(*second.card)));
  EXPECT_EQ(Bits(other.Fit(*second.card)), Bits(FitScale(*second.card)));
  first.top->SetActive(false);
  EXPECT_EQ(Bits(cache.Fit(*first.card)), Bits(FitScale(*first.card)));
  EXPECT_EQ(cache.treeWalks(), 4) << "each move to the other world looks through the tree again";
}

}  // namespace
