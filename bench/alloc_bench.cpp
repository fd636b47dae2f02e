// Heap allocations per frame in steady state, counted by the replaced operator new below (this program only): the
// game scene (the current level) is loaded, played for two minutes of game time with its customers coming, buying
// and paying (the stands refilled and the money stack cleared between frames, as a player would), then 600 more
// frames are counted. Each frame is the World's step and, when an offscreen GL context can be made, the renderer's
// frame of that world. Counters: allocs_per_frame (the figure, both together), logic_allocs_per_frame,
// render_allocs_per_frame, and frames_allocating (frames with at least one allocation). What allocates can be
// traced with ALLOC_BENCH_TRAP=1 under a debugger: the counted window then raises SIGTRAP at each allocation.
#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "bench_support.h"
#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/core/data_manager.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/economy/economy.h"
#include "game/mechanics/stations.h"
#include "level/game_scene.h"
#include "platform/gl/gl_util.h"
#include "platform/gl/gl_window.h"
#include "platform/gl/renderer.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<bool> g_trap{false};
}  // namespace

// Counting allocator for the whole program (the nothrow forms call these). Kept out of line: inlined, g++ pairs the
// free below with the new-expression at the call site and warns of a mismatch.
__attribute__((noinline)) void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (g_trap.load(std::memory_order_relaxed)) std::raise(SIGTRAP);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n) { return operator new(n); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace M = Tovaro::Mechanics;

constexpr float kDt = 1.0f / 60.0f;      // seconds per frame
constexpr float kWarmUpSeconds = 120.0f; // game time before counting: customers come, buy and pay
constexpr int kCountedFrames = 600;      // ten seconds of game time
constexpr int kStackKeep = 40;           // tokens left on the money stack before clearing it
const glm::ivec2 kScreen{1080, 1920};    // pixels of the offscreen target

void Restock(engine::World& w) {
  auto* model = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  for (M::Stand* s : w.FindObjectsOfType<M::Stand>()) {
    M::ToyHolder* goods = s->_toyHolder.Get();
    if (goods && goods->Count() < goods->capacity && model->toyFactory) goods->Push(model->toyFactory->Create());
  }
}

void ClearMoney(engine::World& w) {
  for (M::Cashier* cashier : w.FindObjectsOfType<M::Cashier>()) {
    M::TokenController* c = cashier->_tokenController.Get();
    M::TokenHolder* stack = c ? c->Holder() : nullptr;
    while (stack && stack->TokensCount() > kStackKeep) stack->PopDestroy();
  }
}

void BM_SteadyStateFrame(benchmark::State& state) {
  engine::Log::SetStderr(false);
  bench::Scratch scratch("alloc");
  engine::DataDir::Set(scratch.path);
  engine::Preferences::Open(scratch.path / "prefs.db");
  Tovaro::Core::Simulation::ResetForTests();
  DataManager::ResetForTests();

  platform::WindowConfig cfg;
  cfg.width = 64;
  cfg.height = 64;
  cfg.offscreen = true;
  std::string error;
  std::unique_ptr<platform::GlWindow> window = platform::GlWindow::Create(cfg, error);
  for (auto _ : state) {
    uint64_t logic = 0, render = 0;
    int allocating = 0;
    {
      engine::World world;
      world.MakeCurrent();
      engine::Camera::SetScreenSize(kScreen.x, kScreen.y);
      level::RegisterGameScene();
      world.LoadScene(level::kGameScene);
      std::unique_ptr<platform::Renderer> renderer;
      platform::RenderTarget target;
      if (window) {
        renderer = std::make_unique<platform::Renderer>(window->api());
        target.Resize(kScreen);
        target.Bind();
      }
      for (float t = 0; t < kWarmUpSeconds; t += kDt) {
        Restock(world);
        ClearMoney(world);
        world.Step(kDt);
        if (renderer) renderer->Render(world, kScreen);
      }
      const bool trap = std::getenv("ALLOC_BENCH_TRAP") != nullptr;
      for (int i = 0; i < kCountedFrames; ++i) {
        Restock(world);
        ClearMoney(world);
        const uint64_t a0 = g_allocations.load();
        g_trap = trap;
        world.Step(kDt);
        const uint64_t a1 = g_allocations.load();
        if (renderer) renderer->Render(world, kScreen);
        g_trap = false;
        const uint64_t a2 = g_allocations.load();
        logic += a1 - a0;
        render += a2 - a1;
        allocating += a2 > a0 ? 1 : 0;
      }
      for (engine::SceneObject* root : world.RootObjects()) world.DestroyImmediate(root);
    }
    state.counters["allocs_per_frame"] = double(logic + render) / kCountedFrames;
    state.counters["logic_allocs_per_frame"] = double(logic) / kCountedFrames;
    state.counters["render_allocs_per_frame"] = double(render) / kCountedFrames;
    state.counters["frames_allocating"] = allocating;
    state.SetLabel(window ? "logic and renderer" : "logic only (no GL context: " + error + ")");
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    Nubra::Economy::Economy::ResetForTests();
  }
  window.reset();
  engine::Preferences::Close();
  engine::DataDir::Reset();
}
BENCHMARK(BM_SteadyStateFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
