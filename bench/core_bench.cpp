// Costs of the game core's hot paths: scheduling and ticking gameplay events (1,000 a frame, the steady state of a
// busy shop is far below that), and a saved-game write (DataManager::Set, which saves the whole file atomically).
//
// Each event case reports "allocs/frame": heap allocations counted by the counting allocator (linked in) while the
// timed loop runs. After the warm-up frame the pools and the queue hold everything, so the event cases without
// subscribers must read 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_support.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "game/core/data_manager.h"
#include "game/core/simulation.h"

namespace {

namespace fs = std::filesystem;
using Tovaro::Core::Simulation;

constexpr int kEventsPerFrame = 1000;
constexpr float kDt = 1.0f / 60.0f;  // seconds per frame

class Ping : public Simulation::Event<Ping> {
 public:
  int payload = 0;
  void Execute() override { benchmark::DoNotOptimize(payload); }
};
class Pong : public Simulation::Event<Pong> {
 public:
  float value = 0.0f;
  void Execute() override { benchmark::DoNotOptimize(value); }
};
class Pang : public Simulation::Event<Pang> {
 public:
  void Execute() override {}
};
class Pung : public Simulation::Event<Pung> {
 public:
  void Execute() override {}
};

// One frame: the clock advances, kEventsPerFrame events are scheduled with delay 0 and the tick runs them.
template <class Schedule>
void RunFrames(benchmark::State& state, Schedule schedule) {
  engine::World world;
  world.MakeCurrent();
  Simulation::ResetForTests();
  auto frame = [&] {
    world.clock().time += kDt;
    for (int i = 0; i < kEventsPerFrame; ++i) schedule(i);
    benchmark::DoNotOptimize(Simulation::Tick());
  };
  // Warm-up: the pools and the queue reach their working size (the spread case needs a second's worth).
  for (int i = 0; i < 120; ++i) frame();
  const uint64_t before = bench::Allocations();
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  const uint64_t allocations = bench::Allocations() - before;
  state.counters["allocs/frame"] = frames ? double(allocations) / double(frames) : 0.0;
  state.counters["events/s"] = benchmark::Counter(double(frames) * kEventsPerFrame, benchmark::Counter::kIsRate);
  state.SetItemsProcessed(frames * kEventsPerFrame);
  Simulation::ResetForTests();
}

// One event type, no subscribers: the common case.
void BM_ScheduleTick_OneType(benchmark::State& state) {
  RunFrames(state, [](int i) { Simulation::Schedule<Ping>(0.0f)->payload = i; });
}
BENCHMARK(BM_ScheduleTick_OneType)->Unit(benchmark::kMicrosecond);

// Four event types in turn: the pool lookup by type each time.
void BM_ScheduleTick_FourTypes(benchmark::State& state) {
  RunFrames(state, [](int i) {
    switch (i & 3) {
      case 0: Simulation::Schedule<Ping>(0.0f)->payload = i; break;
      case 1: Simulation::Schedule<Pong>(0.0f)->value = float(i); break;
      case 2: Simulation::Schedule<Pang>(0.0f); break;
      default: Simulation::Schedule<Pung>(0.0f); break;
    }
  });
}
BENCHMARK(BM_ScheduleTick_FourTypes)->Unit(benchmark::kMicrosecond);

// Events due over the next second: the heap holds about 60 frames' worth (60,000) while 1,000 are added and 1,000
// come due every frame.
void BM_ScheduleTick_Spread(benchmark::State& state) {
  RunFrames(state, [](int i) { Simulation::Schedule<Ping>(float(i % 60) * kDt)->payload = i; });
}
BENCHMARK(BM_ScheduleTick_Spread)->Unit(benchmark::kMicrosecond);

// One subscriber on the type: the multicast copies its handler list on every call, which allocates.
void BM_ScheduleTick_OneSubscriber(benchmark::State& state) {
  int heard = 0;
  engine::EventToken token = Ping::OnExecute.Add([&heard](Ping& e) { heard += e.payload & 1; });
  RunFrames(state, [](int i) { Simulation::Schedule<Ping>(0.0f)->payload = i; });
  Ping::OnExecute.Remove(token);
  benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_ScheduleTick_OneSubscriber)->Unit(benchmark::kMicrosecond);

using bench::Scratch;

// An upgrade's save: Set of one level on the first-run data (the whole ~770-byte file written atomically: temp
// file, fsync, backup link, rename, directory fsync; the preferences are committed first).
void BM_DataManagerSet(benchmark::State& state) {
  Scratch dir("core-bench");
  engine::DataDir::Set(dir.path);
  engine::Preferences::Open(dir.path / "prefs.db");
  DataManager::ResetForTests();
  DataManager::Initialized();
  int level = 1;
  for (auto _ : state) DataManager::Set(DataName::PlayerSpeedLevel, ++level);
  DataManager::ResetForTests();
  engine::Preferences::Close();
  engine::DataDir::Reset();
}
BENCHMARK(BM_DataManagerSet)->Unit(benchmark::kMicrosecond);

// The same save without the disk: the JSON text alone.
void BM_DataManagerToJson(benchmark::State& state) {
  Data d;
  for (int i = 0; i < 5; ++i) d.marketData.emplace_back(i, 1, 1, 1, 1, 1);
  d.listInt = {{DataName::PlayerCapacityLevel, 1}, {DataName::PlayerSpeedLevel, 1}, {DataName::TutorialStep, 0}};
  for (auto _ : state) benchmark::DoNotOptimize(DataManager::ToJson(d));
}
BENCHMARK(BM_DataManagerToJson);

}  // namespace
