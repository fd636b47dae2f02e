// The logic cost of one frame of the whole floor as a player has it late in the game: every unlock zone of the
// layout bought (so every stand, the counter with its hired cashier, the scenery), 50 customers kept alive by the
// spawner (one new one every 0.2 s once a place frees) and 10 hired workers restocking the stands from the shelf.
// The game scene is loaded headless (no renderer). After a minute of game time to fill the floor, each World::Step
// of 1/60 s is timed; the counters are the median and the 99th percentile in milliseconds, with the customers and
// workers alive while measuring. The money stack is cleared now and then, as the player would collect it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_support.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/core/data_manager.h"
#include "game/core/simulation.h"
#include "game/economy/economy.h"
#include "game/mechanics/stations.h"
#include "level/game_scene.h"
#include "level/layout.h"

namespace {

namespace M = Tovaro::Mechanics;

constexpr int kCustomers = 50;           // alive at once
constexpr int kWorkers = 10;             // hired
constexpr float kDt = 1.0f / 60.0f;      // seconds per frame
constexpr float kWarmUpSeconds = 60.0f;  // game time before measuring: the floor fills up
constexpr int kMeasuredFrames = 3600;    // one minute of game time
constexpr int kStackKeep = 40;           // tokens left on the money stack before clearing it

void ClearMoney(M::Cashier* cashier) {
  M::TokenController* c = cashier ? cashier->_tokenController.Get() : nullptr;
  M::TokenHolder* stack = c ? c->Holder() : nullptr;
  while (stack && stack->TokensCount() > kStackKeep) stack->PopDestroy();
}

void BM_WholeFloorFiftyCustomersTenWorkers(benchmark::State& state) {
  engine::Log::SetStderr(false);
  bench::Scratch scratch("level");
  engine::DataDir::Set(scratch.path);
  engine::Preferences::Open(scratch.path / "prefs.db");
  for (const level::UnlockZonePlan& z : level::LoadToyShopLayout().unlockZones)
    engine::Preferences::Instance().SetInt(z.item, 1);
  Tovaro::Core::Simulation::ResetForTests();
  DataManager::ResetForTests();
  for (auto _ : state) {
    std::vector<double> ms;
    int customers = 0, workers = 0;
    {
      engine::World world;
      world.MakeCurrent();
      level::RegisterGameScene();
      world.LoadScene(level::kGameScene);
      world.Step(kDt);
      auto* spawner = world.FindObjectOfType<M::CustomerSpawner>();
      auto* cashier = world.FindObjectOfType<M::Cashier>();
      auto* hire = world.FindObjectOfType<M::WorkerHire>();
      if (!spawner || !cashier || !hire) {
        state.SkipWithError("the floor has no spawner, counter or worker hire");
        break;
      }
      spawner->total = kCustomers;
      spawner->createTime = 0.2f;
      spawner->w = 0.2f;
      for (int i = 0; i < kWorkers; ++i) hire->SpawnHelper();
      for (float t = 0; t < kWarmUpSeconds; t += kDt) {
        ClearMoney(cashier);
        world.Step(kDt);
      }
      ms.reserve(kMeasuredFrames);
      for (int i = 0; i < kMeasuredFrames; ++i) {
        ClearMoney(cashier);
        const auto start = std::chrono::steady_clock::now();
        world.Step(kDt);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      customers = spawner->AliveCount();
      workers = int(world.FindObjectsOfType<M::Worker>().size());
      for (engine::SceneObject* root : world.RootObjects()) world.DestroyImmediate(root);
    }
    std::sort(ms.begin(), ms.end());
    state.SetIterationTime(ms.empty() ? 0.0 : ms[ms.size() / 2] / 1000.0);
    state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
    state.counters["p99_ms"] = ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    state.counters["customers_alive"] = customers;
    state.counters["workers"] = workers;
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    Nubra::Economy::Economy::ResetForTests();
  }
  engine::Preferences::Close();
  engine::DataDir::Reset();
}
BENCHMARK(BM_WholeFloorFiftyCustomersTenWorkers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
