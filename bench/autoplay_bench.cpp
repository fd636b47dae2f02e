// The autoplay level as a load, on a fixed clock (1/60 s frames); each case reports how many game seconds pass per
// wall second (the counter game_s_per_wall_s; above 1 means faster than real time).
//  - BM_AutoplayTenMinutes: `shopgame --headless --autoplay` plays 10 minutes from a first run. The program is run
//    as a separate process, exactly as a player or CI would run it, so that nothing of one run leaks into the next.
//  - BM_AutoplayFullLevel: the bot plays the whole floor as a player has it late in the game: every unlock zone of
//    both shops' layouts bought (both shops open, every stand, both counters with their cashiers), 50 customers kept
//    alive by the two spawners (25 each; their totals are raised, since the floor's own stands and hires bring
//    fewer) and 10 hired workers (5 per shop). It runs in this process through the program's own session
//    (app::Session: headless frontend, storage thread, the bot), since a first run cannot start there.
//    BM_FullLevelWithoutBot runs the same floor with nobody at the joystick: the game's own share.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/autoplay/autoplay.h"
#include "app/options.h"
#include "app/session.h"
#include "bench_support.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/core/data_manager.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/economy/economy.h"
#include "game/mechanics/stations.h"
#include "level/layout.h"
#include "level/summary.h"

namespace {

constexpr double kGameSeconds = 600.0;  // ten minutes of play
constexpr const char* kFixedDt = "0.0166667";

std::filesystem::path GameBinary() {
  // Benchmarks live in <build>/bench/, the program in <build>/.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "shopgame";
}

void BM_AutoplayTenMinutes(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("shopgame-autoplay-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string cmd = "exec env -u DISPLAY SDL_AUDIODRIVER=dummy '" + GameBinary().string() +
                          "' --headless --autoplay --fixed-dt " + kFixedDt + " --seconds " +
                          std::to_string(kGameSeconds) + " --seed 1 --data-dir '" + (dir / "data").string() +
                          "' 2>/dev/null";
  std::string summary;
  for (auto _ : state) {
    std::filesystem::remove_all(dir / "data");  // every run starts as a first run
    const auto start = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("cannot start shopgame");
      break;
    }
    char line[2048];
    while (fgets(line, sizeof line, p))
      if (std::strncmp(line, "summary:", 8) == 0) summary = line;
    const int status = pclose(p);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || summary.empty()) {
      state.SkipWithError("shopgame --headless --autoplay failed");
      break;
    }
    state.SetIterationTime(wall);
    state.counters["game_s_per_wall_s"] = kGameSeconds / wall;
    state.counters["frames_per_wall_s"] = kGameSeconds * 60.0 / wall;
  }
  if (!summary.empty()) {
    while (!summary.empty() && (summary.back() == '\n' || summary.back() == '\r')) summary.pop_back();
    state.SetLabel(summary);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AutoplayTenMinutes)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);


namespace M = Tovaro::Mechanics;

constexpr int kFullCustomers = 50;            // alive at once, over both shops
constexpr int kFullWorkers = 10;              // hired, over both shops
constexpr double kFullWarmUpSeconds = 60.0;   // game time before measuring: the floor fills up
constexpr double kFullGameSeconds = 300.0;    // game time measured after the warm-up

// Plays the full floor described above; with `bot` false nobody holds the joystick (the workers still restock and
// the customers still buy), which shows what the game itself costs.
void FullLevel(benchmark::State& state, bool bot) {
  static std::string firstSummary[2];  // per case: the first run's summary, which every later run must repeat
  for (auto _ : state) {
    engine::Random::Seed(1);
    bench::GameStores stores("autoplay-full", bench::WholeFloor());
    app::Options o;
    o.dataDir = stores.path().string();
    o.headless = true;
    o.autoplay = bot;
    o.fixedDt = 0.0166667;
    o.seconds = kFullWarmUpSeconds + kFullGameSeconds;
    o.seed = 1;
    std::string error, summary;
    int status = 0, customers = 0, workersAtStart = 0, workers = 0;
    double measured = 0.0, wall = 0.0, mainCpuMs = 0.0;
    int scans = 0;
    {
      std::unique_ptr<app::Session> session = app::Session::Open(o, error, status);
      if (!session || !session->Frame()) {
        state.SkipWithError(("the session did not open: " + error).c_str());
        break;
      }
      engine::World& world = session->world();
      const bench::FloorShops floor = bench::FindFloorShops();
      const std::vector<M::CustomerSpawner*>& spawners = floor.spawners;
      const std::vector<M::WorkerHire*>& hires = floor.hires;
      if (std::count(spawners.begin(), spawners.end(), nullptr) || std::count(hires.begin(), hires.end(), nullptr)) {
        state.SkipWithError("a shop of the floor has no spawner or worker hire");
        break;
      }
      bench::CrowdTheFloor(floor, kFullCustomers, kFullWorkers);
      while (world.clock().time + 1e-6 < kFullWarmUpSeconds && session->Frame()) {
      }
      workersAtStart = int(world.FindObjectsOfType<M::Worker>().size());
      const double from = world.clock().time;
      const int scansBefore = app::autoplay::Driver::SceneScans(world);
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = bench::ThreadCpuMs();
      while (session->Frame()) {
      }
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      mainCpuMs = bench::ThreadCpuMs() - cpuStart;
      measured = world.clock().time - from;
      scans = app::autoplay::Driver::SceneScans(world) - scansBefore;
      for (M::CustomerSpawner* sp : spawners) customers += sp->AliveCount();
      workers = int(world.FindObjectsOfType<M::Worker>().size());
      level::Summary figures;
      if (!session->Finish(figures, error)) {
        state.SkipWithError(("the session did not finish: " + error).c_str());
        break;
      }
      summary = level::FormatSummary(figures);
    }
    bench::ResetGame();
    state.SetIterationTime(wall);
    state.counters["game_s_per_wall_s"] = wall > 0.0 ? measured / wall : 0.0;
    state.counters["frames_per_wall_s"] = wall > 0.0 ? measured * 60.0 / wall : 0.0;
    // The frame's own thread's CPU time per measured frame (bench::ThreadCpuMs).
    state.counters["main_cpu_us_per_frame"] = measured > 0.0 ? mainCpuMs * 1e3 / (measured * 60.0) : 0.0;
    state.counters["customers_alive"] = customers;
    // How often the bot had to scan the scene again (its structure changed), per measured frame.
    state.counters["bot_scans_per_frame"] = measured > 0.0 ? scans / (measured * 60.0) : 0.0;
    state.counters["workers_measured_from"] = workersAtStart;  // the bot may hire more while it plays
    state.counters["workers"] = workers;
    state.SetLabel(summary);
    std::string& first = firstSummary[bot ? 1 : 0];
    if (first.empty()) {
      first = summary;
    } else if (summary != first) {
      state.SkipWithError(("this run ended otherwise than the first (" + first + "): " + summary).c_str());
      break;
    }
  }
}
void BM_AutoplayFullLevel(benchmark::State& state) { FullLevel(state, true); }
void BM_FullLevelWithoutBot(benchmark::State& state) { FullLevel(state, false); }
// scripts/bench runs these five times each and reads their median: one run is about a second of wall time, and
// this kind of machine's speed swings by a quarter from one second to the next. Every run must end the same way
// (the same seed plays the same game), which FullLevel checks.
BENCHMARK(BM_AutoplayFullLevel)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FullLevelWithoutBot)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
