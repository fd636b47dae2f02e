// Input feed (pointer and key frames, held-back releases, the primary pointer), movement axes from keys and the
// stick, and the on-screen joystick: axes from a drag, the dead zone, the base that follows, keys feeding the same
// axes, and presses that start on the UI leaving it alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/input/input_system.h"
#include "engine/input/joystick.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "fixtures/world_fixture.h"

using namespace engine;

namespace {

struct InputFeedTest : ::testing::Test {
  InputFeedTest() { Input::Reset(); }
  ~InputFeedTest() override { Input::Reset(); }
};

// What the primary pointer reads in one frame: down, held, up.
std::string PointerFrame() {
  return std::string(Input::GetPointerDown() ? "D" : "-") + (Input::GetPointer() ? "H" : "-") +
         (Input::GetPointerUp() ? "U" : "-");
}

TEST_F(InputFeedTest, PointerFramesReadDownHeldUpAndAQuickTapIsSplitOverTwoFrames) {
  std::vector<std::string> frames;
  Input::BeginFrame();
  Input::OnPointerDown(kMousePointer, {10, 10});
  frames.push_back(PointerFrame());
  Input::BeginFrame();
  Input::OnPointerMove(kMousePointer, {20, 15});
  frames.push_back(PointerFrame());
  EXPECT_EQ(Input::pointerPosition(), glm::vec2(20, 15));
  Input::BeginFrame();
  Input::OnPointerUp(kMousePointer, {25, 15});
  frames.push_back(PointerFrame());
  Input::BeginFrame();
  frames.push_back(PointerFrame());
  // Press and release between two frames: the release waits for the next frame.
  Input::BeginFrame();
  Input::OnPointerDown(7, {5, 5});
  Input::OnPointerUp(7, {5, 5});
  frames.push_back(PointerFrame());
  Input::BeginFrame();
  frames.push_back(PointerFrame());
  EXPECT_EQ(frames, (std::vector<std::string>{"DH-", "-H-", "--U", "---", "DH-", "--U"}));
  ASSERT_EQ(Input::frameEvents().size(), 1u);
  EXPECT_EQ(Input::frameEvents()[0].type, PointerEventType::Up);
}

TEST_F(InputFeedTest, TheFirstFingerStaysPrimaryWhileASecondComesAndGoes) {
  Input::BeginFrame();
  Input::OnPointerDown(1, {100, 100});
  Input::BeginFrame();
  Input::OnPointerDown(2, {300, 300});
  EXPECT_FALSE(Input::GetPointerDown());
  EXPECT_EQ(Input::pointerPosition(), glm::vec2(100, 100));
  EXPECT_EQ(Input::pointers().size(), 2u);
  Input::BeginFrame();
  Input::OnPointerUp(1, {110, 100});
  EXPECT_TRUE(Input::GetPointerUp());
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetPointer()) << "the second finger does not become primary mid-gesture";
  Input::OnPointerUp(2, {300, 300});
  Input::BeginFrame();
  Input::OnPointerDown(2, {50, 50});
  EXPECT_TRUE(Input::GetPointerDown());
  // Stray events are ignored: an up without a down, a move of a pointer that is not down.
  Input::OnPointerUp(9, {0, 0});
  Input::OnPointerMove(9, {0, 0});
  EXPECT_EQ(Input::pointers().size(), 1u);
}

TEST_F(InputFeedTest, KeysReadDownHeldUpIgnoreRepeatsAndAReleaseAll) {
  Input::BeginFrame();
  Input::OnKey(Key::Escape, true);
  EXPECT_TRUE(Input::GetKeyDown(Key::Escape));
  Input::BeginFrame();
  Input::OnKey(Key::Escape, true);  // auto-repeat
  EXPECT_FALSE(Input::GetKeyDown(Key::Escape));
  EXPECT_TRUE(Input::GetKey(Key::Escape));
  Input::BeginFrame();
  Input::OnKey(Key::Escape, false);
  EXPECT_TRUE(Input::GetKeyUp(Key::Escape));
  EXPECT_FALSE(Input::GetKey(Key::Escape));
  // Tapped between two frames: held for one frame, then up.
  Input::BeginFrame();
  Input::OnKey(Key::Space, true);
  Input::OnKey(Key::Space, false);
  EXPECT_TRUE(Input::GetKeyDown(Key::Space));
  EXPECT_TRUE(Input::GetKey(Key::Space));
  Input::BeginFrame();
  EXPECT_TRUE(Input::GetKeyUp(Key::Space));
  // Focus lost: everything held goes up.
  Input::BeginFrame();
  Input::OnKey(Key::W, true);
  Input::OnPointerDown(3, {1, 1});
  Input::BeginFrame();
  Input::ReleaseAll();
  EXPECT_FALSE(Input::GetKey(Key::W));
  EXPECT_TRUE(Input::GetKeyUp(Key::W));
  EXPECT_TRUE(Input::GetPointerUp());
}

struct AxesCase {
  const char* name;
  std::vector<Key> keys;
  glm::vec2 stick;
  glm::vec2 expect;
};

TEST_F(InputFeedTest, MoveAxesCombineArrowsWasdAndTheStick) {
  const float d = std::sqrt(0.5f);
  const float half = (0.5f - Input::kStickDeadZone) / (1.0f - Input::kStickDeadZone);
  const AxesCase cases[] = {
      {"nothing", {}, {0, 0}, {0, 0}},
      {"right arrow", {Key::Right}, {0, 0}, {1, 0}},
      {"A is left", {Key::A}, {0, 0}, {-1, 0}},
      {"W and Up together are still one up", {Key::W, Key::Up}, {0, 0}, {0, 1}},
      {"diagonal stays in the unit circle", {Key::Up, Key::D}, {0, 0}, {d, d}},
      {"opposite keys cancel", {Key::Left, Key::Right}, {0, 0}, {0, 0}},
      {"stick inside the dead zone", {}, {0.1f, -0.05f}, {0, 0}},
      {"stick half way, rescaled past the dead zone", {}, {0, -0.5f}, {0, -half}},
      {"stick at full tilt", {}, {1, 0}, {1, 0}},
      {"stick corner clamped to the circle", {}, {1, 1}, {d, d}},
      {"the longer source wins: key over a light stick", {Key::S}, {0.5f, 0}, {0, -1}},
  };
  for (const auto& c : cases) {
    Input::Reset();
    Input::BeginFrame();
    for (Key k : c.keys) Input::OnKey(k, true);
    Input::SetGamepadStick(c.stick);
    const glm::vec2 v = Input::GetMoveAxes();
    EXPECT_NEAR(v.x, c.expect.x, 1e-5f) << c.name;
    EXPECT_NEAR(v.y, c.expect.y, 1e-5f) << c.name;
  }
}

// ---- the joystick ----

// A 540x960 screen (0.5 px per reference px) with a canvas, a full-screen joystick area and the input phase.
struct StickRig : testing_support::WorldRig {
  InputSystem input;
  Canvas* canvas = nullptr;
  Joystick* stick = nullptr;
  explicit StickRig(JoystickType type = JoystickType::Dynamic) {
    Input::Reset();
    Camera::SetScreenSize(540, 960);
    Canvas::SetSafeAreaInsets(0, 0, 0, 0);
    world.AddSubsystem(&input);
    canvas = world.CreateObject("hud")->AddComponent<Canvas>();
    BuildScope b(world);
    SceneObject* o = world.CreateObject("joystick", &canvas->transform());
    o->AddComponent<RectTransform>()->Stretch();
    stick = o->AddComponent<Joystick>();
    stick->type = type;
    stick->radius = 150;  // 75 px on this screen
  }
  ~StickRig() override {
    world.RemoveSubsystem(&input);
    Input::Reset();
  }
  template <class F>
  void Feed(F&& f) {
    Input::BeginFrame();
    f();
    Frame();
  }
  void Down(glm::vec2 p, PointerId id = 1) { Feed([&] { Input::OnPointerDown(id, p); }); }
  void Move(glm::vec2 p, PointerId id = 1) { Feed([&] { Input::OnPointerMove(id, p); }); }
  void Up(glm::vec2 p, PointerId id = 1) { Feed([&] { Input::OnPointerUp(id, p); }); }
  Button* ButtonAt(glm::vec2 pos, glm::vec2 size, int* clicks) {
    SceneObject* o = world.CreateObject("button", &canvas->transform());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    o->AddComponent<Image>();
    auto* b = o->AddComponent<Button>();
    b->onClick.Add([clicks] { ++*clicks; });
    return b;
  }
};

struct JoystickTest : ::testing::Test, StickRig {};

struct DragCase {
  const char* name;
  JoystickType type;
  glm::vec2 drag;    // pixels from the press point
  glm::vec2 expect;  // horizontal, vertical
  glm::vec2 baseShift;  // how far the base moved (pixels)
};

TEST(JoystickDrag, AxesFollowTheThumbOffsetInRadii) {
  const DragCase cases[] = {
      {"half right", JoystickType::Dynamic, {37.5f, 0}, {0.5f, 0}, {0, 0}},
      {"down and left", JoystickType::Dynamic, {-30, -40}, {-0.4f, -40.0f / 75}, {0, 0}},
      {"inside the dead zone", JoystickType::Dynamic, {5, -3}, {0, 0}, {0, 0}},
      {"just past the dead zone", JoystickType::Dynamic, {9, 0}, {0.12f, 0}, {0, 0}},
      {"past the rim: full tilt, the base follows", JoystickType::Dynamic, {0, 150}, {0, 1}, {0, 75}},
      {"past the rim, floating: full tilt, the base stays", JoystickType::Floating, {-150, 0}, {-1, 0}, {0, 0}},
      {"diagonal past the rim stays on the circle", JoystickType::Floating, {100, 100},
       {std::sqrt(0.5f), std::sqrt(0.5f)}, {0, 0}},
  };
  for (const auto& c : cases) {
    StickRig rig(c.type);
    const glm::vec2 press{200, 300};
    rig.Down(press);
    EXPECT_EQ(rig.stick->Direction(), glm::vec2(0.0f)) << c.name;
    EXPECT_EQ(rig.stick->baseCenter(), press) << c.name << ": the base appears under the thumb";
    rig.Move(press + c.drag);
    EXPECT_NEAR(rig.stick->Horizontal(), c.expect.x, 1e-4f) << c.name;
    EXPECT_NEAR(rig.stick->Vertical(), c.expect.y, 1e-4f) << c.name;
    const glm::vec2 shift = rig.stick->baseCenter() - press;
    EXPECT_NEAR(shift.x, c.baseShift.x, 1e-3f) << c.name;
    EXPECT_NEAR(shift.y, c.baseShift.y, 1e-3f) << c.name;
    rig.Up(press + c.drag);
    EXPECT_EQ(rig.stick->Direction(), glm::vec2(0.0f)) << c.name << ": released";
  }
}

TEST_F(JoystickTest, TheBaseShowsUnderTheThumbWhilePressedAndTheKnobFollows) {
  RectTransform* base = stick->background.Get();
  RectTransform* knob = stick->handle.Get();
  ASSERT_TRUE(base && knob);
  EXPECT_FALSE(base->gameObject().activeInHierarchy());
  Down({200, 300});
  EXPECT_TRUE(base->gameObject().activeInHierarchy());
  const glm::vec2 c = base->ScreenRect().center();
  EXPECT_NEAR(c.x, 200, 0.01f);
  EXPECT_NEAR(c.y, 300, 0.01f);
  Move({200 + 37.5f, 300});
  EXPECT_NEAR(knob->ScreenRect().center().x, 237.5f, 0.01f);
  Move({200 + 300, 300});  // far past the rim: the knob stays on the rim
  EXPECT_NEAR(knob->ScreenRect().center().x - base->ScreenRect().center().x, 75.0f, 0.01f);
  Up({500, 300});
  EXPECT_FALSE(base->gameObject().activeInHierarchy());
  // Both visuals are drawn as images but take no presses.
  EXPECT_FALSE(UI::Raycast(world, {200, 300}));
}

TEST_F(JoystickTest, KeysAndTheStickFeedTheSameAxesAndTheLongerVectorWins) {
  Feed([] { Input::OnKey(Key::D, true); });
  EXPECT_FLOAT_EQ(stick->Horizontal(), 1.0f);
  EXPECT_FLOAT_EQ(stick->Vertical(), 0.0f);
  Feed([] { Input::OnKey(Key::D, false); });
  Feed([] { Input::SetGamepadStick({0, -1}); });
  EXPECT_FLOAT_EQ(stick->Vertical(), -1.0f);
  Feed([] { Input::SetGamepadStick({0, 0}); });
  // A light touch and a key: the key's full length wins; a full touch beats a weaker stick.
  Down({200, 300});
  Move({200 + 37.5f, 300});
  Feed([] { Input::OnKey(Key::Up, true); });
  EXPECT_EQ(stick->Direction(), glm::vec2(0, 1));
  Feed([] { Input::OnKey(Key::Up, false); });
  Move({200 + 75, 300});
  Feed([] { Input::SetGamepadStick({0, 0.5f}); });
  EXPECT_EQ(stick->Direction(), glm::vec2(1, 0));
}

TEST_F(JoystickTest, APressThatStartsOnTheUIDoesNotMoveTheJoystick) {
  int clicks = 0;
  ButtonAt({0, 600}, {300, 200}, &clicks);  // px centre (270, 780)
  Down({270, 780});
  EXPECT_FALSE(stick->isPressed());
  EXPECT_TRUE(input.IsPointerOverUI(1));
  Move({270, 400});  // dragging off the button onto open floor still does not steer
  EXPECT_EQ(stick->Direction(), glm::vec2(0.0f));
  // A second finger on open floor steers while the first still holds the button.
  Down({100, 200}, 2);
  Move({100, 200 + 75}, 2);
  EXPECT_EQ(stick->Direction(), glm::vec2(0, 1));
  EXPECT_FALSE(input.IsPointerOverUI(2));
  Up({270, 400});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(stick->Direction(), glm::vec2(0, 1)) << "the other finger's release leaves the joystick alone";
  // A joystick drag that slides over the button never clicks it.
  Up({100, 275}, 2);
  Down({270, 500});
  Move({270, 780});
  Up({270, 780});
  EXPECT_EQ(clicks, 0);
}

TEST_F(JoystickTest, PressesOutsideTheAreaOrOnAnInactiveJoystickAreIgnored) {
  // Shrink the area to the lower half of the screen.
  auto* area = stick->gameObject().GetComponent<RectTransform>();
  area->anchorMax = {1, 0.5f};
  Down({270, 800});
  EXPECT_FALSE(stick->isPressed());
  Up({270, 800});
  Down({270, 200});
  EXPECT_TRUE(stick->isPressed());
  Move({270, 275});
  // Switched off mid-drag (a dialog takes over): the axes drop to zero and later moves are ignored.
  stick->gameObject().SetActive(false);
  EXPECT_EQ(stick->Direction(), glm::vec2(0.0f));
  stick->gameObject().SetActive(true);
  Move({270, 290});
  EXPECT_EQ(stick->Direction(), glm::vec2(0.0f));
  Up({270, 290});
  Down({270, 200});
  EXPECT_TRUE(stick->isPressed()) << "free again after the release";
}

TEST(JoystickFixed, SteersFromItsLaidOutCentreWhereverThePressStarts) {
  StickRig rig(JoystickType::Fixed);
  RectTransform* base = rig.stick->background.Get();
  EXPECT_TRUE(base->gameObject().activeInHierarchy()) << "a fixed joystick is always shown";
  const glm::vec2 centre = base->ScreenRect().center();
  rig.Down(centre + glm::vec2(100, 100));
  rig.Move(centre + glm::vec2(-37.5f, 0));
  EXPECT_NEAR(rig.stick->Horizontal(), -0.5f, 1e-4f);
  EXPECT_EQ(base->ScreenRect().center(), centre);
}

}  // namespace
