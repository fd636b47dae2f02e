// Navigation: the navmesh (build, paths round obstacles, partial paths, incremental rebuilds) and agents over
// DetourCrowd (arriving round an obstacle, partial destinations, stop and resume, speed, warps, obstacles that
// appear while agents walk).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/log.h"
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

TEST_F(NavAgentTest, AnObstacleAppearingMidWalkIsWalkedRoundAndPushesOutWhoStandsThere) {
  NavAgent* walker = Agent("walker", {-8, 0, 0});
  NavAgent* stander = Agent("stander", {4, 0, 0});
  ASSERT_TRUE(walker->SetDestination({8, 0, 0}));
  RunFor(0.5f);
  // A stand appears after an unlock, across the walker's way and on top of the other agent.
  engine::LogCapture log;
  Obstacle({4, 0, 0}, {1.5f, 1, 7});
  Frame();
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

TEST(NavCrowdSettingsTest, OutOfRangeTunablesAreHeldToTheirLimits) {
  testing_support::WorldRig rig;
  engine::NavCrowdSettings s;
  s.avoidanceDivisions = 0;
  s.avoidanceRings = 99;
  s.collisionQueryRadii = -3.0f;
  s.separationWeight = 1e9f;
  engine::NavCrowd crowd(rig.world, {}, 16, s);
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
