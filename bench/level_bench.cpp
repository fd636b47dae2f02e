// The logic cost of one frame of the whole floor as a player has it late in the game: every unlock zone of both
// shops' layouts bought (so both shops open, every stand, both counters with their hired cashiers, the scenery),
// 50 customers kept alive by the two spawners (25 each; the bench raises their totals, since the floor's own stands
// and hires bring fewer; one new one every 0.2 s once a place frees) and 10 hired workers (5 per shop) restocking
// the stands from the shelves. Every second of game time money comes in (as collecting a stack gives it) and a
// staff upgrade is bought every 2.5 s in one of the shops (taking turns, each upgrade up to its last level: 24 in
// the minute), so the balance, the HUD, the saved game and the upgrade events all move while measuring.
// The game scene is loaded headless (no renderer). After a minute of game time to fill the floor, each World::Step
// of 1/60 s is timed; the counters are the median, the 99th and 99.9th percentiles and the maximum in milliseconds,
// with the customers and workers alive while measuring. The money stacks are cleared now and then. As in the game,
// preference commits and save writes go to the storage thread, and the preferences are ticked once a frame (inside
// the timed frame: handing a commit over is the frame's cost). With LEVEL_BENCH_SLOW=<ms> set, every measured
// frame slower than that is listed on stderr with what happened in it, to tell spikes from noise, and with its start
// and end on the monotonic clock (steady_clock), to pick its samples out of `perf record -k mono`. The cpu_* counters
// are the same percentiles of the main thread's own CPU time per frame: on a loaded machine the wall-clock figures
// also hold the time the thread waited for a core, which these leave out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/storage/storage_thread.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/core/data_manager.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/progression/upgrade_system.h"
#include "game/economy/economy.h"
#include "game/mechanics/stations.h"
#include "level/game_scene.h"
#include "level/layout.h"

namespace {

namespace M = Tovaro::Mechanics;

constexpr int kCustomers = 50;           // alive at once, over both shops
constexpr int kWorkers = 10;             // hired, over both shops
constexpr int kLastLevel = 5;            // the staff tables' highest level: no purchase beyond it
constexpr int kIncome = 400;             // money that comes in each second
constexpr double kPurchaseSeconds = 2.5; // between two upgrade purchases: the 24 of the tables spread over the minute
constexpr float kDt = 1.0f / 60.0f;      // seconds per frame
constexpr float kWarmUpSeconds = 60.0f;  // game time before measuring: the floor fills up
constexpr int kMeasuredFrames = 3600;    // one minute of game time
constexpr int kStackKeep = 40;           // tokens left on the money stack before clearing it

// One staff upgrade bought with money, in turn over the shops and the four upgrades, skipping those at their last
// level; false when everything is bought.
bool BuyNextUpgrade(const std::vector<Shop*>& shops, int& turn) {
  using Name = MarketDataName;
  const Name names[] = {Name::HelperMoveSpeedLevel, Name::HelperCapacityLevel, Name::WorkerSpeedLevel};
  for (int tries = 0; tries < int(shops.size()) * 3; ++tries, ++turn) {
    auto* system = dynamic_cast<WorkerUpgradeSystem*>(shops[size_t(turn) % shops.size()]->upgradeSystem.get());
    const Name name = names[size_t(turn / int(shops.size())) % 3];
    if (!system || DataManager::GetOfficeInt(system->GetShopIndex(), name) >= kLastLevel) continue;
    if (name == Name::HelperMoveSpeedLevel) system->UpgradeWorkerSpeed(true);
    if (name == Name::HelperCapacityLevel) system->UpgradeWorkerCapacity(true);
    if (name == Name::WorkerSpeedLevel) system->UpgradeCashierSpeed(true);
    ++turn;
    return true;
  }
  return false;
}

void BM_WholeFloorFiftyCustomersTenWorkers(benchmark::State& state) {
  bench::GameStores stores("level", bench::WholeFloor(), /*storageThread=*/true);
  for (auto _ : state) {
    std::vector<double> ms, cpu;
    int customers = 0, workers = 0, purchases = 0, served = 0;
    {
      bench::GameScene scene;
      engine::World& world = scene.world;
      world.Step(kDt);
      const bench::FloorShops floor = bench::FindFloorShops();
      const std::vector<Shop*>& shops = floor.shops;
      const std::vector<M::CustomerSpawner*>& spawners = floor.spawners;
      const std::vector<M::Cashier*>& cashiers = floor.cashiers;
      const std::vector<M::WorkerHire*>& hires = floor.hires;
      if (std::count(spawners.begin(), spawners.end(), nullptr) ||
          std::count(cashiers.begin(), cashiers.end(), nullptr) || std::count(hires.begin(), hires.end(), nullptr)) {
        state.SkipWithError("a shop of the floor has no spawner, counter or worker hire");
        break;
      }
      bench::CrowdTheFloor(floor, kCustomers, kWorkers);
      auto money = Nubra::Economy::Economy::GetPlayerBalance("moneycurrency");
      auto income = money ? Nubra::Economy::Economy::CreateCurrencyInstance(money->CurrencyDefinition, kIncome) : nullptr;
      int turn = 0;
      double nextIncome = 0.0, nextPurchase = 0.0;  // game times, set when measuring starts
      auto moneyAndPurchases = [&] {
        const double now = world.clock().time;
        if (now >= nextIncome) {
          nextIncome += 1.0;
          if (income) Nubra::Economy::Economy::IncrementBalance(income);
        }
        if (now >= nextPurchase) {
          nextPurchase += kPurchaseSeconds;
          purchases += BuyNextUpgrade(shops, turn) ? 1 : 0;
        }
      };
      auto step = [&] {
        world.Step(kDt);
        engine::Preferences::Instance().Tick(world.clock().time);
      };
      for (float t = 0; t < kWarmUpSeconds; t += kDt) {
        for (M::Cashier* c : cashiers) bench::ClearMoney(c, kStackKeep);
        step();
      }
      nextIncome = nextPurchase = world.clock().time;
      ms.reserve(kMeasuredFrames);
      cpu.reserve(kMeasuredFrames);
      const char* slow = std::getenv("LEVEL_BENCH_SLOW");
      const double slowMs = slow ? std::atof(slow) : 0.0;
      for (int i = 0; i < kMeasuredFrames; ++i) {
        for (M::Cashier* c : cashiers) bench::ClearMoney(c, kStackKeep);
        const int bought = purchases;
        const size_t objectsBefore = world.componentCount();
        const double cpuStart = bench::ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        moneyAndPurchases();
        const auto stepped = std::chrono::steady_clock::now();
        step();
        const auto end = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        cpu.push_back(bench::ThreadCpuMs() - cpuStart);
        if (slowMs > 0.0 && ms.back() > slowMs)
          std::fprintf(stderr, "frame %d: %.3f ms (cpu %.3f ms), of which %.3f ms money and purchase%s; components "
                       "%zu -> %zu; monotonic %.6f to %.6f s\n", i, ms.back(), cpu.back(),
                       std::chrono::duration<double, std::milli>(stepped - start).count(),
                       purchases > bought ? " (an upgrade bought)" : "", objectsBefore, world.componentCount(),
                       std::chrono::duration<double>(start.time_since_epoch()).count(),
                       std::chrono::duration<double>(end.time_since_epoch()).count());
      }
      for (M::CustomerSpawner* sp : spawners) customers += sp->AliveCount();
      workers = int(world.FindObjectsOfType<M::Worker>().size());
      for (M::Cashier* c : cashiers) served += c->customersServed;
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    state.SetIterationTime(ms.empty() ? 0.0 : ms[ms.size() / 2] / 1000.0);
    state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
    auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(double(ms.size()) * q))]; };
    state.counters["p99_ms"] = at(0.99);
    state.counters["p999_ms"] = at(0.999);
    state.counters["max_ms"] = ms.empty() ? 0.0 : ms.back();
    auto cpuAt = [&](double q) { return cpu.empty() ? 0.0 : cpu[std::min(cpu.size() - 1, size_t(double(cpu.size()) * q))]; };
    state.counters["cpu_median_ms"] = cpuAt(0.5);
    state.counters["cpu_p99_ms"] = cpuAt(0.99);
    state.counters["cpu_max_ms"] = cpu.empty() ? 0.0 : cpu.back();
    state.counters["purchases"] = purchases;
    state.counters["served"] = served;
    state.counters["customers_alive"] = customers;
    state.counters["workers"] = workers;
    bench::ResetGame();
  }
}
BENCHMARK(BM_WholeFloorFiftyCustomersTenWorkers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
