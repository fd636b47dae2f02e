// Costs of the storage paths the game takes every frame or on every save: a preference write into the cache, a
// preference write with its commit, and an atomic save-file write of a typical size; and steady autoplay with the
// money changing every second, with the storage thread and without it (every write in the frame, as before the
// thread): logic per frame (p50, p99, p99.9, max) and the fsyncs, by the thread that ran them.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "app/options.h"
#include "app/session.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/storage/storage_thread.h"
#include "game/core/data_manager.h"
#include "game/core/simulation.h"
#include "game/economy/economy.h"

// Every fsync and fdatasync of the program (SQLite's and AtomicWrite's) passes here: counted by the thread that
// made it (the main thread's id is the process id), then done.
namespace {
std::atomic<long> g_mainSyncs{0};
std::atomic<long> g_otherSyncs{0};
void CountSync() {
  (static_cast<pid_t>(syscall(SYS_gettid)) == getpid() ? g_mainSyncs : g_otherSyncs).fetch_add(1);
}
}  // namespace

extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  CountSync();
  return real(fd);
}
extern "C" int fdatasync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  CountSync();
  return real(fd);
}

namespace {

namespace fs = std::filesystem;

using bench::Scratch;

// SetInt into the cache only (the store is flushed at most once a second, so this is the per-frame cost).
void BM_PreferenceSetInt(benchmark::State& state) {
  Scratch dir("storage-bench");
  engine::Preferences::Open(dir.path / "prefs.db");
  auto& prefs = engine::Preferences::Instance();
  int i = 0;
  for (auto _ : state) prefs.SetInt("moneycurrency", ++i);
  engine::Preferences::Close();
}
BENCHMARK(BM_PreferenceSetInt);

// SetInt followed by Flush: one transaction, synced (synchronous=FULL), the cost of each commit.
void BM_PreferenceSetIntFlush(benchmark::State& state) {
  Scratch dir("storage-bench");
  engine::Preferences::Open(dir.path / "prefs.db");
  auto& prefs = engine::Preferences::Instance();
  int i = 0;
  for (auto _ : state) {
    prefs.SetInt("moneycurrency", ++i);
    prefs.Flush();
  }
  engine::Preferences::Close();
}
BENCHMARK(BM_PreferenceSetIntFlush)->Unit(benchmark::kMicrosecond);

// An atomic write of a ~400-byte save file over an existing one (temp, fsync, backup link, rename, dir fsync).
void BM_AtomicWrite400B(benchmark::State& state) {
  Scratch dir("storage-bench");
  const fs::path file = dir.path / "Data";
  std::string bytes = "{\"marketData\":[";
  for (int office = 0; office < 5; ++office) {
    if (office) bytes += ',';
    bytes += "{\"shopIndex\":" + std::to_string(office) +
             ",\"workerCount\":1,\"workerSpeed\":1,\"workerCapacity\":1,\"cashierSpeed\":1,\"unused\":1}";
  }
  bytes += "],\"listInt\":[{\"key\":1,\"value\":1},{\"key\":0,\"value\":1},{\"key\":2,\"value\":0}],";
  bytes += "\"listFloat\":[],\"listString\":[]}";
  bytes.resize(400, ' ');
  engine::AtomicWrite(file, bytes);
  for (auto _ : state) engine::AtomicWrite(file, bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_AtomicWrite400B)->Unit(benchmark::kMicrosecond);

// Steady autoplay: the bot plays the game scene on a 1/60 s clock after a warm-up in which it builds the first
// zones; every game second the balance changes (a collected token) and the preferences' once-a-second commit is
// due (Tick is fed the game clock, so that a commit a second happens at any speed), and every five game seconds
// the save file is written (as a purchase does). Logic per frame is World::Step plus the preferences' Tick.
// Arg 1: with the storage thread; 0: without it (every commit and save in the frame).
void BM_SteadyAutoplayStorage(benchmark::State& state) {
  constexpr double kDt = 1.0 / 60.0;        // game seconds per frame
  constexpr double kWarmUp = 120.0;         // game seconds before measuring (the bot's first purchases)
  constexpr double kMeasured = 300.0;       // game seconds measured
  constexpr double kSaveEvery = 5.0;        // game seconds between save file writes
  const bool threaded = state.range(0) != 0;
  engine::Log::SetStderr(false);
  for (auto _ : state) {
    Scratch scratch("storage-steady");
    engine::DataDir::Set(scratch.path);
    engine::Preferences::Open(scratch.path / "prefs.db");
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    app::Options o;
    o.headless = true;
    o.autoplay = true;
    o.fixedDt = kDt;
    std::string error;
    int status = 0;
    std::unique_ptr<app::Session> session = app::Session::Open(o, error, status);
    if (!session) {
      state.SkipWithError(("cannot open the session: " + error).c_str());
      break;
    }
    if (!threaded) engine::StorageThread::Stop(std::chrono::seconds(10));
    engine::World& world = session->world();
    double t = 0;
    auto frame = [&] {
      world.Step(float(kDt));
      engine::Preferences::Instance().Tick(t);
      t += kDt;
    };
    while (t < kWarmUp) frame();
    std::vector<double> ms;
    ms.reserve(size_t(kMeasured / kDt) + 1);
    const long main0 = g_mainSyncs.load(), other0 = g_otherSyncs.load();
    double nextSecond = t, nextSave = t + kSaveEvery;
    const double end = t + kMeasured;
    while (t < end) {
      const auto a = std::chrono::steady_clock::now();
      if (t >= nextSecond) {
        Nubra::Economy::Economy::IncrementBalance("money_token");
        nextSecond += 1.0;
      }
      if (t >= nextSave) {
        DataManager::Set(DataName::TutorialStep, std::max(0, DataManager::GetInt(DataName::TutorialStep)));
        nextSave += kSaveEvery;
      }
      frame();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    engine::StorageThread::Wait(std::chrono::seconds(10));
    const long onMain = g_mainSyncs.load() - main0, elsewhere = g_otherSyncs.load() - other0;
    session.reset();
    engine::Preferences::Close();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    Nubra::Economy::Economy::ResetForTests();
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    state.counters["logic_p50_ms"] = at(0.5);
    state.counters["logic_p99_ms"] = at(0.99);
    state.counters["logic_p999_ms"] = at(0.999);
    state.counters["logic_max_ms"] = ms.back();
    state.counters["fsyncs_per_game_s"] = double(onMain + elsewhere) / kMeasured;
    state.counters["fsyncs_main_thread"] = double(onMain);
    state.SetLabel(threaded ? "storage thread" : "in the frame");
  }
}
BENCHMARK(BM_SteadyAutoplayStorage)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
