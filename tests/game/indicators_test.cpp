// The off-screen arrow: its placement for every side of the screen, corners, points behind the camera and the
// rectangles it must keep off; and the component pointing at a target through a real camera.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/ui/canvas.h"
#include "fixtures/world_fixture.h"
#include "game/indicators/offscreen_indicator.h"

namespace {

using engine::Rect;
using Tovaro::Indicators::IndicatorPlacement;
using Tovaro::Indicators::PlaceIndicator;

// Checks the arrow in two stages: first the placement function alone, fed with screen points and
// rectangles, then the component that feeds it from a real camera each frame. Screen y grows
// upward and angles run counter-clockwise from the right, so 90 is up and -90 is down. The margin
// is the distance the arrow keeps both from the area's edge and from the rectangles it must not
// cover.
constexpr float kMargin = 50.0f;
const Rect kArea{{0.0f, 0.0f}, {1000.0f, 1000.0f}};

// Position and angle carry meaning only when visible is true; the rows for targets on screen leave
// them empty.
struct PlaceCase {
  const char* name;
  glm::vec3 screen;  // z > 0: in front of the camera
  bool visible;
  glm::vec2 position;
  float angle;
};

TEST(OffScreenIndicator, PlacesTheArrowOnTheEdgeTowardTheTarget) {
  // The arrow sits where the line from the centre to the target meets the area shrunk by the
  // margin. For (1500, 600) the offset from (500, 500) is (1000, 100); scaled by 0.45 to reach x =
  // 950 it gives (950, 545), at atan(0.1) = 5.71 degrees. A point behind the camera is first
  // mirrored through the centre, so (700, 500) becomes (300, 500) and points left.
  const PlaceCase cases[] = {
      {"on screen", {400, 600, +5}, false, {}, 0},
      {"on the very edge counts as on screen", {1000, 500, +5}, false, {}, 0},
      {"right", {3000, 500, +5}, true, {950, 500}, 0},
      {"left", {-200, 500, +5}, true, {50, 500}, 180},
      {"top", {500, 1400, +5}, true, {500, 950}, 90},
      {"bottom", {500, -900, +5}, true, {500, 50}, -90},
      {"top-right corner", {2500, 2500, +5}, true, {950, 950}, 45},
      {"bottom-left corner", {-1500, -1500, +5}, true, {50, 50}, -135},
      {"beyond the right, a little up", {1500, 600, +5}, true, {950, 545}, 5.71f},
      {"behind the camera, mirrored back", {700, 500, -5}, true, {50, 500}, 180},
      {"behind the camera, off screen right", {1500, 500, -5}, true, {50, 500}, 180},
      {"straight behind points down", {500, 500, -5}, true, {500, 50}, -90},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IndicatorPlacement p = PlaceIndicator(c.screen, kArea, kMargin);
    ASSERT_EQ(p.visible, c.visible);
    if (!c.visible) continue;
    EXPECT_NEAR(p.position.x, c.position.x, 0.5f);
    EXPECT_NEAR(p.position.y, c.position.y, 0.5f);
    EXPECT_NEAR(p.angleDegrees, c.angle, 0.05f);
  }
}

TEST(OffScreenIndicator, StaysInsideAnOffsetSafeArea) {
  const Rect safe{{0.0f, 120.0f}, {1080.0f, 1800.0f}};  // a notch on top, a gesture bar below
  // At y = 60 the target is on the physical screen but below the safe area's lower edge of 120, so
  // the arrow stands at 120 + 50 = 170. The upper case gives 1800 - 50 = 1750.
  const IndicatorPlacement below = PlaceIndicator({540, 60, +5}, safe, kMargin);
  ASSERT_TRUE(below.visible) << "under the gesture bar is off the safe area";
  EXPECT_NEAR(below.position.y, 170.0f, 0.5f);
  const IndicatorPlacement above = PlaceIndicator({540, 1900, +5}, safe, kMargin);
  ASSERT_TRUE(above.visible);
  EXPECT_NEAR(above.position.y, 1750.0f, 0.5f);
}

TEST(OffScreenIndicator, NeverCoversTheJoystickOrTheHud) {
  const Rect joystick{{350, 0}, {650, 250}};
  const Rect hud{{0, 900}, {1000, 1000}};
  const Rect keepOut[] = {joystick, hud};
  const glm::vec3 targets[] = {{500, -800, +5}, {450, -50, +5}, {500, 3000, +5}, {1200, 980, +5}, {-300, 960, +5}};
  for (const glm::vec3& t : targets) {
    SCOPED_TRACE(testing::Message() << t.x << "," << t.y);
    const IndicatorPlacement p = PlaceIndicator(t, kArea, kMargin, keepOut);
    ASSERT_TRUE(p.visible);
    for (const Rect& r : keepOut) {
      // Each rectangle is grown by the margin, and the comparisons are strict, so an arrow exactly
      // on the grown border, such as y = 850 under the HUD, counts as clear.
      const bool inside = p.position.x > r.min.x - kMargin && p.position.x < r.max.x + kMargin &&
                          p.position.y > r.min.y - kMargin && p.position.y < r.max.y + kMargin;
      EXPECT_FALSE(inside) << "at " << p.position.x << "," << p.position.y;
    }
    EXPECT_TRUE(kArea.Contains(p.position));
  }
  // A target hidden under the HUD bar is out of sight: the arrow shows below the bar, pointing up at it.
  const IndicatorPlacement hidden = PlaceIndicator({500, 950, +5}, kArea, kMargin, keepOut);
  ASSERT_TRUE(hidden.visible);
  EXPECT_NEAR(hidden.position.y, 900.0f - kMargin, 0.5f);
  EXPECT_NEAR(hidden.angleDegrees, 90.0f, 0.5f);
  // Slid along its edge, not thrown across the screen.
  const IndicatorPlacement slid = PlaceIndicator({500, -800, +5}, kArea, kMargin, keepOut);
  EXPECT_NEAR(slid.position.y, 50.0f, 0.5f);
  // The joystick grown by the margin spans x from 300 to 700, so an arrow due at x = 500 moves 200
  // to either side; the absolute value accepts both.
  EXPECT_NEAR(std::abs(slid.position.x - 500.0f), 200.0f, 0.5f);
}

TEST(OffScreenIndicator, HidesWhenEveryEdgePlaceNearItIsCovered) {
  // Larger than the whole area, so no place along the edges is free and hiding is the only result
  // that covers nothing.
  const Rect everything[] = {{{-10, -10}, {1010, 1010}}};
  EXPECT_FALSE(PlaceIndicator({3000, 500, +5}, kArea, kMargin, everything).visible);
}

class OffScreenArrowTest : public testing_support::WorldTest {
 protected:
  OffScreenArrowTest() {
    // Screen size and insets are static engine state, so they are set here to keep the pixel
    // checks independent of earlier tests.
    engine::Camera::SetScreenSize(1080, 1920);
    engine::Canvas::SetSafeAreaInsets(0, 0, 0, 0);
    engine::SceneObject* cam = world.CreateObject("Camera");
    cam->AddComponent<engine::Camera>();
    cam->transform().SetPosition({0, 10, -10});
    cam->transform().LookAt({0, 0, 0});
    engine::SceneObject* canvasObject = world.CreateObject("Canvas");
    canvasObject->AddComponent<engine::Canvas>();
    canvasObject->AddComponent<engine::RectTransform>()->Stretch();
    arrow = Tovaro::Indicators::BuildOffScreenArrow(world, canvasObject->transform(), "arrow");
    // The visual is switched on and off while the arrow component stays separate from it, so the
    // tests read visibility from the visual.
    visual = arrow->visual.Get();
    target = world.CreateObject("Target");
  }

  Tovaro::Indicators::OffScreenArrow* arrow = nullptr;
  engine::SceneObject* visual = nullptr;
  engine::SceneObject* target = nullptr;
};

TEST_F(OffScreenArrowTest, PointsOnlyWhileItsTargetIsMarkedAndOffScreen) {
  target->transform().SetPosition({200, 0, 0});  // far to the right
  Frame();
  EXPECT_FALSE(visual->activeSelf()) << "no target component: nothing to point at";
  auto* mark = target->AddComponent<Tovaro::Indicators::OffScreenTarget>();
  Frame();
  EXPECT_TRUE(visual->activeSelf());
  EXPECT_NEAR(arrow->placement().angleDegrees, 0.0f, 20.0f) << "points right";
  target->transform().SetPosition({0, 0, 0});
  Frame();
  EXPECT_FALSE(visual->activeSelf()) << "on screen";
  // The camera at (0, 10, -10) looks down at the origin, which puts this point about 14 units
  // behind it along the view direction.
  target->transform().SetPosition({0, 0, -40});  // behind the camera
  Frame();
  EXPECT_TRUE(visual->activeSelf());
  EXPECT_NEAR(arrow->placement().angleDegrees, -90.0f, 1.0f) << "behind points down";
  // On the screen it points from the safe area's edge, turned the way it points.
  const glm::vec2 at = arrow->gameObject().GetComponent<engine::RectTransform>()->ScreenRect().center();
  EXPECT_NEAR(at.x, 540.0f, 2.0f);
  EXPECT_LT(at.y, 200.0f);
  // The placement's -90 degrees reads back as 270 from the transform's Euler angles.
  EXPECT_NEAR(arrow->transform().localEulerAngles().z, 270.0f, 1.0f);
  // The target is still behind the camera, so only the disabled mark can hide the arrow.
  mark->SetEnabled(false);
  Frame();
  EXPECT_FALSE(visual->activeSelf());
}

}  // namespace
