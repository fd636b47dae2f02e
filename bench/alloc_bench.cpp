// Heap allocations per frame in steady state, counted by the counting allocator (this program links it): the
// game scene (the current level) is loaded, played for two minutes of game time with its customers coming, buying
// and paying (the stands refilled and the money stack cleared between frames, as a player would), then 600 more
// frames are counted. Each frame is the World's step and, when an offscreen GL context can be made, the renderer's
// frame of that world. Counters: allocs_per_frame (the figure, both together), logic_allocs_per_frame,
// render_allocs_per_frame, and frames_allocating (frames with at least one allocation). What allocates can be
// traced with ALLOC_BENCH_TRAP=1 under a debugger: the counted window then raises SIGTRAP at each allocation.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_support.h"
#include "engine/scene/world.h"
#include "game/actors/cashier.h"
#include "platform/gl/gl_util.h"
#include "platform/gl/gl_window.h"
#include "platform/gl/renderer.h"

namespace {

namespace M = Tovaro::Mechanics;

constexpr float kDt = 1.0f / 60.0f;      // seconds per frame
constexpr float kWarmUpSeconds = 120.0f; // game time before counting: customers come, buy and pay
constexpr int kCountedFrames = 600;      // ten seconds of game time
constexpr int kStackKeep = 40;           // tokens left on the money stack before clearing it
const glm::ivec2 kScreen{1080, 1920};    // pixels of the offscreen target

void ClearMoney(engine::World& w) {
  for (M::Cashier* cashier : w.FindObjectsOfType<M::Cashier>()) bench::ClearMoney(cashier, kStackKeep);
}

void BM_SteadyStateFrame(benchmark::State& state) {
  bench::GameStores stores("alloc");
  std::string error;
  std::unique_ptr<platform::GlWindow> window = bench::OffscreenWindow(error);
  for (auto _ : state) {
    uint64_t logic = 0, render = 0;
    int allocating = 0;
    {
      bench::GameScene scene(kScreen);
      engine::World& world = scene.world;
      std::unique_ptr<platform::Renderer> renderer;
      platform::RenderTarget target;
      if (window) {
        renderer = std::make_unique<platform::Renderer>(window->api());
        target.Resize(kScreen);
        target.Bind();
      }
      for (float t = 0; t < kWarmUpSeconds; t += kDt) {
        bench::Restock(world);
        ClearMoney(world);
        world.Step(kDt);
        if (renderer) renderer->Render(world, kScreen);
      }
      const bool trap = std::getenv("ALLOC_BENCH_TRAP") != nullptr;
      for (int i = 0; i < kCountedFrames; ++i) {
        bench::Restock(world);
        ClearMoney(world);
        const uint64_t a0 = bench::Allocations();
        bench::TrapAllocations(trap);
        world.Step(kDt);
        const uint64_t a1 = bench::Allocations();
        if (renderer) renderer->Render(world, kScreen);
        bench::TrapAllocations(false);
        const uint64_t a2 = bench::Allocations();
        logic += a1 - a0;
        render += a2 - a1;
        allocating += a2 > a0 ? 1 : 0;
      }
    }
    state.counters["allocs_per_frame"] = double(logic + render) / kCountedFrames;
    state.counters["logic_allocs_per_frame"] = double(logic) / kCountedFrames;
    state.counters["render_allocs_per_frame"] = double(render) / kCountedFrames;
    state.counters["frames_allocating"] = allocating;
    state.SetLabel(window ? "logic and renderer" : "logic only (no GL context: " + error + ")");
    bench::ResetGame();
  }
}
BENCHMARK(BM_SteadyStateFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
