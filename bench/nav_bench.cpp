// Navigation costs: building the navmesh of a 40 x 30 floor with 30 obstacles (the level at load, and again after
// each unlock adds a stand), and one crowd update of 60 agents walking between random points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/random.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_crowd.h"
#include "engine/nav/nav_mesh.h"
#include "engine/scene/world.h"

namespace {

void AddShopFloor(engine::NavMesh& mesh, int obstacles) {
  mesh.AddFloor({{-20, -15}, {20, 15}, 0.0f});
  engine::Random::Seed(11);
  for (int i = 0; i < obstacles; ++i) {
    const glm::vec2 c(engine::Random::Range(-18.0f, 18.0f), engine::Random::Range(-13.0f, 13.0f));
    if (i % 3 == 2)
      mesh.AddObstacle(engine::NavFootprint::Circle(c, engine::Random::Range(0.4f, 1.0f)));
    else
      mesh.AddObstacle(engine::NavFootprint::Box(
          c, {engine::Random::Range(1.0f, 3.0f), engine::Random::Range(0.6f, 2.0f)}, engine::Random::Range(0.0f, 90.0f)));
  }
}

void BM_NavMeshBuild40x30With30Obstacles(benchmark::State& state) {
  engine::NavMesh mesh;
  AddShopFloor(mesh, 30);
  for (auto _ : state) benchmark::DoNotOptimize(mesh.Build());
  state.counters["polygons"] = mesh.polygonCount();
}
BENCHMARK(BM_NavMeshBuild40x30With30Obstacles)->Unit(benchmark::kMillisecond);

// A stand appears after an unlock: one more 2 x 2 footprint, and the tiles under it are rebuilt in place (all of
// it on the calling thread).
void BM_NavMeshAddObstacleRebuildInPlace(benchmark::State& state) {
  engine::NavMesh mesh;
  AddShopFloor(mesh, 30);
  mesh.Build();
  int tiles = 0;
  for (auto _ : state) {
    const int id = mesh.AddObstacle(engine::NavFootprint::Box({3.3f, -2.1f}, {2, 2}));
    mesh.Update();
    tiles = mesh.lastTilesBuilt();
    state.PauseTiming();
    mesh.RemoveObstacle(id);
    mesh.Update();
    state.ResumeTiming();
  }
  state.counters["tiles"] = tiles;
}
BENCHMARK(BM_NavMeshAddObstacleRebuildInPlace)->Unit(benchmark::kMillisecond);

// The same change as the game makes it: the main thread adds the obstacle and starts the rebuild, frames pass (the
// worker builds; not timed), then the main thread swaps the tiles in (a tile a call, one call a frame in the game;
// all the calls are timed together here). The time is the main thread's share only.
void BM_NavMeshAddObstacleRebuild(benchmark::State& state) {
  engine::NavMesh mesh;
  AddShopFloor(mesh, 30);
  mesh.Build();
  int tiles = 0;
  for (auto _ : state) {
    const int id = mesh.AddObstacle(engine::NavFootprint::Box({3.3f, -2.1f}, {2, 2}));
    mesh.StartUpdate();
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(33));  // two frames at 60 fps (rebuildSwapFrames)
    state.ResumeTiming();
    for (tiles = 0; mesh.updating();) {
      mesh.FinishUpdate();
      tiles += mesh.lastTilesBuilt();
    }
    state.PauseTiming();
    mesh.RemoveObstacle(id);
    mesh.Update();
    state.ResumeTiming();
  }
  state.counters["tiles"] = tiles;
}
BENCHMARK(BM_NavMeshAddObstacleRebuild)->Unit(benchmark::kMillisecond)->Iterations(100);

// Walks to a random point, and to another once there (customers and workers going between stands).
struct Wanderer : engine::Component {
  engine::NavAgent* agent = nullptr;
  void Update() override {
    if (agent->hasPath() && (agent->remainingDistance() > 0.1f || glm::length(agent->velocity()) > 0.01f)) return;
    agent->SetDestination({engine::Random::Range(-19.0f, 19.0f), 0, engine::Random::Range(-14.0f, 14.0f)});
  }
};

// `n` agents at random places on the floor, each wandering to random points; speeds 2..4 units/s when randomSpeed.
void SpawnWanderers(engine::World& world, int n, bool randomSpeed) {
  for (int i = 0; i < n; ++i) {
    engine::SceneObject* o = world.CreateObject("agent");
    o->transform().SetPosition({engine::Random::Range(-19.0f, 19.0f), 0, engine::Random::Range(-14.0f, 14.0f)});
    auto* a = o->AddComponent<engine::NavAgent>();
    if (randomSpeed) a->speed = engine::Random::Range(2.0f, 4.0f);
    o->AddComponent<Wanderer>()->agent = a;
  }
}

void BM_CrowdUpdate60Agents(benchmark::State& state) {
  engine::World world;
  world.MakeCurrent();
  engine::NavCrowd crowd(world);
  AddShopFloor(crowd.mesh(), 30);
  crowd.Refresh();
  SpawnWanderers(world, 60, /*randomSpeed=*/true);
  for (int i = 0; i < 120; ++i) world.Step(1.0f / 60);  // everyone under way
  for (auto _ : state) crowd.OnLateStep(world, 1.0f / 60);
  state.counters["agents"] = double(crowd.agentCount());
}
BENCHMARK(BM_CrowdUpdate60Agents)->Unit(benchmark::kMicrosecond);

// The same crowd in whole frames, with the wanderers' calls (remaining distance, new destinations).
void BM_Frame60WanderingAgents(benchmark::State& state) {
  engine::World world;
  world.MakeCurrent();
  engine::NavCrowd crowd(world);
  AddShopFloor(crowd.mesh(), 30);
  crowd.Refresh();
  SpawnWanderers(world, 60, /*randomSpeed=*/false);
  for (auto _ : state) world.Step(1.0f / 60);
}
BENCHMARK(BM_Frame60WanderingAgents)->Unit(benchmark::kMicrosecond);

// The crowd's frames that swap in the tiles of a new stand among 60 wandering agents: the swaps (a tile a frame),
// the re-seating and re-planning of the agents the new tiles touch, and each frame's crowd step. The time of one
// change is its slowest frame from the first swap until every changed tile is in and the repairs it queued are
// done (at most a second), averaged over 600 changes (the first few pay for warming up). Untimed, the main thread
// waits for the worker in a spin (keeping its caches as warm as a playing frame loop would); range(0) == 0 times
// the same frames with no obstacle change, the figure to compare with. swap_frames is the frames a change took to
// swap in (those that swapped a tile), swap_frame_ms their mean time, tile_swap_ms the swaps alone per change.
void BM_CrowdSwapFrameAfterUnlock60Agents(benchmark::State& state) {
  const bool change = state.range(0) != 0;
  engine::World world;
  world.MakeCurrent();
  engine::NavCrowd crowd(world);
  AddShopFloor(crowd.mesh(), 30);
  crowd.Refresh();
  SpawnWanderers(world, 60, /*randomSpeed=*/true);
  for (int i = 0; i < 120; ++i) world.Step(1.0f / 60);
  bool add = true;
  int id = 0;
  double swapMs = 0.0;
  int swapFrames = 0;
  double swapFrameMs = 0.0;
  const int repairFrames = 60 / std::max(1, crowd.crowdSettings().repairsPerFrame) + 1;  // 60 agents at most
  for (auto _ : state) {
    if (change) {
      if (add)
        id = crowd.mesh().AddObstacle(engine::NavFootprint::Box({3.3f, -2.1f}, {2, 2}));
      else
        crowd.mesh().RemoveObstacle(id);
      add = !add;
    }
    crowd.OnLateStep(world, 1.0f / 60);  // starts the rebuild
    while (crowd.framesToSwap() > 1) crowd.OnLateStep(world, 1.0f / 60);
    while (crowd.mesh().updating() && !crowd.mesh().updateReady()) {
    }
    double slowest = 0.0;
    int frames = 0, after = 0;
    do {
      const uint64_t v = crowd.mesh().version();
      const auto t0 = std::chrono::steady_clock::now();
      crowd.OnLateStep(world, 1.0f / 60);
      const auto t1 = std::chrono::steady_clock::now();
      slowest = std::max(slowest, std::chrono::duration<double>(t1 - t0).count());
      if (crowd.mesh().version() != v) {
        ++swapFrames;
        swapMs += crowd.mesh().lastBuildMilliseconds();
        swapFrameMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
      }
      ++frames;
      after = crowd.mesh().updating() ? 0 : after + 1;
    } while ((crowd.mesh().updating() || after < repairFrames) && frames < 60);
    state.SetIterationTime(slowest);
  }
  state.counters["tile_swap_ms"] = change ? swapMs / double(state.iterations()) : 0.0;
  state.counters["swap_frames"] = double(swapFrames) / double(state.iterations());
  state.counters["swap_frame_ms"] = swapFrames ? swapFrameMs / double(swapFrames) : 0.0;
}
BENCHMARK(BM_CrowdSwapFrameAfterUnlock60Agents)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(600);

}  // namespace
