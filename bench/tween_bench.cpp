// Cost of the tween phase: 1,000 running move tweens stepped one frame, and a frame in which 1,000 tweens are
// started and killed by target (what holders do with every item they take).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/scene/world.h"
#include "engine/tween/tween.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

void BM_Step1000MoveTweens(benchmark::State& state) {
  engine::World world;
  world.MakeCurrent();
  for (int i = 0; i < 1000; ++i) {
    engine::SceneObject* o = world.CreateObject("o");
    engine::Tweens::Move(o->transform(), {float(i), 1.0f, 2.0f}, 1.0f).SetLoops(-1, engine::LoopType::Yoyo);
  }
  world.Step(kDt);
  engine::Clock& clock = world.clock();
  for (auto _ : state) {
    clock.time += double(kDt);  // the tween phase alone, as World::Step runs it
    world.tweens().Step(kDt);
  }
  state.counters["tweens"] = double(world.tweens().activeCount());
}
BENCHMARK(BM_Step1000MoveTweens)->Unit(benchmark::kMicrosecond);

void BM_FrameStarting1000TweensAndKillingThemByTarget(benchmark::State& state) {
  engine::World world;
  world.MakeCurrent();
  std::vector<engine::SceneObject*> objects;
  for (int i = 0; i < 1000; ++i) objects.push_back(world.CreateObject("o"));
  for (auto _ : state) {
    for (engine::SceneObject* o : objects) engine::Tweens::Scale(o->transform(), 2.0f, 0.3f);
    for (engine::SceneObject* o : objects) engine::Tweens::Kill(*o);
    world.Step(kDt);
  }
}
BENCHMARK(BM_FrameStarting1000TweensAndKillingThemByTarget)->Unit(benchmark::kMicrosecond);

}  // namespace
