// Slot layouts of the organizers and the measuring of object templates.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "fixtures/world_fixture.h"
#include "game/mechanics/organizers.h"

using Tovaro::Utility::BoxOrganizer;
using Tovaro::Utility::CharacterOrganizer;
using Tovaro::Utility::TokenOrganizer;

namespace {

const engine::Bounds kUnitCube = engine::Bounds::FromCenterSize(glm::vec3(5.0f), glm::vec3(1.0f));

void ExpectNear(const glm::vec3& got, const glm::vec3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

BoxOrganizer Grid(int row, int col, int page, glm::vec3 offset = glm::vec3(0.0f)) {
  BoxOrganizer o;
  o._row = row;
  o._col = col;
  o._page = page;
  o._offset = offset;
  return o;
}

}  // namespace

TEST(OrganizerGrid, IndexTableOfATwoByThreeGrid) {
  const BoxOrganizer o = Grid(2, 3, 1);
  const glm::vec3 p(10.0f, 2.0f, -4.0f);
  struct Case {
    int index;
    glm::vec3 step;
  } cases[] = {
      {0, {0, 0, 0}},  {1, {1, 0, 0}},  {2, {2, 0, 0}},  {3, {0, 0, 1}}, {4, {1, 0, 1}},
      {5, {2, 0, 1}},  {6, {0, 1, 0}},  {11, {2, 1, 1}},
      {12, {0, 1, 0}},  // past the top layer: layer 1 again
      {17, {2, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ExpectNear(o.Get3DGridPositionAtIndex(kUnitCube, p, c.index), p + c.step, "editor grid");
    ExpectNear(o.Get3DGridPositionAtIndex(kUnitCube, p, c.index, 2, 3, 1), p + c.step, "explicit grid");
  }
  EXPECT_EQ(o.FullRawAmount(), 6);
}

TEST(OrganizerGrid, RendererSizeAndOffsetSpaceEachAxis) {
  const BoxOrganizer o = Grid(2, 3, 1, {0.1f, 0.2f, 0.3f});
  const engine::Bounds box({0, 0, 0}, {0.5f, 0.4f, 2.0f});
  // Index 11: column 2, row 1, layer 1.
  ExpectNear(o.Get3DGridPositionAtIndex(box, glm::vec3(0.0f), 11),
             {2 * 0.5f + 2 * 0.1f, 1 * 0.4f + 1 * 0.2f, 1 * 2.0f + 1 * 0.3f}, "sized");
  // An empty renderer box has no size: only the offsets space the items.
  ExpectNear(o.Get3DGridPositionAtIndex(engine::Bounds(), glm::vec3(0.0f), 11), {0.2f, 0.2f, 0.3f}, "offset only");
}

TEST(OrganizerGrid, LineAndStackForms) {
  const BoxOrganizer o = Grid(7, 7, 7);  // the editor grid must not leak into the substituted forms
  const glm::vec3 p(0.0f);
  // A column of at most max + 1 levels.
  const float levels[] = {0, 1, 2, 3, 3, 3};
  for (int i = 0; i < 6; ++i) ExpectNear(o.GetStackedPositionAtIndex(kUnitCube, p, i, 3), {0, levels[i], 0}, "stack");
  // A line of max along X, then one level up.
  ExpectNear(o.GetHorizontalPositionAtIndex(kUnitCube, p, 3, 4), {3, 0, 0}, "horizontal 3");
  ExpectNear(o.GetHorizontalPositionAtIndex(kUnitCube, p, 5, 4), {1, 1, 0}, "horizontal 5");
  // A line of max along Z, then one level up.
  ExpectNear(o.GetVerticalTPositionAtIndex(kUnitCube, p, 2, 3), {0, 0, 2}, "vertical 2");
  ExpectNear(o.GetVerticalTPositionAtIndex(kUnitCube, p, 4, 3), {0, 1, 1}, "vertical 4");
  // Grid: two layers at most.
  ExpectNear(o.GetGridPositionAtIndex(kUnitCube, p, 9, 2, 2), {1, 1, 0}, "grid 9");
}

TEST(OrganizerGrid, ZeroDivisorsGiveLinesInsteadOfFaults) {
  const BoxOrganizer o = Grid(0, 0, 1);
  // col 0: every item in column i (a line along X); row 0: everything in layer 0.
  ExpectNear(o.Get3DGridPositionAtIndex(kUnitCube, glm::vec3(0.0f), 4), {4, 0, 0}, "col 0");
  ExpectNear(o.Get3DGridPositionAtIndex(kUnitCube, glm::vec3(0.0f), 5, 0, 2, 3), {1, 0, 2}, "row 0");
}

TEST(OrganizerGrid, OriginFreeForms) {
  const BoxOrganizer o = Grid(2, 3, 1);
  ExpectNear(o.Get3DGridPositionAtIndex(kUnitCube, 4), {1, 0, 1}, "editor grid from origin");
  ExpectNear(o.Get3DGridPositionAtIndex(kUnitCube, 4, 1, 1, 9), {0, 4, 0}, "stack from origin");
}

class OrganizerTransformTest : public testing_support::WorldTest {};

TEST_F(OrganizerTransformTest, DownwardAndTwoSidedForms) {
  const BoxOrganizer o = Grid(2, 3, 1);
  engine::SceneObject* anchor = world.CreateObject("anchor");
  anchor->transform().SetPosition({1.0f, 5.0f, 1.0f});
  // One full layer down: index row * col sits one layer below the anchor.
  ExpectNear(o.Get3DGridPositionAtIndexUp(kUnitCube, anchor->transform(), 6), {1, 4, 1}, "up, next layer");
  ExpectNear(o.Get3DGridPositionAtIndexUp(kUnitCube, anchor->transform(), 4), {2, 5, 2}, "up, first layer");
  ExpectNear(o.Get3DGridPositionAtIndexUp(kUnitCube, anchor->transform(), 3, 1, 1, 9), {1, 2, 1}, "up, stack");
  // The two-sided form mirrors only the columns.
  ExpectNear(o.Get3DGridPositionAtIndex(kUnitCube, anchor->transform(), 5, true), {-1, 5, 2}, "other side");
  ExpectNear(o.Get3DGridPositionAtIndex(kUnitCube, anchor->transform(), 5, false), {3, 5, 2}, "this side");
  ExpectNear(o.Get3DGridPositionAtIndex(kUnitCube, anchor->transform(), 7, 2, 3, 1, true), {0, 6, 1}, "explicit");
}

TEST_F(OrganizerTransformTest, RingPlacesAQuarterTurnApartAndStepsDown) {
  BoxOrganizer o = Grid(1, 1, 2, {0.0f, 0.05f, 0.0f});
  engine::SceneObject* first = world.CreateObject("first");
  first->transform().SetPosition({0.0f, 1.0f, 0.0f});  // z 0: the ring starts at angle 0
  const glm::vec3 c(3.0f, 1.0f, 3.0f);
  const float r = 2.0f;
  const glm::vec3 want[] = {{3, 1, 5}, {1, 1, 3}, {3, 1, 1}, {5, 1, 3}};
  for (int i = 0; i < 4; ++i)
    ExpectNear(o.Get3DGridPositionAtIndex(c, i, first->transform(), r, 90.0f, 4, 2), want[i], "first ring");
  // Index 4 is on the same circle as index 0, one ring (0.22 + the y gap) lower.
  ExpectNear(o.Get3DGridPositionAtIndex(c, 4, first->transform(), r, 90.0f, 4, 2), {3, 1 - 0.27f, 5}, "second ring");
  // Past the top ring the level stays at `page`; the editor-page form uses _page.
  ExpectNear(o.GetGridPositionAtIndex(c, 13, first->transform(), r, 90.0f, 4), {1, 1 - 2 * 0.27f, 3}, "clamped");
  // N = 0 keeps everything on the first ring.
  ExpectNear(o.Get3DGridPositionAtIndex(c, 9, first->transform(), r, 0.0f, 0, 2), {3, 1, 5}, "no ring size");
  // The start angle is the first item's z read as radians.
  first->transform().SetPosition({0.0f, 1.0f, 0.5f});
  const glm::vec3 p = o.Get3DGridPositionAtIndex(c, 0, first->transform(), r, 90.0f, 4, 2);
  ExpectNear(p, {3 + std::sin(-0.5f) * r, 1, 3 + std::cos(0.5f) * r}, "start angle");
}

TEST_F(OrganizerTransformTest, CharacterAndTokenOrganizersRefuseTheTwoSidedForms) {
  engine::SceneObject* anchor = world.CreateObject("anchor");
  CharacterOrganizer characters;
  TokenOrganizer tokens;
  EXPECT_THROW(characters.Get3DGridPositionAtIndex(kUnitCube, anchor->transform(), 1, true),
               Tovaro::Utility::NotImplementedError);
  EXPECT_THROW(tokens.Get3DGridPositionAtIndex(kUnitCube, anchor->transform(), 1, 1, 1, 1, false),
               Tovaro::Utility::NotImplementedError);
  // Their ordinary grid works as for boxes.
  tokens._col = 2;
  ExpectNear(tokens.Get3DGridPositionAtIndex(kUnitCube, glm::vec3(0.0f), 3), {1, 1, 0}, "token grid");
  ExpectNear(characters.GetVerticalTPositionAtIndex(kUnitCube, glm::vec3(0.0f), 2, 5), {0, 0, 2}, "queue line");
}

namespace {
struct WakeProbe : engine::Component {
  static inline int awakes = 0;
  void Awake() override { ++awakes; }
};
}  // namespace

TEST_F(OrganizerTransformTest, TemplateMeasureIsTakenOnceWithoutWakingTheCopy) {
  int builds = 0;
  engine::Templates::Register("crate", [&builds](engine::World& w) {
    ++builds;
    engine::SceneObject* root = w.CreateObject("crate");
    root->transform().SetLocalScale(glm::vec3(2.0f));
    root->AddComponent<WakeProbe>();
    engine::SceneObject* body = w.CreateObject("body", &root->transform());
    body->AddComponent<engine::MeshRenderer>(engine::MeshId::Box);
    body->transform().SetLocalScale({0.5f, 1.0f, 0.25f});
    return root;
  });
  WakeProbe::awakes = 0;
  const auto m = Tovaro::Utility::MeasureTemplate("crate");
  ASSERT_TRUE(m.found);
  ExpectNear(m.bounds.size(), {1.0f, 2.0f, 0.5f}, "world box of the copy");
  ExpectNear(m.scale, glm::vec3(2.0f), "root scale");
  EXPECT_EQ(WakeProbe::awakes, 0);
  Frame();
  EXPECT_EQ(world.Find("crate"), nullptr) << "the measuring copy is gone after the frame";
  Tovaro::Utility::MeasureTemplate("crate");
  EXPECT_EQ(builds, 1);
  // Another world in the process measures for itself, once; this one keeps its own measure.
  {
    engine::World other;
    EXPECT_TRUE(Tovaro::Utility::MeasureTemplate(other, "crate").found);
    Tovaro::Utility::MeasureTemplate(other, "crate");
    EXPECT_EQ(builds, 2);
  }
  Tovaro::Utility::MeasureTemplate(world, "crate");
  EXPECT_EQ(builds, 2);

  const auto missing = Tovaro::Utility::MeasureTemplate("no such template");
  EXPECT_FALSE(missing.found);
  EXPECT_TRUE(missing.bounds.empty());
}
