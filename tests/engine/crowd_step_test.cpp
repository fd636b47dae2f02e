// The crowd's step shared among threads: step for step, every agent of a crowd stepped by CrowdStep holds the same
// bits as its twin stepped by DetourCrowd's own update, whatever the number of helpers.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMeshQuery.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/nav/crowd_step.h"
#include "engine/nav/nav_mesh.h"

using engine::CrowdStep;
using engine::NavFootprint;
using engine::NavMesh;

namespace {

struct CrowdDeleter {
  void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};
using CrowdPtr = std::unique_ptr<dtCrowd, CrowdDeleter>;

constexpr int kMaxAgents = 48;

CrowdPtr MakeCrowd(const NavMesh& mesh) {
  CrowdPtr c(dtAllocCrowd());
  if (!c || !c->init(kMaxAgents, 1.0f, mesh.detour())) return nullptr;
  dtObstacleAvoidanceParams p = *c->getObstacleAvoidanceParams(0);
  p.adaptiveDivs = 5;
  p.adaptiveRings = 2;
  p.adaptiveDepth = 2;
  c->setObstacleAvoidanceParams(0, &p);
  c->setObstacleAvoidanceParams(1, c->getObstacleAvoidanceParams(3));  // the library's own defaults
  return c;
}

// Everything a step reads or writes of an agent, as text that shows the bits of each float.
std::string Dump(dtCrowd& crowd, int idx) {
  const dtCrowdAgent* ag = crowd.getAgent(idx);
  if (!ag->active) return "off";
  auto v = [](const float* f) { return fmt::format("{:a},{:a},{:a}", f[0], f[1], f[2]); };
  std::string s = fmt::format("s{} t{} p{} r{} ", int(ag->state), int(ag->targetState), int(ag->partial),
                              int(ag->targetReplan));
  s += "pos " + v(ag->npos) + " vel " + v(ag->vel) + " dvel " + v(ag->dvel) + " nvel " + v(ag->nvel) + " disp " +
       v(ag->disp) + fmt::format(" speed {:a} topo {:a} replan {:a}", ag->desiredSpeed, ag->topologyOptTime,
                                 ag->targetReplanTime);
  s += fmt::format(" target {} {} q{}", ag->targetRef, v(ag->targetPos), ag->targetPathqRef);
  s += " corners";
  for (int i = 0; i < ag->ncorners; ++i)
    s += fmt::format(" {}/{}/{}", v(ag->cornerVerts + 3 * i), int(ag->cornerFlags[i]), ag->cornerPolys[i]);
  s += " neis";
  for (int i = 0; i < ag->nneis; ++i) s += fmt::format(" {}/{:a}", ag->neis[i].idx, ag->neis[i].dist);
  s += " corridor " + v(ag->corridor.getPos()) + " " + v(ag->corridor.getTarget());
  for (int i = 0; i < ag->corridor.getPathCount(); ++i) s += fmt::format(" {}", ag->corridor.getPath()[i]);
  s += " walls " + v(ag->boundary.getCenter());
  for (int i = 0; i < ag->boundary.getSegmentCount(); ++i) {
    const float* seg = ag->boundary.getSegment(i);
    s += " " + v(seg) + ">" + v(seg + 3);
  }
  return s;
}

// Two crowds on one mesh, fed the same calls: `ref` stepped by dtCrowd::update, `ours` by CrowdStep.
struct Twins {
  NavMesh& mesh;
  CrowdPtr ref, ours;
  CrowdStep step;
  uint32_t seed = 777;

  Twins(NavMesh& m, int helpers) : mesh(m), ref(MakeCrowd(m)), ours(MakeCrowd(m)), step(helpers) {}

  float Rnd(float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
  }
  // A point on the mesh near (x, z), or 0 when there is none.
  dtPolyRef Nearest(float x, float z, float* at) {
    const float p[3] = {x, 0, z}, ext[3] = {2, 2, 2};
    dtPolyRef r = 0;
    dtQueryFilter f;
    mesh.query()->findNearestPoly(p, ext, &f, &r, at);
    return r;
  }
  template <class F>
  void Both(F f) {
    f(*ref);
    f(*ours);
  }
  int Add(float x, float z, int kind) {
    dtCrowdAgentParams p{};
    p.radius = kind == 2 ? 0.5f : 0.3f;
    p.height = 2.0f;
    p.maxAcceleration = 8.0f;
    p.maxSpeed = Rnd(1.5f, 3.5f);
    p.collisionQueryRange = p.radius * 8;
    p.pathOptimizationRange = p.radius * 12;
    p.separationWeight = 2.0f;
    p.obstacleAvoidanceType = static_cast<unsigned char>(kind == 2 ? 1 : 0);
    // Every way of steering: the game's, straight without avoidance, and without the corridor's optimisations.
    p.updateFlags = kind == 1   ? DT_CROWD_SEPARATION
                    : kind == 2 ? DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_ANTICIPATE_TURNS
                                : DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                                      DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    const float pos[3] = {x, 0, z};
    const int a = ref->addAgent(pos, &p);
    const int b = ours->addAgent(pos, &p);
    EXPECT_EQ(a, b);
    return a;
  }
  void Target(int idx, float x, float z) {
    float at[3];
    const dtPolyRef r = Nearest(x, z, at);
    if (r) Both([&](dtCrowd& c) { c.requestMoveTarget(idx, r, at); });
  }
};

// A 20 x 10 floor with a wall across most of it and a closed pen (nothing inside can be reached from outside).
void Level(NavMesh& mesh) {
  mesh.AddFloor({{-10, -5}, {10, 5}, 0.0f});
  mesh.AddObstacle(NavFootprint::Box({0, 1}, {0.4f, 8}));
  mesh.AddObstacle(NavFootprint::Box({5.5f, 1}, {3.4f, 0.4f}));
  mesh.AddObstacle(NavFootprint::Box({5.5f, 4}, {3.4f, 0.4f}));
  mesh.AddObstacle(NavFootprint::Box({4, 2.5f}, {0.4f, 3.4f}));
  mesh.AddObstacle(NavFootprint::Box({7, 2.5f}, {0.4f, 3.4f}));
}

// How the step's shared passes are worked: by the stepping thread and `helpers` threads, and with `assisted` by
// the test's own thread too (Assist), while the step runs on another.
struct Sharing {
  int helpers;
  bool assisted;
};

class CrowdStepTest : public ::testing::TestWithParam<Sharing> {};

TEST_P(CrowdStepTest, EveryAgentHoldsTheSameBitsAsUnderTheCrowdsOwnUpdate) {
  NavMesh mesh;
  Level(mesh);
  ASSERT_TRUE(mesh.Build());
  const Sharing sharing = GetParam();
  Twins t(mesh, sharing.helpers);
  ASSERT_TRUE(t.ref && t.ours);
  ASSERT_TRUE(t.step.Bind(t.ours.get(), mesh.detour(), kMaxAgents));
  EXPECT_EQ(t.step.helpers(), sharing.helpers);
  int assisted = 0;

  std::vector<int> agents;
  for (int i = 0; i < 36; ++i) agents.push_back(t.Add(t.Rnd(-9, 9), t.Rnd(-4.5f, 4.5f), i % 3));
  // Two on the very same spot (pushed apart along diverging sides), and one inside the pen.
  agents.push_back(t.Add(-5, -3, 0));
  agents.push_back(t.Add(-5, -3, 0));
  agents.push_back(t.Add(5.5f, 2.5f, 0));
  for (int a : agents) t.Target(a, t.Rnd(-9, 9), t.Rnd(-4.5f, 4.5f));

  constexpr float kDt = 1.0f / 30.0f;
  constexpr int kSteps = 600;
  int wall = 0;
  for (int s = 0; s < kSteps; ++s) {
    // The calls the game makes between steps: new targets (far ones, into the pen), stops, velocities, agents
    // leaving and arriving, everyone to one spot, and the mesh changed under them.
    const int a = agents[size_t(s) % agents.size()];
    switch (s % 23) {
      case 2: t.Target(a, t.Rnd(-9, 9), t.Rnd(-4.5f, 4.5f)); break;
      case 5: t.Target(a, 5.5f, 2.5f); break;
      case 8: t.Both([&](dtCrowd& c) { c.resetMoveTarget(a); }); break;
      case 11: {
        const float vel[3] = {t.Rnd(-2, 2), 0, t.Rnd(-2, 2)};
        t.Both([&](dtCrowd& c) { c.requestMoveVelocity(a, vel); });
        break;
      }
      case 14: t.Target(a, a % 2 ? 9.5f : -9.5f, a % 2 ? -4.5f : 4.5f); break;
      case 17:
        if (s % 46 == 17) {
          t.Both([&](dtCrowd& c) { c.removeAgent(a); });
        } else {
          const int b = t.Add(t.Rnd(-9, 9), t.Rnd(-4.5f, 4.5f), s % 3);
          if (b >= 0) {
            agents.push_back(b);
            t.Target(b, t.Rnd(-9, 9), t.Rnd(-4.5f, 4.5f));
          }
        }
        break;
      default: break;
    }
    if (s == 200)
      for (int b : agents) t.Target(b, -7, 0);
    if (s == 300) {
      wall = mesh.AddObstacle(NavFootprint::Box({-7, 0}, {2, 2}));  // on the spot they crowd round
      ASSERT_TRUE(mesh.Update());
    }
    if (s == 420) {
      mesh.RemoveObstacle(wall);
      ASSERT_TRUE(mesh.Update());
    }
    t.ref->update(kDt, nullptr);
    if (sharing.assisted) {
      std::atomic<bool> running{true};
      std::thread stepper([&] {
        t.step.Run(kDt);
        running.store(false, std::memory_order_release);
      });
      assisted += t.step.Assist(running, 60.0);  // never idle long enough to stop early
      stepper.join();
    } else {
      t.step.Run(kDt);
    }
    for (int i = 0; i < kMaxAgents; ++i)
      ASSERT_EQ(Dump(*t.ours, i), Dump(*t.ref, i)) << "agent " << i << " after step " << s;
  }
  // They went somewhere, round each other and through the path queue.
  int walked = 0;
  for (int i = 0; i < kMaxAgents; ++i) {
    const dtCrowdAgent* ag = t.ours->getAgent(i);
    walked += ag->active && ag->nneis > 0 && ag->corridor.getPathCount() > 1;
  }
  EXPECT_GT(walked, 3);
  if (sharing.assisted) {
    EXPECT_GT(assisted, 0) << "the assisting thread never took an agent";
  }
}

INSTANTIATE_TEST_SUITE_P(Helpers, CrowdStepTest,
                         ::testing::Values(Sharing{0, false}, Sharing{1, false}, Sharing{3, false}, Sharing{1, true},
                                           Sharing{3, true}),
                         [](const auto& info) {
                           return fmt::format("helpers{}{}", info.param.helpers,
                                              info.param.assisted ? "Assisted" : "");
                         });

// Bound to nothing, or to a crowd then to none, a step does nothing; a helper count out of range is held to it.
TEST(CrowdStepBindTest, AnUnboundStepDoesNothingAndHelpersAreHeldToTheirRange) {
  CrowdStep none(-3);
  EXPECT_EQ(none.helpers(), 0);
  none.Run(0.1f);
  CrowdStep many(100);
  EXPECT_EQ(many.helpers(), CrowdStep::kMaxHelpers);
  NavMesh mesh;
  Level(mesh);
  ASSERT_TRUE(mesh.Build());
  CrowdPtr c = MakeCrowd(mesh);
  ASSERT_TRUE(many.Bind(c.get(), mesh.detour(), kMaxAgents));
  many.Run(0.1f);  // no agents
  EXPECT_TRUE(many.Bind(nullptr, nullptr, 0));
  many.Run(0.1f);
}

// A crowd step whose helpers have not got going yet when it goes (a world opened and closed at once): each must
// still see that it is to quit. One that took the pass number at its own start for its first waited for good.
TEST(CrowdStepBindTest, AStepDestroyedBeforeItsHelpersRunLetsThemGo) {
  for (int i = 0; i < 300; ++i) CrowdStep s(1 + i % 3);
}

}  // namespace
