// Navigation: the navmesh (build, paths round obstacles, partial paths, incremental rebuilds) and agents over
// DetourCrowd (arriving round an obstacle, partial destinations, stop and resume, speed, warps, obstacles that
// appear while agents walk).
#include <DetourNavMeshQuery.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/nav/crowd_step.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_crowd.h"
#include "engine/nav/nav_mesh.h"
#include "engine/scene/world.h"
#include "fixtures/world_fixture.h"

using engine::NavAgent;
using engine::NavFloor;
using engine::NavFootprint;
using engine::NavMesh;
using engine::NavObstacle;
using engine::NavPathStatus;
using engine::SceneObject;

namespace {

float Flat(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// A 20 x 10 floor (x -10..10, z -5..5) at height 0.
void Floor(NavMesh& mesh) { mesh.AddFloor({{-10, -5}, {10, 5}, 0.0f}); }

// A wall along x = 0 from z = -3 to the top edge: the way from west to east goes round its south end.
NavFootprint Wall() { return NavFootprint::Box({0, 1}, {0.4f, 8}); }

// Four walls boxing in the square x 4..7, z 1..4 (nothing inside is reachable from outside).
void Pen(NavMesh& mesh) {
  mesh.AddObstacle(NavFootprint::Box({5.5f, 1}, {3.4f, 0.4f}));
  mesh.AddObstacle(NavFootprint::Box({5.5f, 4}, {3.4f, 0.4f}));
  mesh.AddObstacle(NavFootprint::Box({4, 2.5f}, {0.4f, 3.4f}));
  mesh.AddObstacle(NavFootprint::Box({7, 2.5f}, {0.4f, 3.4f}));
}

// ---- the mesh ----

TEST(NavMeshTest, NoFloorBuildsNothingAndSaysWhy) {
  engine::LogCapture log;
  NavMesh mesh;
  EXPECT_FALSE(mesh.Build());
  EXPECT_FALSE(mesh.built());
  EXPECT_TRUE(log.Contains("no walkable floor", engine::LogLevel::Error));
  EXPECT_EQ(mesh.FindPath({0, 0, 0}, {1, 0, 0}).status, NavPathStatus::Invalid);
  // All cut away: one obstacle over the whole floor.
  mesh.AddFloor({{0, 0}, {2, 2}, 0});
  mesh.AddObstacle(NavFootprint::Box({1, 1}, {3, 3}));
  EXPECT_FALSE(mesh.Build());
  EXPECT_TRUE(log.Contains("nothing is walkable", engine::LogLevel::Error));
}

struct PathCase {
  const char* name;
  glm::vec3 from, to;
  NavPathStatus status;
  float minLength, maxLength;  // along the corners
  glm::vec3 end;               // where the path ends
  float endTolerance;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class NavPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(NavPathTest, PathEndsWhereItCanAndSaysWhetherItGotThere) {
  const PathCase& pc = GetParam();
  NavMesh mesh;
  Floor(mesh);
  mesh.AddObstacle(Wall());
  Pen(mesh);
  ASSERT_TRUE(mesh.Build());
  const engine::NavPath p = mesh.FindPath(pc.from, pc.to);
  EXPECT_EQ(p.status, pc.status);
  EXPECT_GE(p.length, pc.minLength);
  EXPECT_LE(p.length, pc.maxLength);
  EXPECT_LE(Flat(p.end, pc.end), pc.endTolerance) << p.end.x << ", " << p.end.z;
  EXPECT_NEAR(p.end.y, 0.0f, 0.01f) << "the surface lies on the floor";
  // Where the way ends alone: the same answer, bit for bit, without the corners.
  const engine::NavPath e = mesh.FindPathEnd(pc.from, pc.to);
  EXPECT_EQ(e.status, p.status);
  EXPECT_EQ(std::memcmp(&e.end, &p.end, sizeof e.end), 0) << e.end.x << ", " << e.end.z;
  EXPECT_EQ(e.endRef, p.endRef);
  EXPECT_TRUE(e.corners.empty());
  // Every corner keeps clear of the wall by the agent radius (0.3) less a cell (0.15).
  for (const glm::vec3& c : p.corners)
    if (c.z > -3.0f) {
      EXPECT_GT(std::abs(c.x), 0.2f + 0.15f - 1e-3f) << c.x << ", " << c.z;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavPathTest,
    ::testing::Values(
        // Open floor south of the wall: a straight line.
        PathCase{"Straight", {-6, 0, -4}, {6, 0, -4}, NavPathStatus::Complete, 11.99f, 12.01f, {6, 0, -4}, 1e-3f},
        // West to east: round the wall's south end (z = -3 less the clearance), longer than the 12 straight.
        PathCase{"RoundTheWall", {-6, 0, 0}, {6, 0, 0}, NavPathStatus::Complete, 12.8f, 14.5f, {6, 0, 0}, 1e-3f},
        // Inside the pen: nobody gets in; the path ends at the reachable point nearest the goal, and says so.
        PathCase{"IntoThePen", {-6, 0, 0}, {5.5f, 0, 2.2f}, NavPathStatus::Partial, 5.0f, 20.0f, {5.5f, 0, 0.5f}, 0.6f},
        // Off the floor: to the nearest mesh point, partial.
        PathCase{"OffTheFloor", {-6, 0, -4}, {-6, 0, -9}, NavPathStatus::Partial, 0.5f, 1.0f, {-6, 0, -4.7f}, 0.1f},
        // Next to the wall, within the clearance band: still counts as reaching it.
        PathCase{"BesideTheWall", {-6, 0, 0}, {-0.4f, 0, 0}, NavPathStatus::Complete, 5.0f, 5.7f, {-0.5f, 0, 0}, 0.15f},
        // From a point inside the wall's footprint: starts from the nearest mesh point.
        PathCase{"FromInsideTheWall", {-0.05f, 0, 2}, {-3, 0, 2}, NavPathStatus::Complete, 2.4f, 2.8f, {-3, 0, 2}, 1e-3f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavMeshTest, AnAddedObstacleRebuildsOnlyTheTilesUnderItAndPathsGoRoundIt) {
  NavMesh mesh;
  Floor(mesh);
  ASSERT_TRUE(mesh.Build());
  const int allTiles = mesh.lastTilesBuilt();
  EXPECT_GT(allTiles, 8);
  EXPECT_FALSE(mesh.dirty());
  EXPECT_NEAR(mesh.FindPath({-6, 0, 0}, {6, 0, 0}).length, 12.0f, 0.01f);

  const uint64_t v = mesh.version();
  const int wall = mesh.AddObstacle(NavFootprint::Box({0, 0}, {0.4f, 6}));
  EXPECT_TRUE(mesh.dirty());
  ASSERT_TRUE(mesh.Update());
  EXPECT_GT(mesh.version(), v);
  EXPECT_LT(mesh.lastTilesBuilt(), allTiles / 2);
  EXPECT_GT(mesh.FindPath({-6, 0, 0}, {6, 0, 0}).length, 12.5f) << "goes round the new wall";

  EXPECT_TRUE(mesh.RemoveObstacle(wall));
  EXPECT_FALSE(mesh.RemoveObstacle(wall));
  ASSERT_TRUE(mesh.Update());
  EXPECT_NEAR(mesh.FindPath({-6, 0, 0}, {6, 0, 0}).length, 12.0f, 0.01f);
  // A rotated box and a circle cut the floor where they stand.
  mesh.AddObstacle(NavFootprint::Box({-5, 0}, {2, 0.5f}, 90));
  mesh.AddObstacle(NavFootprint::Circle({5, 0}, 1));
  ASSERT_TRUE(mesh.Update());
  EXPECT_FALSE(mesh.OnMesh({-5, 0, 0.9f})) << "turned a quarter, the box runs along z";
  EXPECT_TRUE(mesh.OnMesh({-5.8f, 0, 0}));
  EXPECT_FALSE(mesh.OnMesh({5.9f, 0, 0}));
  EXPECT_TRUE(mesh.OnMesh({6.5f, 0, 0}));
}

// The off-frame rebuild: the mesh keeps answering from the old tiles until the swap, the swapped tiles are the
// same as those an in-place update makes, and changes made while a rebuild runs are kept for the next one.
TEST(NavMeshTest, ARebuildOnTheWorkerShowsOnlyAtTheSwapAndLosesNoChangeMadeMeanwhile) {
  NavMesh mesh, same;
  Floor(mesh);
  Floor(same);
  ASSERT_TRUE(mesh.Build());
  ASSERT_TRUE(same.Build());
  const uint64_t build = mesh.buildCount();
  const NavFootprint first = NavFootprint::Box({0, 0}, {0.4f, 6});
  const NavFootprint second = NavFootprint::Circle({5, 0}, 1);

  mesh.AddObstacle(first);
  ASSERT_TRUE(mesh.StartUpdate());
  EXPECT_TRUE(mesh.updating());
  EXPECT_TRUE(mesh.dirty());
  EXPECT_FALSE(mesh.StartUpdate()) << "one rebuild at a time";
  const uint64_t v = mesh.version();
  // Added while the first runs: its tiles wait for the next rebuild.
  mesh.AddObstacle(second);
  EXPECT_NEAR(mesh.FindPath({-6, 0, 0}, {6, 0, 0}).length, 12.0f, 0.01f) << "the old tiles until the swap";
  EXPECT_TRUE(mesh.OnMesh({5, 0, 0}));

  while (mesh.updating()) mesh.FinishUpdate();
  EXPECT_GT(mesh.version(), v);
  EXPECT_EQ(mesh.buildCount(), build) << "a tile swap keeps the Detour mesh";
  EXPECT_GT(mesh.FindPath({-6, 0, 0}, {6, 0, 0}).length, 12.5f) << "goes round the first";
  EXPECT_TRUE(mesh.OnMesh({5, 0, 0})) << "the second is not in yet";
  EXPECT_TRUE(mesh.dirty());

  ASSERT_TRUE(mesh.StartUpdate());
  ASSERT_TRUE(mesh.FinishUpdate());
  while (mesh.updating()) mesh.FinishUpdate();
  EXPECT_FALSE(mesh.dirty());
  EXPECT_FALSE(mesh.OnMesh({5, 0, 0}));
  EXPECT_FALSE(mesh.FinishUpdate()) << "nothing left to swap";
  EXPECT_FALSE(mesh.StartUpdate()) << "nothing dirty";

  // The same obstacles updated in place give the same mesh.
  same.AddObstacle(first);
  same.AddObstacle(second);
  ASSERT_TRUE(same.Update());
  EXPECT_EQ(mesh.polygonCount(), same.polygonCount());
  for (const glm::vec3& to : {glm::vec3{6, 0, 0}, glm::vec3{6, 0, 4}, glm::vec3{5, 0, 1.5f}})
    EXPECT_EQ(mesh.FindPath({-6, 0, 0}, to).length, same.FindPath({-6, 0, 0}, to).length);
}

// The nearest mesh point is looked for in a narrow box first; whatever the point (on the mesh, on a tile's or a
// polygon's edge, inside an obstacle, off the floor, above or below it), the answer must be the one the wide
// search alone gives, down to the polygon.
TEST(NavMeshTest, TheNearestPointIsTheOneTheWideSearchAloneFinds) {
  NavMesh mesh;
  Floor(mesh);
  mesh.AddFloor({{10, -5}, {14, 5}, 0.2f});    // a step up within the climb
  mesh.AddFloor({{-14, -5}, {-10, 5}, 1.0f});  // a platform beyond it
  Pen(mesh);
  mesh.AddObstacle(Wall());
  mesh.AddObstacle(NavFootprint::Circle({-5, -2}, 1.2f));
  mesh.AddObstacle(NavFootprint::Box({-6, 2.5f}, {2, 1}, 30));
  ASSERT_TRUE(mesh.Build());
  const float vertical = mesh.settings().agentHeight + mesh.settings().maxClimb;
  // The search as it was before the narrow one: 2 units round the point, then the whole mesh.
  auto wide = [&](const glm::vec3& p, float reach, glm::vec3* out, engine::NavPolyRef* ref) {
    auto search = [&](float horizontal, float up) {
      const float ext[3] = {horizontal, up, horizontal};
      *ref = 0;
      mesh.query()->findNearestPoly(&p.x, ext, &mesh.filter(), ref, &out->x);
      return *ref != 0;
    };
    if (reach >= 0.0f) return search(std::max(reach, 1e-3f), vertical) && glm::length(glm::vec2(out->x - p.x, out->z - p.z)) <= reach;
    return search(2.0f, vertical) || search(60.0f, 60.0f);
  };
  int checked = 0, onMesh = 0;
  for (float reach : {-1.0f, 0.15f, 1.0f})
    for (float y : {0.0f, 0.2f, 0.24f, -0.3f, 0.72f, 1.0f, 1.5f, 4.0f})
      for (float x = -15.0f; x <= 15.0f; x += 0.5f)
        for (float z = -6.0f; z <= 6.0f; z += 0.45f) {
          // Also the exact edges of tiles and of the floors.
          for (const glm::vec3& p : {glm::vec3{x, y, z}, glm::vec3{-10.0f + 4.8f * std::round(x / 4.8f), y, z},
                                     glm::vec3{x, y, -5.0f}, glm::vec3{10.0f, y, z},
                                     glm::vec3{-10.0f + 0.02f * x, y, z}}) {
            glm::vec3 got{0.0f}, want{0.0f};
            engine::NavPolyRef gotRef = 0, wantRef = 0;
            const bool found = mesh.FindNearest(p, &got, &gotRef, reach);
            ASSERT_EQ(found, wide(p, reach, &want, &wantRef)) << p.x << ", " << p.y << ", " << p.z << " reach " << reach;
            if (!found) continue;
            ASSERT_EQ(gotRef, wantRef) << p.x << ", " << p.y << ", " << p.z << " reach " << reach;
            ASSERT_EQ(got, want) << p.x << ", " << p.y << ", " << p.z << " reach " << reach;
            ++checked;
            onMesh += got.x == p.x && got.z == p.z ? 1 : 0;
          }
        }
  EXPECT_GT(onMesh, checked / 4) << "most points tried lie on the mesh";
  EXPECT_LT(onMesh, checked) << "and some off it";
}

// A rebuild goes in a few tiles a call: until its last changed tile is in, the mesh is part new, part old (each
// call's tiles answering queries at once), every call that swaps bumps the version, and tiles that came out the
// same as those in place are never swapped, so the polygons there keep their references.
TEST(NavMeshTest, ARebuildIsSwappedInTilesPerSwapAtATimeAndSkipsTilesThatDidNotChange) {
  for (int perSwap : {1, 2, 256}) {
    engine::NavMeshSettings settings;
    settings.tilesPerSwap = perSwap;
    NavMesh mesh(settings), same(settings);
    Floor(mesh);
    Floor(same);
    ASSERT_TRUE(mesh.Build());
    ASSERT_TRUE(same.Build());
    // A wall across the whole floor: every tile row it crosses changes.
    mesh.AddObstacle(NavFootprint::Box({0, 0}, {0.4f, 10}));
    same.AddObstacle(NavFootprint::Box({0, 0}, {0.4f, 10}));
    ASSERT_TRUE(same.Update());
    // A far-off point whose polygon the rebuild leaves as it was.
    engine::NavPolyRef farBefore = 0;
    ASSERT_TRUE(mesh.FindNearest({-9, 0, -4}, nullptr, &farBefore));
    ASSERT_TRUE(mesh.StartUpdate());
    EXPECT_EQ(mesh.FindPath({-6, 0, 0}, {6, 0, 0}).status, NavPathStatus::Complete) << "the old tiles first";
    int calls = 0, changed = 0;
    uint64_t v = mesh.version();
    while (mesh.updating()) {
      const bool swapped = mesh.FinishUpdate();
      ++calls;
      EXPECT_LE(mesh.lastTilesBuilt(), perSwap);
      EXPECT_EQ(swapped, mesh.lastTilesBuilt() > 0);
      EXPECT_EQ(mesh.version() != v, swapped);
      v = mesh.version();
      changed += mesh.lastTilesBuilt();
      ASSERT_LT(calls, 100);
    }
    EXPECT_GE(changed, 2) << "the wall crosses more than one tile";
    EXPECT_EQ(calls, (changed + perSwap - 1) / perSwap) << perSwap << " a call";
    if (perSwap == 1) {
      EXPECT_GE(calls, 2) << "part new, part old in between";
    }
    EXPECT_EQ(mesh.FindPath({-6, 0, 0}, {6, 0, 0}).status, NavPathStatus::Partial) << "walled off";
    engine::NavPolyRef farAfter = 0;
    ASSERT_TRUE(mesh.FindNearest({-9, 0, -4}, nullptr, &farAfter));
    EXPECT_EQ(farAfter, farBefore) << "an untouched tile keeps its polygons";
    EXPECT_EQ(mesh.polygonCount(), same.polygonCount()) << "the same mesh as an update in place";
    // Removing and adding back the same wall rebuilds the same tiles the same way: nothing to swap.
    const int again = mesh.AddObstacle(NavFootprint::Box({0, 0}, {0.4f, 10}));
    ASSERT_TRUE(mesh.StartUpdate());
    EXPECT_FALSE(mesh.FinishUpdate()) << "a second copy of the wall cuts nothing more";
    EXPECT_FALSE(mesh.updating());
    EXPECT_TRUE(mesh.RemoveObstacle(again));
  }
}

// What may happen to a mesh while its worker is busy: each must leave a sound mesh (or none), and no tile leaks
// (the sanitizer build checks that).
struct BusyCase {
  const char* name;
  std::function<void(NavMesh&)> meanwhile;
  bool walledOff;  // afterwards, whether the wall the rebuild adds is in the mesh
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class NavMeshBusyTest : public ::testing::TestWithParam<BusyCase> {};

TEST_P(NavMeshBusyTest, AMeshChangedWhileItsWorkerRunsStaysSound) {
  const BusyCase& c = GetParam();
  NavMesh mesh;
  Floor(mesh);
  ASSERT_TRUE(mesh.Build());
  mesh.AddObstacle(NavFootprint::Box({0, 0}, {0.4f, 10}));  // cuts the floor in two
  ASSERT_TRUE(mesh.StartUpdate());
  c.meanwhile(mesh);
  mesh.Update();
  EXPECT_FALSE(mesh.updating());
  ASSERT_TRUE(mesh.built());
  EXPECT_EQ(mesh.FindPath({-6, 0, 0}, {6, 0, 0}).status,
            c.walledOff ? NavPathStatus::Partial : NavPathStatus::Complete);
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, NavMeshBusyTest,
    ::testing::Values(BusyCase{"Nothing", [](NavMesh&) {}, true},
                      BusyCase{"WholeBuild", [](NavMesh& m) { ASSERT_TRUE(m.Build()); }, true},
                      BusyCase{"ObstaclesCleared", [](NavMesh& m) { m.ClearObstacles(); }, false},
                      BusyCase{"SettingsChanged",
                               [](NavMesh& m) {
                                 engine::NavMeshSettings s;
                                 s.tileCells = 48;
                                 m.SetSettings(s);
                               },
                               true},
                      BusyCase{"FloorsReplaced",
                               [](NavMesh& m) {
                                 m.ClearFloors();
                                 m.AddFloor({{-10, -5}, {10, 5}, 0.0f});
                               },
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavMeshTest, AMeshDestroyedWithARebuildUnderWayWaitsForItAndFreesItsTiles) {
  for (int i = 0; i < 3; ++i) {
    NavMesh mesh;
    Floor(mesh);
    ASSERT_TRUE(mesh.Build());
    mesh.AddObstacle(NavFootprint::Box({float(i), 0}, {3, 3}));
    ASSERT_TRUE(mesh.StartUpdate());
  }
}

// ---- agents ----

struct NavRig : testing_support::WorldRig {
  engine::NavCrowd crowd{world};
  NavRig() {
    Floor(crowd.mesh());
  }
  NavAgent* Agent(const std::string& name, glm::vec3 pos, float speed = 3.0f) {
    SceneObject* o = world.CreateObject(name);
    o->transform().SetPosition(pos);
    auto* a = o->AddComponent<NavAgent>();
    a->speed = speed;
    return a;
  }
  // The size is set after the obstacle is switched on (with the default size): the crowd follows the change.
  NavObstacle* Obstacle(glm::vec3 pos, glm::vec3 size) {
    SceneObject* o = world.CreateObject("obstacle");
    o->transform().SetPosition(pos);
    auto* ob = o->AddComponent<NavObstacle>();
    ob->size = size;
    return ob;
  }
  // Steps until the condition holds or the time runs out; true if it held.
  bool RunUntil(const std::function<bool()>& done, float seconds) {
    const double end = world.clock().time + seconds;
    while (world.clock().time < end) {
      Frame();
      if (done()) return true;
    }
    return false;
  }
  static bool Arrived(const NavAgent* a) {
    return a->remainingDistance() < 0.06f && glm::length(a->velocity()) < 1e-4f;
  }
};

struct NavAgentTest : ::testing::Test, NavRig {};

TEST_F(NavAgentTest, ArrivesRoundAnObstacleAndStandsExactlyOnTheDestination) {
  crowd.mesh().AddObstacle(Wall());
  ASSERT_TRUE(crowd.Refresh());
  NavAgent* a = Agent("customer", {-6, 0, 0});
  ASSERT_TRUE(a->SetDestination({6, 0, 0}));
  EXPECT_EQ(a->pathStatus(), NavPathStatus::Complete);
  EXPECT_TRUE(a->hasPath());
  EXPECT_FALSE(a->pathPending());
  EXPECT_GT(a->remainingDistance(), 12.8f);
  bool facedTheWay = false;
  bool hitTheWall = false;
  const bool arrived = RunUntil(
      [&] {
        const glm::vec3 p = a->transform().position();
        if (p.z > -3.0f && std::abs(p.x) < 0.2f + 0.3f - 0.05f) hitTheWall = true;
        const glm::vec3 v = a->velocity();
        if (glm::length(v) > 1.0f && glm::dot(a->transform().forward(), glm::normalize(v)) > 0.95f) facedTheWay = true;
        return Arrived(a);
      },
      10.0f);
  ASSERT_TRUE(arrived) << "at " << a->transform().position().x << ", " << a->transform().position().z;
  EXPECT_FALSE(hitTheWall);
  EXPECT_TRUE(facedTheWay) << "the transform turns toward where it walks";
  EXPECT_LT(Flat(a->transform().position(), {6, 0, 0}), 1e-3f);
  EXPECT_NEAR(a->transform().position().y, 0.0f, 0.01f);
  EXPECT_TRUE(a->hasPath());
  // It stays put.
  const glm::vec3 there = a->transform().position();
  RunFor(1.0f);
  EXPECT_EQ(a->transform().position(), there);
}

// The turn toward the velocity goes from the facing the transform has now, whoever set it: other code turning the
// agent in place between two frames (the velocity the same) is where the next turn starts. Each frame's facing is
// checked against one worked out afresh from the rotation before the frame and the velocity the frame walked with
// (at most angularSpeed a frame, about y).
TEST_F(NavAgentTest, TheTurnStartsFromTheFacingTheTransformHasWhoeverTurnedIt) {
  NavAgent* a = Agent("walker", {-8, 0, -3}, 4.0f);
  SceneObject* o = &a->gameObject();
  a->angularSpeed = 360.0f;
  ASSERT_TRUE(a->SetDestination({8, 0, 3}));
  const glm::vec3 up(0, 1, 0);
  auto yawOf = [](const glm::quat& q) {
    const glm::vec3 f = q * glm::vec3(0, 0, 1);
    return std::atan2(f.x, f.z);
  };
  int checked = 0;
  for (int frame = 0; frame < 900 && !Arrived(a); ++frame) {
    if (frame == 40 || frame == 41) o->transform().SetRotation(glm::angleAxis(glm::radians(100.0f), up));
    if (frame == 60) o->transform().SetRotation(o->transform().rotation());  // the same again
    if (frame == 80) o->transform().SetRotation(glm::angleAxis(glm::radians(-120.0f), up) * o->transform().rotation());
    const glm::quat before = o->transform().rotation();
    Frame();
    const glm::vec3 v = a->velocity();
    const float yaw = yawOf(o->transform().rotation());
    if (glm::length(glm::vec2(v.x, v.z)) <= 0.1f) {
      EXPECT_NEAR(std::remainder(yaw - yawOf(before), 2.0f * float(M_PI)), 0.0f, 1e-4f) << "frame " << frame;
      continue;
    }
    const float from = yawOf(before);
    const float maxStep = glm::radians(a->angularSpeed) * kDt;
    const float turn = std::clamp(std::remainder(std::atan2(v.x, v.z) - from, 2.0f * float(M_PI)), -maxStep, maxStep);
    EXPECT_NEAR(std::remainder(yaw - (from + turn), 2.0f * float(M_PI)), 0.0f, 1e-4f) << "frame " << frame;
    ++checked;
  }
  EXPECT_TRUE(Arrived(a));
  EXPECT_GT(checked, 100) << "most frames walk and turn";
}

TEST_F(NavAgentTest, UnreachableDestinationIsReportedPartialAndTheAgentStopsAtTheNearestPoint) {
  Pen(crowd.mesh());
  NavAgent* a = Agent("customer", {-6, 0, 0});
  ASSERT_TRUE(a->SetDestination({5.5f, 0, 2.2f}));  // inside the pen
  EXPECT_EQ(a->pathStatus(), NavPathStatus::Partial);
  const glm::vec3 end = a->destination();
  EXPECT_LT(Flat(end, {5.5f, 0, 0.5f}), 0.6f) << "the path ends outside the pen, nearest the goal";
  ASSERT_TRUE(RunUntil([&] { return Arrived(a); }, 10.0f))
      << "stuck at " << a->transform().position().x << ", " << a->transform().position().z;
  EXPECT_LT(Flat(a->transform().position(), end), 1e-3f);
  RunFor(1.0f);
  EXPECT_LT(glm::length(a->velocity()), 1e-4f) << "not walking on toward what it cannot reach";
  EXPECT_EQ(a->pathStatus(), NavPathStatus::Partial);

  // Off the floor altogether: also partial, to the floor's edge.
  ASSERT_TRUE(a->SetDestination({0, 0, -20}));
  EXPECT_EQ(a->pathStatus(), NavPathStatus::Partial);
  ASSERT_TRUE(RunUntil([&] { return Arrived(a); }, 10.0f));
  EXPECT_NEAR(a->transform().position().z, -4.7f, 0.1f);
}

TEST_F(NavAgentTest, StopHaltsAtOnceResumeWalksOnAndSpeedIsTheTopSpeed) {
  NavAgent* a = Agent("worker", {-8, 0, -4}, 2.0f);
  ASSERT_TRUE(a->SetDestination({8, 0, -4}));
  RunFor(2.0f);
  const float x1 = a->transform().position().x;
  RunFor(1.0f);
  EXPECT_NEAR(a->transform().position().x - x1, 2.0f, 0.1f) << "2 units a second once up to speed";

  a->Stop();
  EXPECT_TRUE(a->isStopped());
  EXPECT_EQ(glm::length(a->velocity()), 0.0f);
  const glm::vec3 held = a->transform().position();
  RunFor(0.5f);
  EXPECT_EQ(a->transform().position(), held);
  EXPECT_TRUE(a->hasPath()) << "the path is kept";

  // A new destination while stopped is planned but not walked until Resume.
  ASSERT_TRUE(a->SetDestination({8, 0, 4}));
  RunFor(0.5f);
  EXPECT_EQ(a->transform().position(), held);
  a->Resume();
  a->speed = 4.0f;  // changes take effect while walking
  ASSERT_TRUE(RunUntil([&] { return Arrived(a); }, 8.0f));
  EXPECT_LT(Flat(a->transform().position(), {8, 0, 4}), 1e-3f);
}

TEST_F(NavAgentTest, StoppingDistanceEndsTheWalkThatFarFromTheEnd) {
  NavAgent* a = Agent("customer", {-6, 0, 0});
  a->stoppingDistance = 1.0f;
  ASSERT_TRUE(a->SetDestination({4, 0, 0}));
  ASSERT_TRUE(RunUntil([&] { return glm::length(a->velocity()) < 1e-4f && a->transform().position().x > -5; }, 8.0f));
  EXPECT_NEAR(a->transform().position().x, 3.0f, 0.15f);
  EXPECT_NEAR(a->remainingDistance(), 1.0f, 0.15f);
  RunFor(1.0f);
  EXPECT_NEAR(a->transform().position().x, 3.0f, 0.15f);
}

TEST_F(NavAgentTest, SpawnsOntoTheMeshAndFollowsItsTransformWhenOtherCodeMovesIt) {
  // Made off the floor: it lands on the nearest mesh point and its transform with it.
  NavAgent* a = Agent("worker", {-20, 3, 0});
  ASSERT_TRUE(a->SetDestination({0, 0, 0}));
  EXPECT_TRUE(a->isOnNavMesh());
  EXPECT_NEAR(a->transform().position().x, -9.7f, 0.1f);
  EXPECT_NEAR(a->transform().position().y, 0.0f, 0.01f);

  // A spawner puts it somewhere else after making it: the agent goes from there.
  a->transform().SetPosition({5, 0, 3});
  ASSERT_TRUE(RunUntil([&] { return Arrived(a); }, 5.0f));
  EXPECT_LT(Flat(a->transform().position(), {0, 0, 0}), 1e-3f);

  ASSERT_TRUE(a->Warp({-3, 0, -3}));
  EXPECT_LT(Flat(a->transform().position(), {-3, 0, -3}), 1e-3f);
  EXPECT_TRUE(a->Warp({50, 0, 50}));  // far off: onto the nearest corner
  EXPECT_LT(Flat(a->transform().position(), {9.7f, 0, 4.7f}), 0.15f);
}

// An agent standing under a parent that other code moves is moved with it: the crowd takes it from the new spot,
// however long it stood unmoved before (its transform's version moves with the parent's change).
TEST_F(NavAgentTest, AnAgentWhoseParentMovesIsTakenFromWhereItWasCarried) {
  SceneObject* carrier = world.CreateObject("carrier");
  SceneObject* o = world.CreateObject("rider", &carrier->transform());
  o->transform().SetLocalPosition({-3, 0, 0});
  auto* a = o->AddComponent<NavAgent>();
  Frames(30);
  ASSERT_TRUE(a->isOnNavMesh());
  EXPECT_LT(Flat(o->transform().position(), {-3, 0, 0}), 1e-3f);
  carrier->transform().SetPosition({0, 0, 2});
  Frames(3);
  EXPECT_LT(Flat(o->transform().position(), {-3, 0, 2}), 1e-3f);
  ASSERT_TRUE(a->SetDestination({-3, 0, 4}));
  EXPECT_NEAR(a->remainingDistance(), 2.0f, 0.05f) << "measured from where it was carried";
  ASSERT_TRUE(RunUntil([&] { return Arrived(a); }, 5.0f));
  EXPECT_LT(Flat(o->transform().position(), {-3, 0, 4}), 1e-3f);
}

TEST_F(NavAgentTest, AnObstacleAppearingMidWalkIsWalkedRoundAndPushesOutWhoStandsThere) {
  NavAgent* walker = Agent("walker", {-8, 0, 0});
  NavAgent* stander = Agent("stander", {4, 0, 0});
  ASSERT_TRUE(walker->SetDestination({8, 0, 0}));
  RunFor(0.5f);
  // A stand appears after an unlock, across the walker's way and on top of the other agent.
  engine::LogCapture log;
  Obstacle({4, 0, 0}, {1.5f, 1, 7});
  Frame();  // starts the rebuild
  EXPECT_GT(crowd.framesToSwap(), 0);
  while (crowd.mesh().updating()) Frame();  // every tile of it swapped in
  const glm::vec3 s = stander->transform().position();
  EXPECT_TRUE(std::abs(s.x - 4) >= 0.75f + 0.3f - 0.16f || std::abs(s.z) >= 3.5f + 0.3f - 0.16f)
      << "moved out of the stand, to " << s.x << ", " << s.z;
  bool through = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        const glm::vec3 p = walker->transform().position();
        if (std::abs(p.x - 4) < 0.75f && std::abs(p.z) < 3.5f) through = true;
        return Arrived(walker);
      },
      12.0f))
      << "stuck at " << walker->transform().position().x << ", " << walker->transform().position().z;
  EXPECT_FALSE(through);
  EXPECT_LT(Flat(walker->transform().position(), {8, 0, 0}), 1e-3f);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(NavAgentTest, AgentsCrossingEachOtherAllArrive) {
  const glm::vec3 corners[4] = {{-6, 0, -3}, {6, 0, -3}, {6, 0, 3}, {-6, 0, 3}};
  std::vector<NavAgent*> agents;
  for (int i = 0; i < 4; ++i) {
    agents.push_back(Agent(fmt::format("a{}", i), corners[i]));
    ASSERT_TRUE(agents.back()->SetDestination(corners[(i + 2) % 4]));
  }
  ASSERT_TRUE(RunUntil(
      [&] {
        for (NavAgent* a : agents)
          if (!Arrived(a)) return false;
        return true;
      },
      15.0f));
  for (int i = 0; i < 4; ++i) EXPECT_LT(Flat(agents[i]->transform().position(), corners[(i + 2) % 4]), 1e-3f);
}

// Agents that stand (arrived, stopped, or never sent anywhere) sit the crowd's step out: walkers steer round them
// and never walk into them, and they stay exactly where they stand, however close a walker passes.
TEST_F(NavAgentTest, AgentsThatStandStayPutAndWalkersGoRoundThem) {
  NavAgent* idle = Agent("idle", {0, 0, 0});  // never given a destination
  NavAgent* stopped = Agent("stopped", {-3, 0, 0.2f});
  ASSERT_TRUE(stopped->SetDestination({-3, 0, 4}));
  stopped->Stop();
  NavAgent* arrived = Agent("arrived", {3, 0, 4});
  ASSERT_TRUE(arrived->SetDestination({3, 0, -0.2f}));
  ASSERT_TRUE(RunUntil([&] { return Arrived(arrived); }, 8.0f));
  const std::vector<NavAgent*> standing{idle, stopped, arrived};
  std::vector<glm::vec3> at;
  for (NavAgent* a : standing) at.push_back(a->transform().position());

  // Two walkers along the line of standers, both ways: each has to pass all three.
  NavAgent* east = Agent("east", {-8, 0, 0});
  NavAgent* west = Agent("west", {8, 0, 0});
  ASSERT_TRUE(east->SetDestination({8, 0, 0.1f}));
  ASSERT_TRUE(west->SetDestination({-8, 0, -0.1f}));
  float closest = 1e9f;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (NavAgent* w : {east, west})
          for (NavAgent* s : standing) closest = std::min(closest, Flat(w->transform().position(), s->transform().position()));
        return Arrived(east) && Arrived(west);
      },
      20.0f))
      << "east at " << east->transform().position().x << ", west at " << west->transform().position().x;
  EXPECT_GT(closest, 0.6f - 0.1f) << "a walker walked into one that stands (radii 0.3 each)";
  for (size_t i = 0; i < standing.size(); ++i)
    EXPECT_EQ(standing[i]->transform().position(), at[i]) << standing[i]->name() << " was moved";
  EXPECT_TRUE(stopped->isStopped());
  EXPECT_TRUE(stopped->hasPath());
  // Standing sat out nothing a stander needs: the stopped one walks on when resumed.
  stopped->Resume();
  ASSERT_TRUE(RunUntil([&] { return Arrived(stopped); }, 8.0f));
  EXPECT_LT(Flat(stopped->transform().position(), {-3, 0, 4}), 1e-3f);
}

// A walker whose only way lies through a doorway where others stand still (workers waiting at a full stand, a
// line): steering round them finds no way, so after a few fresh paths it walks straight on and shoves them aside.
// Before, it stood there for good, and so did everyone whose turn came after it.
TEST_F(NavAgentTest, AWalkerBoxedInByAgentsStandingInADoorwayGetsThrough) {
  // A wall across the floor at x = 0 with a doorway 1.6 wide at z -0.8..0.8.
  crowd.mesh().AddObstacle(NavFootprint::Box({0, -2.9f}, {0.4f, 4.2f}));
  crowd.mesh().AddObstacle(NavFootprint::Box({0, 2.9f}, {0.4f, 4.2f}));
  ASSERT_TRUE(crowd.Refresh());
  std::vector<NavAgent*> standing;
  for (float z : {-0.45f, 0.0f, 0.45f}) standing.push_back(Agent(fmt::format("worker{}", z), {0.0f, 0, z}));
  Frame();
  NavAgent* walker = Agent("customer", {-6, 0, 0});
  ASSERT_TRUE(walker->SetDestination({6, 0, 0}));
  ASSERT_EQ(walker->pathStatus(), NavPathStatus::Complete);
  ASSERT_TRUE(RunUntil([&] { return Arrived(walker); }, 30.0f))
      << "stuck at " << walker->transform().position().x << ", " << walker->transform().position().z;
  EXPECT_LT(Flat(walker->transform().position(), {6, 0, 0}), 0.1f);
  for (NavAgent* a : standing) EXPECT_TRUE(a->isOnNavMesh());
}

// Agents walk on over the old mesh while the worker rebuilds, the swap begins exactly rebuildSwapFrames frames
// after the frame that started the rebuild and goes on a tile a frame, and the whole run is the same every time
// (the swap frames never follow the thread's timing).
struct SwapRun {
  std::vector<glm::vec3> positions;  // every agent after every frame
  std::vector<int> startFrames;      // frames at which a rebuild was started
  std::vector<int> swapFrames;       // frames at which tiles were swapped in
};

SwapRun RunWithUnlocks(int swapFrames) {
  testing_support::WorldRig rig;
  engine::NavCrowdSettings cs;
  cs.rebuildSwapFrames = swapFrames;
  engine::NavCrowd crowd(rig.world, {}, 16, cs);
  Floor(crowd.mesh());
  EXPECT_TRUE(crowd.Refresh());
  std::vector<NavAgent*> agents;
  for (int i = 0; i < 6; ++i) {
    SceneObject* o = rig.world.CreateObject(fmt::format("a{}", i));
    o->transform().SetPosition({-8.0f + float(i % 2), 0, -4.0f + 1.5f * float(i)});
    agents.push_back(o->AddComponent<NavAgent>());
    EXPECT_TRUE(agents.back()->SetDestination({8, 0, 4.0f - 1.5f * float(i)}));
  }
  SwapRun r;
  bool wasUpdating = false;
  for (int f = 0; f < 240; ++f) {
    // Stands appear one after another, some while the last is still being rebuilt.
    if (f == 20 || f == 21 || f == 60 || f == 100) {
      SceneObject* o = rig.world.CreateObject("stand");
      o->transform().SetPosition({-3.0f + 0.05f * float(f), 0, f == 21 ? 3.0f : -1.0f});
      o->AddComponent<NavObstacle>()->size = {1.5f, 1, 2.5f};
    }
    const uint64_t v = crowd.mesh().version();
    rig.Frame();
    if (crowd.mesh().version() != v) r.swapFrames.push_back(f);
    if (crowd.framesToSwap() == swapFrames) r.startFrames.push_back(f);
    wasUpdating = crowd.mesh().updating();
    for (NavAgent* a : agents) r.positions.push_back(a->transform().position());
  }
  EXPECT_FALSE(wasUpdating);
  for (NavAgent* a : agents) EXPECT_TRUE(a->hasPath());
  return r;
}

TEST(NavCrowdRebuildTest, TheSwapComesAFixedNumberOfFramesAfterTheChangeAndRunsRepeatExactly) {
  for (int k : {1, 2, 5}) {
    const SwapRun a = RunWithUnlocks(k);
    // Seen at the frame it appears; the one that comes while the first rebuild runs starts on the frame the
    // first's last tile goes in. Each swaps from k frames after its start, a tile a frame, until it is all in.
    ASSERT_EQ(a.startFrames.size(), 4u) << "swap after " << k << " frames";
    EXPECT_EQ(a.startFrames[0], 20);
    EXPECT_EQ(a.startFrames[2], 60);
    EXPECT_EQ(a.startFrames[3], 100);
    for (size_t i = 0; i < a.startFrames.size(); ++i) {
      const int start = a.startFrames[i];
      const int end = i + 1 < a.startFrames.size() ? a.startFrames[i + 1] : 240;
      std::vector<int> own;
      for (int f : a.swapFrames)
        if (f > start && f <= end) own.push_back(f);
      ASSERT_FALSE(own.empty()) << "rebuild " << i << ", swap after " << k << " frames";
      EXPECT_EQ(own.front(), start + k) << "rebuild " << i << ", swap after " << k << " frames";
      for (size_t t = 1; t < own.size(); ++t) EXPECT_EQ(own[t], own[t - 1] + 1) << "a tile a frame";
      if (i == 0) {
        EXPECT_EQ(a.startFrames[1], own.back()) << "the next starts as the last tile goes in";
      }
    }
    const SwapRun b = RunWithUnlocks(k);
    EXPECT_EQ(a.swapFrames, b.swapFrames);
    EXPECT_EQ(a.startFrames, b.startFrames);
    ASSERT_EQ(a.positions.size(), b.positions.size());
    size_t differ = 0;
    for (size_t i = 0; i < a.positions.size(); ++i) differ += a.positions[i] != b.positions[i] ? 1 : 0;
    EXPECT_EQ(differ, 0u) << "swap after " << k << " frames";
  }
}

TEST_F(NavAgentTest, AgentsWalkOnOverTheOldMeshUntilTheSwapAndOnlyThoseItTouchesArePlannedAgain) {
  NavAgent* crossing = Agent("crossing", {-8, 0, 0});
  NavAgent* far = Agent("far", {-8, 0, -4});
  ASSERT_TRUE(crossing->SetDestination({8, 0, 0}));
  ASSERT_TRUE(far->SetDestination({-2, 0, -4}));
  RunFor(0.3f);
  const float farLeft = far->remainingDistance();
  Obstacle({2, 0, 0.5f}, {0.6f, 1, 7});  // across the crossing one's way, far from the other's
  const glm::vec3 before = crossing->transform().position();
  Frame();
  ASSERT_GT(crowd.framesToSwap(), 0);
  EXPECT_GT(Flat(crossing->transform().position(), before), 0.01f) << "walks on while the worker builds";
  EXPECT_NEAR(crossing->remainingDistance(), 8.0f - crossing->transform().position().x, 0.05f)
      << "still the straight way over the old mesh";
  while (crowd.mesh().updating()) Frame();  // every tile of it swapped in
  const glm::vec3 p = crossing->transform().position();
  EXPECT_GT(crossing->remainingDistance(), (8.0f - p.x) + 0.5f) << "now round the new stand";
  EXPECT_LT(far->remainingDistance(), farLeft) << "the other walked on";
  bool through = false;
  EXPECT_TRUE(RunUntil(
      [&] {
        const glm::vec3 q = crossing->transform().position();
        if (std::abs(q.x - 2) < 0.3f && std::abs(q.z - 0.5f) < 3.5f) through = true;
        return Arrived(crossing) && Arrived(far);
      },
      12.0f));
  EXPECT_FALSE(through);
}

// A wall appears across the way of eight walkers: however few of them are seen to per frame after the swap, none
// walks through it and all arrive.
TEST(NavCrowdRebuildTest, WalkersWaitingTheirTurnAfterASwapNeverCrossTheNewWallAndAllArrive) {
  for (int perFrame : {1, 3, 64}) {
    testing_support::WorldRig rig;
    engine::NavCrowdSettings cs;
    cs.repairsPerFrame = perFrame;
    engine::NavCrowd crowd(rig.world, {}, 16, cs);
    Floor(crowd.mesh());
    ASSERT_TRUE(crowd.Refresh());
    std::vector<NavAgent*> agents;
    for (int i = 0; i < 8; ++i) {
      SceneObject* o = rig.world.CreateObject(fmt::format("w{}", i));
      o->transform().SetPosition({-8, 0, -3.5f + float(i)});
      agents.push_back(o->AddComponent<NavAgent>());
      agents.back()->speed = 3.0f;
      ASSERT_TRUE(agents.back()->SetDestination({8, 0, -3.5f + float(i)}));
    }
    rig.Frames(30);  // half a second: well short of x = 1
    SceneObject* wall = rig.world.CreateObject("wall");
    wall->transform().SetPosition({1, 0, 1});
    wall->AddComponent<NavObstacle>()->size = {0.6f, 1, 8};  // z -3 .. 5: the way round is along z = -4
    bool through = false;
    int frames = 0;
    for (; frames < 60 * 20; ++frames) {
      rig.Frame();
      bool all = true;
      for (NavAgent* a : agents) {
        const glm::vec3 p = a->transform().position();
        if (std::abs(p.x - 1) < 0.25f && p.z > -2.9f) through = true;
        all = all && Flat(p, a->destination()) < 0.1f;
      }
      if (all) break;
    }
    EXPECT_FALSE(through) << perFrame << " a frame";
    EXPECT_LT(frames, 60 * 20) << perFrame << " a frame: not all arrived";
  }
}

// A stand appears on the very spot a walker is heading for: after the swap it learns that it cannot get there
// (partial), walks to the nearest point it can reach and arrives there, for every pace of after-swap repairs.
TEST(NavCrowdRebuildTest, AStandAppearingOnTheDestinationMakesThePathPartialAndTheWalkerStopsBesideIt) {
  for (int perFrame : {1, 64}) {
    testing_support::WorldRig rig;
    engine::NavCrowdSettings cs;
    cs.repairsPerFrame = perFrame;
    engine::NavCrowd crowd(rig.world, {}, 16, cs);
    Floor(crowd.mesh());
    ASSERT_TRUE(crowd.Refresh());
    // Others walking elsewhere take their turns in the repairs too.
    std::vector<NavAgent*> others;
    for (int i = 0; i < 4; ++i) {
      SceneObject* o = rig.world.CreateObject(fmt::format("o{}", i));
      o->transform().SetPosition({-8, 0, 1.0f + float(i)});
      others.push_back(o->AddComponent<NavAgent>());
      ASSERT_TRUE(others.back()->SetDestination({8, 0, 1.0f + float(i)}));
    }
    SceneObject* w = rig.world.CreateObject("walker");
    w->transform().SetPosition({-8, 0, -2});
    NavAgent* walker = w->AddComponent<NavAgent>();
    ASSERT_TRUE(walker->SetDestination({4, 0, -2}));
    EXPECT_EQ(walker->pathStatus(), NavPathStatus::Complete);
    rig.Frames(20);
    SceneObject* stand = rig.world.CreateObject("stand");
    stand->transform().SetPosition({4, 0, -2});
    stand->AddComponent<NavObstacle>()->size = {2, 1, 2};
    bool arrived = false;
    for (int f = 0; f < 60 * 10 && !arrived; ++f) {
      rig.Frame();
      arrived = walker->remainingDistance() < 0.06f && glm::length(walker->velocity()) < 1e-4f;
    }
    EXPECT_TRUE(arrived) << perFrame << " a frame: at " << walker->transform().position().x << ", "
                         << walker->transform().position().z;
    EXPECT_EQ(walker->pathStatus(), NavPathStatus::Partial) << perFrame << " a frame";
    const glm::vec3 p = walker->transform().position();
    EXPECT_GE(std::max(std::abs(p.x - 4), std::abs(p.z + 2)), 1.0f + 0.3f - 0.16f) << "beside the stand";
  }
}

// The remaining distance is measured once and kept until something it depends on changes: each change below, made
// between two frames after the distance was read, must show in the very next read.
struct RemainingCase {
  const char* name;
  std::function<void(NavRig&, NavAgent*)> change;
  bool walks;    // false: no path left (0 expected)
  glm::vec3 to;  // where it then walks, from where it stands
};

void PrintTo(const RemainingCase& c, std::ostream* os) { *os << c.name; }

class NavRemainingTest : public ::testing::TestWithParam<RemainingCase>, public NavRig {};

TEST_P(NavRemainingTest, AChangeBetweenReadsShowsInTheNextRead) {
  const RemainingCase& c = GetParam();
  NavAgent* a = Agent("customer", {-6, 0, -4});
  ASSERT_TRUE(a->SetDestination({6, 0, -4}));
  RunFor(0.5f);
  const float before = a->remainingDistance();
  EXPECT_EQ(a->remainingDistance(), before) << "two reads in one frame agree";
  c.change(*this, a);
  const float expected = c.walks ? crowd.mesh().FindPath(a->transform().position(), c.to).length : 0.0f;
  EXPECT_NEAR(a->remainingDistance(), expected, 0.05f) << c.name << " (was " << before << ")";
  // And walking on shortens it (a second: time to brake and turn for a destination behind it).
  if (expected > 1.0f) {
    const float now = a->remainingDistance();
    RunFor(1.0f);
    EXPECT_LT(a->remainingDistance(), now - 0.5f) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, NavRemainingTest,
    ::testing::Values(
        RemainingCase{"a new destination",
                      [](NavRig&, NavAgent* a) { ASSERT_TRUE(a->SetDestination({-8, 0, 3})); }, true,
                      {-8, 0, 3}},
        RemainingCase{"a warp", [](NavRig&, NavAgent* a) { ASSERT_TRUE(a->Warp({2, 0, -4})); }, true, {6, 0, -4}},
        RemainingCase{"a reset path", [](NavRig&, NavAgent* a) { a->ResetPath(); }, false, {0, 0, 0}},
        RemainingCase{"a wall across the way",
                      [](NavRig& r, NavAgent*) {
                        r.crowd.mesh().AddObstacle(NavFootprint::Box({0, -1}, {0.4f, 8}));
                        ASSERT_TRUE(r.crowd.Refresh());
                      },
                      true, {6, 0, -4}}),
    [](const ::testing::TestParamInfo<RemainingCase>& i) {
      std::string n = i.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// Whether the way left is within d answers exactly as comparing the measured way, also when the way cannot be
// that short and is not measured: round a wall, toward a place it cannot reach, and across a wall put up mid-walk.
// Two twin floors play the same frames; one is asked only the question, the other measures.
TEST(NavRemainingWithinTest, AnswersAsTheMeasuredWayDoesForAnyDistance) {
  NavRig asked, measured;
  for (NavRig* r : {&asked, &measured}) {
    r->crowd.mesh().AddObstacle(Wall());
    ASSERT_TRUE(r->crowd.Refresh());
  }
  NavAgent* a = asked.Agent("customer", {-6, 0, 0});
  NavAgent* m = measured.Agent("customer", {-6, 0, 0});
  const glm::vec3 goals[] = {{6, 0, 0}, {0, 0, -20}, {-6, 0, 2}};
  int frame = 0, shortcuts = 0;
  for (const glm::vec3& goal : goals) {
    ASSERT_TRUE(a->SetDestination(goal));
    ASSERT_TRUE(m->SetDestination(goal));
    for (int i = 0; i < 240; ++i, ++frame) {
      if (i == 60 && goal.x > 0) {
        for (NavRig* r : {&asked, &measured}) {
          r->crowd.mesh().AddObstacle(NavFootprint::Box({3, 0}, {0.4f, 3}));
          ASSERT_TRUE(r->crowd.Refresh());
        }
      }
      asked.Frame();
      measured.Frame();
      ASSERT_EQ(a->transform().position(), m->transform().position()) << "the twins parted at frame " << frame;
      const float way = m->remainingDistance();
      const float line = glm::length(a->destination() - a->transform().position());
      const float ds[] = {way - 1e-3f, way, way + 1e-3f, line - 1e-3f, line + 1e-3f, 0.5f * way, 2.0f * way, 0.0f};
      const float d = ds[frame % 8];
      shortcuts += line > d * 1.01f;
      ASSERT_EQ(a->remainingWithin(d), way <= d) << "frame " << frame << ", d " << d << ", way " << way;
    }
  }
  EXPECT_GT(shortcuts, 100) << "the walk never asked about a way that could not be that short";
}

// The crowd steps every stepSeconds; on the frames between, a walker's transform goes on along its velocity. At
// every step rate it moves every frame by about a frame's walk (never standing a frame, never a double jump),
// arrives exactly, and one stopped between two steps stands exactly where it was stopped.
struct NavStepRateTest : ::testing::TestWithParam<float> {};

TEST_P(NavStepRateTest, WalkersMoveEveryFrameArriveExactlyAndStopWhereTheyAre) {
  testing_support::WorldRig rig;
  engine::NavCrowdSettings cs;
  cs.stepSeconds = GetParam();
  engine::NavCrowd crowd(rig.world, {}, 16, cs);
  Floor(crowd.mesh());
  ASSERT_TRUE(crowd.Refresh());
  auto agent = [&](const char* name, glm::vec3 at) {
    SceneObject* o = rig.world.CreateObject(name);
    o->transform().SetPosition(at);
    auto* a = o->AddComponent<NavAgent>();
    a->speed = 3.0f;
    return a;
  };
  NavAgent* a = agent("walker", {-8, 0, -2});
  ASSERT_TRUE(a->SetDestination({8, 0, -2}));
  rig.RunFor(1.0f);  // up to speed
  const float frameWalk = 3.0f * testing_support::WorldRig::kDt;
  for (int f = 0; f < 60; ++f) {
    const glm::vec3 before = a->transform().position();
    rig.Frame();
    const float moved = Flat(a->transform().position(), before);
    EXPECT_GT(moved, 0.7f * frameWalk) << "frame " << f;
    EXPECT_LT(moved, 1.3f * frameWalk) << "frame " << f;
  }
  bool arrived = false;
  for (int f = 0; f < 600 && !arrived; ++f) {
    rig.Frame();
    arrived = NavRig::Arrived(a);
  }
  ASSERT_TRUE(arrived);
  EXPECT_LT(Flat(a->transform().position(), {8, 0, -2}), 1e-3f);

  // Stopped on each of the frames of one step in turn.
  NavAgent* b = agent("stopper", {-8, 0, 2});
  for (int k = 0; k < 6; ++k) {
    ASSERT_TRUE(b->SetDestination({8, 0, 2}));
    b->Resume();
    rig.Frames(20 + k);
    b->Stop();
    const glm::vec3 held = b->transform().position();
    rig.RunFor(0.3f);
    EXPECT_EQ(b->transform().position(), held) << "stopped after " << 20 + k << " frames";
    EXPECT_EQ(glm::length(b->velocity()), 0.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, NavStepRateTest, ::testing::Values(0.0f, 1.0f / 30.0f, 0.1f),
                         [](const auto& info) { return "every_" + std::to_string(int(info.param * 1000 + 0.5f)) + "ms"; });

TEST(NavCrowdSettingsTest, OutOfRangeTunablesAreHeldToTheirLimits) {
  testing_support::WorldRig rig;
  engine::NavCrowdSettings s;
  s.avoidanceDivisions = 0;
  s.avoidanceRings = 99;
  s.collisionQueryRadii = -3.0f;
  s.separationWeight = 1e9f;
  s.rebuildSwapFrames = 0;
  s.stepSeconds = 5.0f;
  s.stepHelpers = 50;
  engine::NavCrowd crowd(rig.world, {}, 16, s);
  EXPECT_EQ(crowd.crowdSettings().stepHelpers, engine::CrowdStep::kMaxHelpers);
  testing_support::WorldRig other;
  s.stepHelpers = -1;  // as suits the machine
  EXPECT_EQ(engine::NavCrowd(other.world, {}, 16, s).crowdSettings().stepHelpers, engine::CrowdStep::DefaultHelpers());
  EXPECT_EQ(crowd.crowdSettings().rebuildSwapFrames, 1);
  EXPECT_EQ(crowd.crowdSettings().stepSeconds, 0.1f);
  EXPECT_EQ(crowd.crowdSettings().avoidanceDivisions, 1);
  EXPECT_EQ(crowd.crowdSettings().avoidanceRings, 4);
  EXPECT_EQ(crowd.crowdSettings().collisionQueryRadii, 1.0f);
  EXPECT_EQ(crowd.crowdSettings().separationWeight, 20.0f);
}

TEST(NavAgentAloneTest, WithoutNavigationAnAgentSaysNo) {
  testing_support::WorldRig rig;
  engine::LogCapture log;
  auto* a = rig.world.CreateObject("lost")->AddComponent<NavAgent>();
  EXPECT_FALSE(a->SetDestination({1, 0, 0}));
  EXPECT_FALSE(a->hasPath());
  EXPECT_EQ(a->remainingDistance(), 0.0f);
  EXPECT_FALSE(a->Warp({0, 0, 0}));
  rig.Frames(3);

  // A crowd made later adopts it; with no floor there is still nowhere to go.
  engine::NavCrowd crowd(rig.world);
  EXPECT_EQ(crowd.agentCount(), 1u);
  EXPECT_FALSE(a->SetDestination({1, 0, 0}));
  EXPECT_EQ(a->pathStatus(), NavPathStatus::Invalid);
}

}  // namespace

// ---- the step on the worker ----

// A busy floor played by a script that touches the crowd at every point of the frame: 20 walkers sent to fresh
// places when they get there (their remaining distance and velocity read each frame), some stopped, resumed,
// warped, sent nowhere, destroyed and replaced, a stand switched on and off (tile swaps under walkers), and the
// floor's mesh made again through mesh() once. The trace holds every agent's transform, bit for bit, each frame.
// The step on the worker reads nothing the frame changes while it runs, and the frame reads nothing of the crowd
// before the step is done; a use of the crowd that missed either would show up as a different trace (or under the
// sanitizers as a race on freed memory).
using StepThread = engine::NavCrowdSettings::StepThread;

std::vector<std::string> BusyFloorTrace(StepThread where, int frames, int helpers = 0) {
  testing_support::WorldRig rig;
  engine::NavCrowdSettings cs;
  cs.stepThread = where;
  cs.stepHelpers = helpers;
  auto crowd = std::make_unique<engine::NavCrowd>(rig.world, engine::NavMeshSettings{}, 64, cs);
  Floor(crowd->mesh());
  EXPECT_TRUE(crowd->Refresh());
  uint32_t seed = 12345;
  auto rnd = [&seed](float lo, float hi) {  // its own generator: the same sequence in every run
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
  };
  std::vector<NavAgent*> agents;
  int made = 0;
  auto spawn = [&] {
    SceneObject* o = rig.world.CreateObject(fmt::format("walker{}", made++));
    o->transform().SetPosition({rnd(-9, 9), 0, rnd(-4.5f, 4.5f)});
    auto* a = o->AddComponent<NavAgent>();
    a->speed = rnd(2, 4);
    a->SetDestination({rnd(-9, 9), 0, rnd(-4.5f, 4.5f)});
    agents.push_back(a);
  };
  for (int i = 0; i < 20; ++i) spawn();
  SceneObject* stand = rig.world.CreateObject("stand");
  stand->transform().SetPosition({0, 0, 0});
  stand->AddComponent<NavObstacle>()->size = {2, 1, 2};
  stand->SetActive(false);

  std::vector<std::string> trace;
  for (int f = 0; f < frames; ++f) {
    // Between two frames (the step handed over last frame may still run): first one of the calls that touch the
    // crowd, then what the game's Update would do.
    switch (f % 47) {
      case 3: agents[size_t(f) % agents.size()]->Stop(); break;
      case 9: agents[size_t(f + 5) % agents.size()]->Resume(); break;
      case 14: agents[size_t(f) % agents.size()]->Warp({rnd(-9, 9), 0, rnd(-4.5f, 4.5f)}); break;
      case 21: agents[size_t(f + 1) % agents.size()]->ResetPath(); break;
      case 28: {
        const size_t i = size_t(f) % agents.size();
        agents[i]->Stop();  // its halt still waits for the step when it goes
        rig.world.Destroy(&agents[i]->gameObject());
        agents.erase(agents.begin() + std::ptrdiff_t(i));
        break;
      }
      case 30: spawn(); break;
      case 33: agents[size_t(f + 2) % agents.size()]->transform().SetPosition({rnd(-9, 9), 0, rnd(-4.5f, 4.5f)}); break;
      case 40: stand->SetActive(!stand->activeSelf()); break;
      default: break;
    }
    for (size_t k = 0; k < agents.size(); ++k) {
      NavAgent* a = agents[(k + size_t(f)) % agents.size()];  // a different agent's call comes first each frame
      if (!a->hasPath() || (a->remainingDistance() < 0.1f && glm::length(a->velocity()) < 0.01f))
        a->SetDestination({rnd(-9, 9), 0, rnd(-4.5f, 4.5f)});
    }
    if (f == frames / 2) {
      crowd->mesh().AddObstacle(NavFootprint::Box({-6, 3}, {1, 1}));
      EXPECT_TRUE(crowd->Refresh());
    }
    rig.Frame();
    std::string line;
    for (const NavAgent* a : agents) {
      const glm::vec3 p = a->transform().position();
      line += fmt::format("{:a},{:a} ", p.x, p.z);
    }
    trace.push_back(std::move(line));
  }
  crowd.reset();  // the last frame handed a step over: the crowd waits for it before it goes
  return trace;
}

TEST(NavCrowdWorkerTest, TheStepOnTheWorkerPlaysExactlyAsTheStepOnTheFramesThread) {
  constexpr int kFrames = 900;
  const std::vector<std::string> here = BusyFloorTrace(StepThread::Caller, kFrames);
  ASSERT_EQ(here.size(), size_t(kFrames));
  EXPECT_NE(here.front(), here.back());  // they walked
  // With helpers sharing the step's passes, too: the agents fall to the threads differently every run.
  const struct {
    StepThread where;
    int helpers;
    const char* name;
  } runs[] = {{StepThread::Late, 0, "late"},
              {StepThread::Worker, 0, "worker"},
              {StepThread::Worker, 2, "worker with two helpers"},
              {StepThread::Caller, 3, "caller with three helpers"}};
  for (const auto& run : runs) {
    const std::vector<std::string> there = BusyFloorTrace(run.where, kFrames, run.helpers);
    ASSERT_EQ(there.size(), here.size());
    for (size_t f = 0; f < here.size(); ++f)
      ASSERT_EQ(there[f], here[f]) << run.name << ": first difference at frame " << f;
  }
}
