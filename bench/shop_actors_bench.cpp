// The logic cost of one frame of the toy shop with 30 customers walking on the navmesh, queueing and paying: the
// game scene is loaded headless (no renderer), the spawner keeps 30 customers alive (one new customer every 0.2 s
// once a place frees), a hired cashier worker keeps the counter open, the stands are refilled as customers buy, and
// the money stack is cleared now and then as the player would collect it. After a minute of game time to fill the
// shop, each World::Step of 1/60 s is timed; the counters are the median and the 99th percentile in milliseconds,
// with the customers alive and the customers served while measuring. SHOP_BENCH_STATES=1 prints, at the end, how
// many customers are in each state and where the first three of the line stand (for a line that stops moving).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "engine/input/input.h"
#include "engine/nav/nav_agent.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/customer_states.h"
#include "game/economy/configuration.h"
#include "game/mechanics/stations.h"

namespace {

namespace M = Tovaro::Mechanics;

constexpr int kCustomers = 30;          // alive at once
constexpr float kDt = 1.0f / 60.0f;     // seconds per frame
constexpr float kWarmUpSeconds = 60.0f; // game time before measuring: the shop fills up
constexpr int kMeasuredFrames = 3600;   // one minute of game time
constexpr int kStackKeep = 40;          // tokens left on the money stack before clearing it

void BM_ToyShopThirtyCustomers(benchmark::State& state) {
  // The floor as a player has it after the first minutes: the two first stands and the counter bought.
  bench::GameStores stores("shop-actors", {"toy_circle_stand", "toy_cross_stand", "toy_cashier"});
  for (auto _ : state) {
    std::vector<double> ms;
    int served = 0, alive = 0;
    {
      bench::GameScene scene;
      engine::World& world = scene.world;
      world.Step(kDt);
      auto* spawner = world.FindObjectOfType<M::CustomerSpawner>();
      auto* cashier = world.FindObjectOfType<M::Cashier>();
      if (!spawner || !cashier) {
        state.SkipWithError("the toy shop has no spawner or counter");
        break;
      }
      spawner->total = kCustomers;
      spawner->createTime = 0.2f;
      spawner->w = 0.2f;
      cashier->AddCashierWorker();
      for (float t = 0; t < kWarmUpSeconds; t += kDt) {
        bench::Restock(world);
        bench::ClearMoney(cashier, kStackKeep);
        world.Step(kDt);
      }
      const int servedBefore = cashier->customersServed;
      ms.reserve(kMeasuredFrames);
      for (int i = 0; i < kMeasuredFrames; ++i) {
        bench::Restock(world);
        bench::ClearMoney(cashier, kStackKeep);
        const auto start = std::chrono::steady_clock::now();
        world.Step(kDt);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      served = cashier->customersServed - servedBefore;
      alive = spawner->AliveCount();
      if (std::getenv("SHOP_BENCH_STATES")) {
        std::map<std::string, int> states;
        for (M::CustomerStateMachine* m : world.FindObjectsOfType<M::CustomerStateMachine>()) ++states[m->currentState];
        for (auto& [k, v] : states) std::fprintf(stderr, "%s %d\n", k.c_str(), v);
        std::fprintf(stderr, "served before %d, line %d\n", servedBefore, cashier->customerQueue->Count());
        for (int i = 0; i < 3; ++i) {
          M::Customer* h = cashier->customerQueue->_customerHolderModel.customer[size_t(i)].Get();
          const glm::vec3 p = h->transform().position(), q = cashier->customerQueue->GetQueuePos(i);
          std::fprintf(stderr, "place %d: %s at (%.2f %.2f %.2f) place (%.2f %.2f %.2f) bags %d\n", i,
                       h->stateMachine->currentState.c_str(), p.x, p.y, p.z, q.x, q.y, q.z, h->bagHolder->Count());
          const engine::NavAgent* a = h->_agent.Get();
          const glm::vec3 d = a->destination();
          std::fprintf(stderr, "  agent: on mesh %d path %d status %d stopped %d remaining %.2f dest (%.2f %.2f %.2f) speed %.2f\n",
                       a->isOnNavMesh(), a->hasPath(), int(a->pathStatus()), a->isStopped(), a->remainingDistance(), d.x,
                       d.y, d.z, a->speed);
        }
      }
    }
    std::sort(ms.begin(), ms.end());
    state.SetIterationTime(ms.empty() ? 0.0 : ms[ms.size() / 2] / 1000.0);
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    state.counters["customers_alive"] = alive;
    state.counters["served_per_minute"] = served;
    bench::ResetGame();
  }
}
BENCHMARK(BM_ToyShopThirtyCustomers)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
