// Frame cost of the scene layer: a world of 10,000 updating components, and 10,000 routines resuming each frame.
#include <benchmark/benchmark.h>

#include "engine/routine/routine.h"
#include "engine/scene/world.h"

namespace {

// The update is a single addition, so the figures show the cost of reaching each component, not of
// its work. In the routine benchmarks one Spinner is just the host that starts the routines.
struct Spinner : engine::Component {
  float angle = 0;
  void Update() override { angle += 1.0f; }
};

void BM_FrameWith10kComponents(benchmark::State& state) {
  engine::World world;
  world.MakeCurrent();
  for (int i = 0; i < 1000; ++i) {
    engine::SceneObject* o = world.CreateObject("o");
    for (int k = 0; k < 10; ++k) o->AddComponent<Spinner>();
  }
  // An untimed step keeps one-off work of the first frame out of the figures.
  world.Step(1.0f / 60);
  for (auto _ : state) world.Step(1.0f / 60);
  state.counters["components"] = double(world.componentCount());
}
BENCHMARK(BM_FrameWith10kComponents)->Unit(benchmark::kMicrosecond);

// Writes through the pointer after each resume, so the caller's int must last as long as the world
// is stepped. It never returns, which keeps the number of resuming routines constant.
engine::Routine Ticker(int* counter) {
  while (true) {
    ++*counter;
    co_await engine::NextFrame();
  }
}

void BM_FrameWith10kRoutinesResuming(benchmark::State& state) {
  engine::World world;
  world.MakeCurrent();
  int counter = 0;
  engine::SceneObject* o = world.CreateObject("host");
  auto* host = o->AddComponent<Spinner>();
  for (int i = 0; i < 10000; ++i) host->StartRoutine(Ticker(&counter));
  world.Step(1.0f / 60);
  for (auto _ : state) world.Step(1.0f / 60);
  state.counters["resumes/frame"] = benchmark::Counter(10000);
}
BENCHMARK(BM_FrameWith10kRoutinesResuming)->Unit(benchmark::kMicrosecond);

engine::Routine Waiter(float s) {
  while (true) co_await engine::WaitSeconds(s);
}

void BM_FrameWith10kRoutinesWaiting(benchmark::State& state) {
  // The common case in the game: most routines sleep; the scan must stay cheap.
  engine::World world;
  world.MakeCurrent();
  auto* host = world.CreateObject("host")->AddComponent<Spinner>();
  // At 1/60 s a step, 1000 s is about 60,000 steps; in a run shorter than that no routine comes
  // due.
  for (int i = 0; i < 10000; ++i) host->StartRoutine(Waiter(1000.0f));
  for (auto _ : state) world.Step(1.0f / 60);
}
BENCHMARK(BM_FrameWith10kRoutinesWaiting)->Unit(benchmark::kMicrosecond);

}  // namespace
