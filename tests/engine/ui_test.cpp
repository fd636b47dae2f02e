// UI toolkit: layout scaled from the reference resolution (two screen sizes, safe areas, nesting, scale), hit
// testing and clicks (topmost wins, covered ones do not), slider drags, and the draw walk the renderer reads.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_system.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "fixtures/world_fixture.h"

using namespace engine;

namespace {

// A world with the input phase wired in, a known screen and no safe-area insets. Restores the process-wide screen
// and input state afterwards.
struct UIRig : testing_support::WorldRig {
  InputSystem input;
  explicit UIRig(glm::ivec2 screen = {540, 960}) {
    Input::Reset();
    Camera::SetScreenSize(screen.x, screen.y);
    Canvas::SetSafeAreaInsets(0, 0, 0, 0);
    world.AddSubsystem(&input);
  }
  ~UIRig() override {
    world.RemoveSubsystem(&input);
    Input::Reset();
    Camera::SetScreenSize(540, 960);
    Canvas::SetSafeAreaInsets(0, 0, 0, 0);
  }
  Canvas* MakeCanvas(const std::string& name, int order = 0, int layer = 0) {
    auto* c = world.CreateObject(name)->AddComponent<Canvas>();
    c->sortingOrder = order;
    c->sortingLayerID = layer;
    return c;
  }
  // An element with a layout; position and size in reference pixels, anchored at the parent's centre.
  RectTransform* Element(const std::string& name, Component* parent, glm::vec2 pos = {0, 0},
                         glm::vec2 size = {100, 100}) {
    SceneObject* o = world.CreateObject(name, &parent->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return rt;
  }
  Button* MakeButton(const std::string& name, Component* parent, glm::vec2 pos, glm::vec2 size, int* clicks) {
    RectTransform* rt = Element(name, parent, pos, size);
    rt->gameObject().AddComponent<Image>();
    auto* b = rt->gameObject().AddComponent<Button>();
    if (clicks) b->onClick.Add([clicks] { ++*clicks; });
    return b;
  }
  // One frame of input: the feed, then the world step that routes it.
  void Tap(glm::vec2 p, PointerId id = 1) {
    Input::BeginFrame();
    Input::OnPointerDown(id, p);
    Input::OnPointerUp(id, p);
    Frame();
    Input::BeginFrame();  // the held-back release
    Frame();
  }
  void Down(glm::vec2 p, PointerId id = 1) { Feed([&] { Input::OnPointerDown(id, p); }); }
  void Move(glm::vec2 p, PointerId id = 1) { Feed([&] { Input::OnPointerMove(id, p); }); }
  void Up(glm::vec2 p, PointerId id = 1) { Feed([&] { Input::OnPointerUp(id, p); }); }
  template <class F>
  void Feed(F&& f) {
    Input::BeginFrame();
    f();
    Frame();
  }
};

struct UITest : ::testing::Test, UIRig {};

void ExpectRect(const Rect& r, glm::vec2 min, glm::vec2 max, const std::string& what) {
  EXPECT_NEAR(r.min.x, min.x, 0.01f) << what;
  EXPECT_NEAR(r.min.y, min.y, 0.01f) << what;
  EXPECT_NEAR(r.max.x, max.x, 0.01f) << what;
  EXPECT_NEAR(r.max.y, max.y, 0.01f) << what;
}

// ---- layout ----

struct LayoutCase {
  const char* name;
  glm::ivec2 screen;
  float match;
  glm::vec2 anchorMin, anchorMax, pivot, position, size;
  glm::vec2 expectMin, expectMax;  // pixels
};

TEST(UILayout, ScalesFromTheReferenceResolutionAtTwoScreenSizes) {
  const float s1 = std::sqrt(1.0f * 2340.0f / 1920.0f);  // 1080x2340 blending width and height equally
  const LayoutCase cases[] = {
      // A 200x100 button hanging 50 px under the top centre, at the reference size and at half of it.
      {"reference size", {1080, 1920}, 0.5f, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -50}, {200, 100},
       {440, 1770}, {640, 1870}},
      {"half size", {540, 960}, 0.5f, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -50}, {200, 100},
       {220, 885}, {320, 935}},
      // A taller phone matched on the width keeps the scale at 1 and the button at the top.
      {"tall phone, width match", {1080, 2340}, 0.0f, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -50}, {200, 100},
       {440, 2190}, {640, 2290}},
      {"tall phone, blended", {1080, 2340}, 0.5f, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -50}, {200, 100},
       {540 - 100 * s1, 2340 - 150 * s1}, {540 + 100 * s1, 2340 - 50 * s1}},
      // A bottom bar stretched across the width with 20 px margins, 150 high, at half size.
      {"stretched bar", {540, 960}, 0.5f, {0, 0}, {1, 0}, {0.5f, 0}, {0, 20}, {-40, 150},
       {10, 10}, {530, 85}},
  };
  for (const auto& c : cases) {
    UIRig rig(c.screen);
    Canvas* canvas = rig.MakeCanvas("canvas");
    canvas->matchWidthOrHeight = c.match;
    RectTransform* rt = rig.Element("e", canvas, c.position, c.size);
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    ExpectRect(rt->ScreenRect(), c.expectMin, c.expectMax, c.name);
  }
}

TEST_F(UITest, SafeAreaInsetsMoveEdgeAnchoredElementsUnlessTheCanvasIgnoresThem) {
  Canvas::SetSafeAreaInsets(0, 0, 44, 20);  // a notch on top, a gesture bar below (pixels)
  Canvas* safe = MakeCanvas("hud");
  Canvas* full = MakeCanvas("underlay");
  full->applySafeArea = false;
  for (Canvas* c : {safe, full}) {
    RectTransform* top = Element("top", c, {0, 0}, {100, 50});
    top->anchorMin = top->anchorMax = top->pivot = {0.5f, 1};
    RectTransform* cover = Element("cover", c);
    cover->Stretch();
    const float topEdge = c == safe ? 960 - 44 : 960;
    EXPECT_NEAR(top->ScreenRect().max.y, topEdge, 0.01f);
    ExpectRect(cover->ScreenRect(), {0, c == safe ? 20.0f : 0.0f}, {540, topEdge}, c->gameObject().name());
  }
  // Insets wider than the screen leave an empty area, never an inverted one.
  Canvas::SetSafeAreaInsets(400, 400, 0, 0);
  EXPECT_GE(Canvas::SafeArea().width(), 0.0f);
}

TEST_F(UITest, ChildrenLayOutInsideTheirParentAndFollowItsScaleAndOffset) {
  Canvas* canvas = MakeCanvas("canvas");  // 540x960 screen: 0.5 px per reference px
  RectTransform* panel = Element("panel", canvas, {0, 0}, {600, 400});  // centred: px (120,380)-(420,580)
  RectTransform* corner = Element("corner", panel, {0, 0}, {100, 100});
  corner->anchorMin = corner->anchorMax = corner->pivot = {1, 1};  // top-right corner of the panel
  ExpectRect(corner->ScreenRect(), {370, 530}, {420, 580}, "corner");

  // Scaling the panel's transform (a pop-in tween) scales the child about the panel's pivot.
  panel->transform().SetLocalScale({0.5f, 0.5f, 1});
  ExpectRect(corner->ScreenRect(), {320, 505}, {345, 530}, "scaled corner");
  // The transform's local position is an extra offset in reference pixels (a punch moves the element).
  panel->transform().SetLocalScale({1, 1, 1});
  panel->transform().SetLocalPosition({20, -10, 0});
  ExpectRect(corner->ScreenRect(), {380, 525}, {430, 575}, "offset corner");
  // A scale of zero makes the element unhittable rather than everywhere.
  panel->transform().SetLocalScale({0, 0, 1});
  EXPECT_FALSE(corner->ContainsScreenPoint({270, 480}));
}

// The layout of a child, bit for bit, against the formula it implements written out the long way (the turn read
// back from the rotation with atan2, then its cosine and sine): the unturned rotation takes a shortcut that must
// give the same bits, and every other rotation (a -0 component, a whole turn, a quarter) the same as before.
TEST_F(UITest, ChildFrameMatchesTheLongFormBitForBitForEveryRotation) {
  auto reference = [](const RectTransform& rt, const UIFrame& parent) {
    const Rect& p = parent.local;
    const glm::vec2 aMin = p.min + rt.anchorMin * p.size();
    const glm::vec2 aMax = p.min + rt.anchorMax * p.size();
    const glm::vec2 size = glm::max(aMax - aMin + rt.sizeDelta, glm::vec2(0.0f));
    const Transform& t = rt.transform();
    const glm::vec2 pivotPoint =
        aMin + (aMax - aMin) * rt.pivot + rt.anchoredPosition + glm::vec2(t.localPosition());
    const glm::vec3 xAxis = t.localRotation() * glm::vec3(1.0f, 0.0f, 0.0f);
    const float r = glm::radians(glm::degrees(std::atan2(xAxis.y, xAxis.x)));
    const float c = std::cos(r), sn = std::sin(r);
    const glm::vec3& s = t.localScale();
    glm::mat3 translate(1.0f), turn(1.0f);
    translate[2] = glm::vec3(pivotPoint, 1.0f);
    turn[0] = glm::vec3(c * s.x, sn * s.x, 0.0f);
    turn[1] = glm::vec3(-sn * s.y, c * s.y, 0.0f);
    UIFrame f;
    f.toScreen = parent.toScreen * translate * turn;
    f.local = {-rt.pivot * size, (glm::vec2(1.0f) - rt.pivot) * size};
    return f;
  };
  struct Case {
    const char* name;
    glm::quat rotation;
    glm::vec3 scale;
  };
  const Case cases[] = {
      {"unturned", glm::quat(1, 0, 0, 0), {1, 1, 1}},
      {"unturned, scaled unevenly", glm::quat(1, 0, 0, 0), {0.37f, 1.9f, 1}},
      {"unturned, mirrored", glm::quat(1, 0, 0, 0), {-1, 1, 1}},
      {"unturned, scaled to nothing", glm::quat(1, 0, 0, 0), {0, 0, 1}},
      {"a -0 in the rotation", glm::quat(1, -0.0f, 0, -0.0f), {0.8f, 0.8f, 1}},
      {"a whole turn", glm::quat(-1, 0, 0, 0), {1, 1, 1}},
      {"a quarter turn", EulerToQuat({0, 0, 90}), {1.5f, 0.5f, 1}},
      {"a slight turn", EulerToQuat({0, 0, 7.5f}), {1, 1, 1}},
      {"turned about y only", EulerToQuat({0, 30, 0}), {1, 1, 1}},
  };
  auto same = [](const UIFrame& a, const UIFrame& b) {
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row)
        if (std::bit_cast<uint32_t>(a.toScreen[col][row]) != std::bit_cast<uint32_t>(b.toScreen[col][row]))
          return false;
    return std::bit_cast<uint64_t>(a.local.min) == std::bit_cast<uint64_t>(b.local.min) &&
           std::bit_cast<uint64_t>(a.local.max) == std::bit_cast<uint64_t>(b.local.max);
  };
  Canvas* canvas = MakeCanvas("canvas");
  RectTransform* panel = Element("panel", canvas, {31.5f, -12.25f}, {600, 400});
  panel->pivot = {0.3f, 0.7f};
  panel->transform().SetLocalPosition({3.3f, -1.1f, 0});
  RectTransform* child = Element("child", panel, {-17.3f, 44.1f}, {120.7f, 80.9f});
  child->anchorMin = {0.1f, 0.2f};
  child->anchorMax = {0.6f, 0.9f};
  child->pivot = {0.25f, 0.75f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    child->transform().SetLocalRotation(c.rotation);
    child->transform().SetLocalScale(c.scale);
    const UIFrame parent = panel->Frame();
    EXPECT_TRUE(same(child->ChildFrame(parent), reference(*child, parent)));
  }
}

TEST_F(UITest, SetScreenPositionPutsThePivotOnThePoint) {
  Canvas* canvas = MakeCanvas("canvas");
  RectTransform* panel = Element("panel", canvas, {100, -200}, {400, 400});
  panel->transform().SetLocalScale({2, 2, 1});
  RectTransform* bubble = Element("bubble", panel, {0, 0}, {80, 40});
  bubble->anchorMin = bubble->anchorMax = {0, 0};
  bubble->pivot = {0.5f, 0};
  bubble->SetScreenPosition({123, 456});
  const UIFrame f = bubble->Frame();
  const glm::vec2 pivotOnScreen = f.ToScreen({0, 0});
  EXPECT_NEAR(pivotOnScreen.x, 123, 0.01f);
  EXPECT_NEAR(pivotOnScreen.y, 456, 0.01f);
}

// ---- hit testing and clicks ----

struct HitCase {
  const char* name;
  std::function<void(UIRig&, Canvas* low, Canvas* high, Button* under, Button* over)> arrange;
  int expectUnder, expectOver;
};

TEST(UIHits, TheTopmostButtonGetsTheClickAndACoveredOneDoesNot) {
  const HitCase cases[] = {
      {"later sibling is on top", [](UIRig&, Canvas*, Canvas*, Button*, Button*) {}, 0, 1},
      {"higher canvas order wins over draw order",
       [](UIRig&, Canvas* low, Canvas* high, Button* under, Button* over) {
         under->transform().SetParent(&high->transform(), false);
         over->transform().SetParent(&low->transform(), false);
       },
       1, 0},
      {"sorting layer beats sorting order",
       [](UIRig&, Canvas* low, Canvas* high, Button* under, Button* over) {
         under->transform().SetParent(&low->transform(), false);
         over->transform().SetParent(&high->transform(), false);
         low->sortingLayerID = 1;  // low keeps order 0 but sits on a higher layer
       },
       1, 0},
      {"a non-interactable top button blocks without clicking",
       [](UIRig&, Canvas*, Canvas*, Button*, Button* over) { over->interactable = false; }, 0, 0},
      {"a disabled top image lets the press through",
       [](UIRig&, Canvas*, Canvas*, Button*, Button* over) { over->gameObject().GetComponent<Image>()->SetEnabled(false); }, 1, 0},
      {"an inactive top button lets the press through",
       [](UIRig&, Canvas*, Canvas*, Button*, Button* over) { over->gameObject().SetActive(false); }, 1, 0},
      {"a top image that is no raycast target lets the press through",
       [](UIRig&, Canvas*, Canvas*, Button*, Button* over) { over->gameObject().GetComponent<Image>()->raycastTarget = false; },
       1, 0},
      {"a panel drawn over both blocks them",
       [](UIRig& rig, Canvas*, Canvas* high, Button*, Button*) {
         rig.Element("panel", high, {0, 0}, {1080, 1920})->gameObject().AddComponent<Image>();
       },
       0, 0},
      {"a label over the button does not block it",
       [](UIRig& rig, Canvas*, Canvas*, Button*, Button* over) {
         rig.Element("caption", over, {0, 0}, {100, 40})->gameObject().AddComponent<Label>()->text = "Buy";
       },
       0, 1},
      {"an icon inside the button passes the press up to it",
       [](UIRig& rig, Canvas*, Canvas*, Button*, Button* over) {
         rig.Element("icon", over, {0, 0}, {60, 60})->gameObject().AddComponent<Image>();
       },
       0, 1},
      {"a disabled canvas takes no presses",
       [](UIRig&, Canvas*, Canvas* high, Button*, Button*) { high->SetEnabled(false); }, 0, 0},
  };
  for (const auto& c : cases) {
    UIRig rig;
    Canvas* low = rig.MakeCanvas("low", 0);
    Canvas* high = rig.MakeCanvas("high", 5);
    int underClicks = 0, overClicks = 0;
    // Both buttons sit on the high canvas, overlapping at the screen centre; `over` is the later sibling.
    Button* under = rig.MakeButton("under", high, {0, 0}, {300, 300}, &underClicks);
    Button* over = rig.MakeButton("over", high, {50, 0}, {300, 300}, &overClicks);
    c.arrange(rig, low, high, under, over);
    rig.Tap({280, 480});
    EXPECT_EQ(underClicks, c.expectUnder) << c.name;
    EXPECT_EQ(overClicks, c.expectOver) << c.name;
  }
}

TEST_F(UITest, AClickIsAPressAndAReleaseOnTheSameButton) {
  Canvas* canvas = MakeCanvas("canvas");
  int a = 0, b = 0;
  Button* ba = MakeButton("a", canvas, {-200, 0}, {200, 200}, &a);  // px centre (170, 480)
  MakeButton("b", canvas, {200, 0}, {200, 200}, &b);                // px centre (370, 480)

  Down({170, 480});
  EXPECT_TRUE(ba->isPressed());
  EXPECT_EQ(ba->gameObject().GetComponent<Image>()->drawColor(), ba->pressedColor);
  Move({370, 480});
  EXPECT_FALSE(ba->isPressed()) << "pressed look only while over the button";
  Up({370, 480});
  EXPECT_EQ(a + b, 0) << "press on one, release on another: no click";

  Down({170, 480});
  Move({300, 600});
  Move({175, 470});
  Up({175, 470});
  EXPECT_EQ(a, 1) << "sliding off and back before the release still clicks";
  EXPECT_EQ(ba->gameObject().GetComponent<Image>()->drawColor(), glm::vec4(1.0f));

  // An event fed after the input phase (no new Input::BeginFrame) is routed once, in the next input phase.
  Down({170, 480});
  Feed([] {});
  Input::OnPointerUp(1, {170, 480});  // fed after the input phase: routed in the next one
  Frames(3);
  EXPECT_EQ(a, 2);

  // A button that turns non-interactable while held does not click.
  Down({170, 480});
  ba->interactable = false;
  Up({170, 480});
  EXPECT_EQ(a, 2);
  EXPECT_EQ(ba->gameObject().GetComponent<Image>()->drawColor(), ba->disabledColor);
}

TEST_F(UITest, RemovedListenersAreNotCalledAndOneThatDestroysItsButtonIsSafe) {
  Canvas* canvas = MakeCanvas("canvas");
  Button* b = MakeButton("close", canvas, {0, 0}, {200, 200}, nullptr);
  std::vector<std::string> calls;
  EventToken first = b->onClick.Add([&] { calls.push_back("first"); });
  b->onClick.Add([&] { calls.push_back("second"); });
  b->onClick.Remove(first);
  Tap({270, 480});
  EXPECT_EQ(calls, (std::vector<std::string>{"second"}));

  b->onClick.Clear();
  b->onClick.Add([&, b] {
    calls.push_back("close");
    world.Destroy(&b->gameObject());
  });
  Ref<Button> handle(b);
  Tap({270, 480});
  EXPECT_FALSE(handle);
  Tap({270, 480});  // the button is gone: nothing happens, nothing dangles
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "close"}));
}

TEST_F(UITest, ASliderFollowsThePointerAcrossItsWidthAndDrivesItsFill) {
  Canvas* canvas = MakeCanvas("canvas");
  RectTransform* bar = Element("bar", canvas, {0, 0}, {800, 60});  // px x 70..470
  bar->gameObject().AddComponent<Image>();
  RectTransform* fill = Element("fill", bar);
  fill->Stretch();
  fill->gameObject().AddComponent<Image>()->raycastTarget = false;
  auto* slider = bar->gameObject().AddComponent<Slider>();
  slider->fillRect = fill;
  std::vector<float> seen;
  slider->onValueChanged.Add([&](float v) { seen.push_back(v); });
  slider->SetValueWithoutNotify(0.0f);

  Down({170, 480});
  EXPECT_NEAR(slider->value(), 0.25f, 1e-4f);
  EXPECT_NEAR(fill->ScreenRect().max.x, 170, 0.01f);
  Move({600, 480});  // past the end: clamped
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  Up({600, 480});
  EXPECT_EQ(seen.size(), 2u);

  slider->SetValue(-3.0f);
  EXPECT_FLOAT_EQ(slider->value(), 0.0f);
  slider->SetValue(0.0f);  // no change, no notice
  EXPECT_EQ(seen.size(), 3u);

  slider->interactable = false;
  Tap({370, 480});
  EXPECT_FLOAT_EQ(slider->value(), 0.0f);
}

// ---- the draw walk ----

TEST_F(UITest, TheDrawListHasCanvasesInSortingOrderAndElementsInHierarchyOrderInPixels) {
  Canvas* top = MakeCanvas("popup", 3);
  Canvas* hud = MakeCanvas("hud", 0);
  RectTransform* panel = Element("panel", hud, {0, 0}, {400, 200});
  auto* img = panel->gameObject().AddComponent<Image>();
  img->sprite = "panel";
  img->cornerRadius = 24;
  img->type = ImageType::Filled;
  img->fillMethod = FillMethod::Horizontal;
  img->fillAmount = 1.7f;  // out of range: drawn full
  auto* text = Element("money", panel, {0, 0}, {300, 80})->gameObject().AddComponent<Label>();
  text->text = "1.5K";
  text->fontSize = 60;
  text->alignment = TextAlignment::Right;
  Element("hidden", panel)->gameObject().AddComponent<Image>()->gameObject().SetActive(false);
  Element("catcher", panel)->gameObject().AddComponent<Graphic>();  // invisible: not drawn
  auto* ring = Element("ring", top, {0, 0}, {100, 100})->gameObject().AddComponent<Image>();
  ring->transform().SetLocalEulerAngles({0, 0, 90});

  UIDrawList list;
  UI::BuildDrawList(world, list);
  ASSERT_EQ(list.items.size(), 3u);
  const UIDrawItem& p = list.items[0];
  EXPECT_EQ(p.canvas, hud);
  EXPECT_EQ(p.sprite, "panel");
  ExpectRect(p.rect, {170, 430}, {370, 530}, "panel");
  EXPECT_FLOAT_EQ(p.cornerRadius, 12.0f);
  EXPECT_FLOAT_EQ(p.fillAmount, 1.0f);
  const UIDrawItem& t = list.items[1];
  EXPECT_EQ(t.kind, UIDrawKind::Text);
  EXPECT_EQ(t.text, "1.5K");
  EXPECT_FLOAT_EQ(t.fontSize, 30.0f);
  EXPECT_EQ(t.alignment, TextAlignment::Right);
  const UIDrawItem& r = list.items[2];
  EXPECT_EQ(r.canvas, top);
  EXPECT_NEAR(r.rotation, 90.0f, 1e-3f);
  EXPECT_NEAR(r.corners[0].x, 295.0f, 0.01f);  // bottom-left corner turned to the lower right
  EXPECT_NEAR(r.corners[0].y, 455.0f, 0.01f);

  // Raising the hud above the popup reorders the canvases, not the elements inside them.
  hud->sortingOrder = 9;
  UI::BuildDrawList(world, list);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].canvas, top);
  EXPECT_EQ(list.items[1].graphic, img);
}

TEST_F(UITest, WorldLabelsFaceTheCameraAndProjectThroughIt) {
  SceneObject* camObj = world.CreateObject("camera");
  camObj->transform().SetPosition({0, 10, -10});
  camObj->transform().LookAt({0, 0, 0});
  camObj->AddComponent<Camera>();
  auto* label = world.CreateObject("plus")->AddComponent<WorldLabel>();
  label->text = "+25";
  auto* behind = world.CreateObject("behind")->AddComponent<WorldLabel>();
  behind->transform().SetPosition({0, 12, -14});
  behind->text = "unseen";
  Frame();

  const glm::vec3 s = UI::WorldToScreen({0, 0, 0});
  EXPECT_NEAR(s.x, 270, 0.5f);
  EXPECT_NEAR(s.y, 480, 0.5f);
  EXPECT_NEAR(s.z, std::sqrt(200.0f), 1e-3f);
  // The label turned to the camera's rotation in LateUpdate.
  EXPECT_NEAR(glm::dot(label->transform().forward(), camObj->transform().forward()), 1.0f, 1e-4f);

  UIDrawList list;
  UI::BuildDrawList(world, list);
  ASSERT_EQ(list.worldLabels.size(), 1u);
  EXPECT_EQ(list.worldLabels[0].text, "+25");
  EXPECT_NEAR(list.worldLabels[0].screen.x, 270, 0.5f);
  EXPECT_GT(list.worldLabels[0].fontPixels, 0.0f);

  world.DestroyImmediate(camObj);
  EXPECT_LT(UI::WorldToScreen({0, 0, 0}).z, 0.0f) << "no main camera reads as behind";
}

// A label turns to the camera only when that can change its rotation: the camera turned, the label or one of its
// parents moved, or someone turned the label. Each time it holds exactly the rotation turning it gives (the local
// one SetRotation makes from the camera's); a camera that only moves, or a frame with nothing new, leaves the label's
// transform untouched (its version stays).
TEST_F(UITest, AWorldLabelTurnsOnlyWhenItsRotationWouldChange) {
  SceneObject* camObj = world.CreateObject("camera");
  camObj->transform().SetPosition({0, 10, -10});
  camObj->transform().LookAt({0, 0, 0});
  camObj->AddComponent<Camera>();
  SceneObject* stand = world.CreateObject("stand");
  stand->transform().SetLocalEulerAngles({0, 30, 0});
  auto* label = world.CreateObject("price", &stand->transform())->AddComponent<WorldLabel>();
  auto bits = [](const glm::quat& q) {
    uint32_t out[4];
    std::memcpy(out, &q, sizeof out);
    return std::vector<uint32_t>(out, out + 4);
  };
  auto expectFaced = [&](const char* what) {
    const glm::quat want =
        glm::normalize(glm::inverse(label->transform().parent()->rotation()) * camObj->transform().rotation());
    EXPECT_EQ(bits(label->transform().localRotation()), bits(want)) << what;
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool turns;  // the label's transform is written
  };
  const Step steps[] = {
      {"first frame", [] {}, true},
      {"nothing new", [] {}, false},
      {"the camera only moves", [&] { camObj->transform().SetPosition({3, 10, -10}); }, false},
      {"the camera turns", [&] { camObj->transform().SetLocalEulerAngles({40, 10, 0}); }, true},
      {"the parent turns", [&] { stand->transform().SetLocalEulerAngles({0, 75, 0}); }, true},
      // The turn would write the bits the label has: its parent's world rotation and the camera's did not move.
      {"the parent only moves", [&] { stand->transform().SetPosition({2, 0, 1}); }, false},
      {"someone turns the label", [&] { label->transform().SetLocalEulerAngles({0, 0, 45}); }, true},
      {"nothing new again", [] {}, false},
      {"the parent moves after someone turned the label",
       [&] {
         label->transform().SetLocalEulerAngles({0, 0, 10});
         stand->transform().SetPosition({4, 0, 1});
       },
       true},
      {"the parent moves while the camera turns",
       [&] {
         stand->transform().SetPosition({5, 0, 1});
         camObj->transform().SetLocalEulerAngles({35, 5, 0});
       },
       true},
      {"the label moves to a parent turned otherwise",
       [&] {
         SceneObject* shelf = world.CreateObject("shelf");
         shelf->transform().SetLocalEulerAngles({0, -50, 0});
         label->transform().SetParent(&shelf->transform(), false);
       },
       true},
      {"its new parent only moves", [&] { label->transform().parent()->SetPosition({1, 1, 1}); }, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.change();
    const uint64_t before = label->transform().version();
    Frame();
    expectFaced(s.name);
    if (s.turns) {
      EXPECT_NE(label->transform().version(), before);
    } else {
      EXPECT_EQ(label->transform().version(), before);
    }
  }
}

// The hit test keeps a flat list of each canvas's targets and their frames between events. Every change that can
// move the answer must be seen: each case first asks a grid of points (so the list and the frames are kept), makes
// one change, and asks again; the answers must be those of the frame walk (ForEachGraphic, as the renderer walks)
// at every point. Each change moves the walk's answer somewhere on the grid, so a list that kept a stale part fails.
struct RaycastRig : UIRig {
  Canvas* canvas = nullptr;
  Canvas* other = nullptr;  // a lower canvas under the same points
  RectTransform* frame = nullptr;
  RectTransform* row = nullptr;
  RectTransform* button = nullptr;
  RectTransform* icon = nullptr;
  SceneObject* plain = nullptr;  // no layout: its children take its parent's frame
  RectTransform* tip = nullptr;
  RectTransform* off = nullptr;  // switched off

  RaycastRig() {
    other = MakeCanvas("other", 0);
    Element("under", other, {0, -300}, {500, 200})->gameObject().AddComponent<Image>();
    canvas = MakeCanvas("canvas", 1);
    frame = Element("frame", canvas, {0, 0}, {700, 700});
    frame->gameObject().AddComponent<Image>();
    row = Element("row", frame, {0, 150}, {500, 120});
    button = Element("button", row, {40, 0}, {300, 100});
    button->gameObject().AddComponent<Image>();
    icon = Element("icon", button, {-100, 0}, {60, 60});
    icon->gameObject().AddComponent<Image>();
    plain = world.CreateObject("plain", &frame->transform());
    tip = world.CreateObject("tip", &plain->transform())->AddComponent<RectTransform>();
    tip->anchoredPosition = {-200, -200};
    tip->sizeDelta = {120, 120};
    tip->gameObject().AddComponent<Image>();
    off = Element("off", frame, {200, -200}, {140, 140});
    off->gameObject().AddComponent<Image>();
    off->gameObject().SetActive(false);
  }

  // The walk's answer, written as the walk is: the last target in draw order under the point, top canvas first.
  static const Graphic* Walked(const World& w, glm::vec2 p) {
    const std::vector<Canvas*> canvases = UI::CanvasesInOrder(w);
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
      const Graphic* top = nullptr;
      UI::ForEachGraphic(**it, [&](const Graphic& g, const UIFrame& f) {
        if (g.raycastTarget && f.Contains(p)) top = &g;
      });
      if (top) return top;
    }
    return nullptr;
  }
  std::vector<glm::vec2> Grid() const {
    std::vector<glm::vec2> points;
    const glm::vec2 screen(Camera::ScreenSize());
    for (float y = 2.5f; y < screen.y; y += 12.0f)
      for (float x = 2.5f; x < screen.x; x += 12.0f) points.push_back({x, y});
    return points;
  }
  std::vector<const Graphic*> Hits() const {
    std::vector<const Graphic*> out;
    for (glm::vec2 p : Grid()) out.push_back(UI::Raycast(world, p).graphic);
    return out;
  }
  std::vector<const Graphic*> Walks() const {
    std::vector<const Graphic*> out;
    for (glm::vec2 p : Grid()) out.push_back(Walked(world, p));
    return out;
  }
};

TEST(UIRaycastList, EveryChangeThatMovesTheWalksAnswerMovesTheHitTest) {
  struct Case {
    const char* name;
    std::function<void(RaycastRig&)> change;
    bool frame = false;  // step a frame after the change (destroys take effect at its end)
  };
  using R = RaycastRig;
  const Case cases[] = {
      {"a target switched off", [](R& r) { r.icon->gameObject().SetActive(false); }},
      {"a switched-off target switched on", [](R& r) { r.off->gameObject().SetActive(true); }},
      {"an ancestor switched off", [](R& r) { r.row->gameObject().SetActive(false); }},
      {"a target's image disabled", [](R& r) { r.button->gameObject().GetComponent<Image>()->SetEnabled(false); }},
      {"a target no longer a raycast target",
       [](R& r) { r.button->gameObject().GetComponent<Image>()->raycastTarget = false; }},
      {"an ancestor's anchored position", [](R& r) { r.row->anchoredPosition.x += 37.0f; }},
      {"an ancestor's pivot", [](R& r) { r.row->pivot = {0.0f, 0.0f}; }},
      {"an ancestor's size under stretched anchors",
       [](R& r) {
         r.button->SetAnchors({0, 0}, {1, 1});
         r.button->sizeDelta = {0, 0};
       }},
      {"a target's size", [](R& r) { r.button->sizeDelta = {420, 140}; }},
      {"a target's anchors", [](R& r) { r.button->SetAnchors({0, 0}, {0, 0}); }},
      {"an ancestor's scale", [](R& r) { r.row->transform().SetLocalScale({1.6f, 0.5f, 1.0f}); }},
      {"an ancestor's local position", [](R& r) { r.row->transform().SetLocalPosition({-60.0f, 25.0f, 0.0f}); }},
      {"an ancestor's turn", [](R& r) { r.row->transform().SetLocalEulerAngles({0.0f, 0.0f, 90.0f}); }},
      {"a layout under an object without one", [](R& r) { r.tip->anchoredPosition = {150, -250}; }},
      {"a target given another parent", [](R& r) { r.tip->transform().SetParent(&r.button->transform(), false); }},
      {"a target made under a kept object",
       [](R& r) { r.Element("new", r.row, {-200, 0}, {80, 80})->gameObject().AddComponent<Image>(); }},
      {"an object with a target moved in from another canvas",
       [](R& r) {
         SceneObject* under = &r.other->transform().children()[0]->gameObject();
         under->transform().SetParent(&r.frame->transform(), false);
       }},
      {"a target being destroyed", [](R& r) { r.world.Destroy(&r.button->gameObject()); }},
      {"a target destroyed", [](R& r) { r.world.Destroy(&r.button->gameObject()); }, true},
      {"a target's image destroyed", [](R& r) { r.world.Destroy(r.button->gameObject().GetComponent<Image>()); }, true},
      {"an image added to an object without one", [](R& r) { r.row->gameObject().AddComponent<Image>(); }},
      {"a canvas added inside the canvas", [](R& r) { r.row->gameObject().AddComponent<Canvas>()->sortingOrder = -1; }},
      {"the screen size", [](R&) { Camera::SetScreenSize(800, 600); }},
      {"the safe area", [](R&) { Canvas::SetSafeAreaInsets(0, 0, 0, 300); }},
      {"the reference resolution", [](R& r) { r.canvas->referenceResolution = {540, 960}; }},
      {"the width-or-height match on a landscape screen",
       [](R& r) {
         Camera::SetScreenSize(960, 540);
         r.Hits();  // kept for the new screen first
         r.canvas->matchWidthOrHeight = 0.0f;
       }},
      {"the safe area switched off for the canvas",
       [](R& r) {
         Canvas::SetSafeAreaInsets(0, 0, 200, 0);
         r.Hits();
         r.canvas->applySafeArea = false;
       }},
      {"the canvases' order", [](R& r) { r.other->sortingOrder = 5; }},
      {"the canvas disabled", [](R& r) { r.canvas->SetEnabled(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastRig rig;
    const std::vector<const Graphic*> before = rig.Walks();
    ASSERT_EQ(rig.Hits(), before);
    ASSERT_EQ(rig.Hits(), before);  // asked again from what was kept
    c.change(rig);
    if (c.frame) rig.Frame();
    const std::vector<const Graphic*> after = rig.Walks();
    EXPECT_NE(after, before) << "the change must move the walk's answer somewhere";
    EXPECT_EQ(rig.Hits(), after);
  }
}

// A hint's text near the screen's edge is moved in whole: the least move on each axis, none when it fits, centred
// when it is wider than the area.
TEST(ShiftInside, MovesTheBlockInsideTheAreaByTheLeastAmount) {
  const Rect area{{10, 20}, {530, 940}};
  struct Case {
    const char* what;
    Rect block;
    glm::vec2 shift;
  };
  const Case cases[] = {
      {"inside", {{100, 100}, {200, 150}}, {0, 0}},
      {"touching the edges", {{10, 20}, {530, 940}}, {0, 0}},
      {"over the left edge", {{-40, 100}, {60, 150}}, {50, 0}},
      {"over the right edge", {{480, 100}, {600, 150}}, {-70, 0}},
      {"over the top and the left", {{0, 900}, {100, 990}}, {10, -50}},
      {"under the bottom", {{100, -30}, {200, 0}}, {0, 50}},
      {"wider than the area", {{-100, 100}, {700, 150}}, {-30, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const glm::vec2 got = ShiftInside(c.block, area);
    EXPECT_FLOAT_EQ(got.x, c.shift.x);
    EXPECT_FLOAT_EQ(got.y, c.shift.y);
  }
}

}  // namespace

