// Costs of the storage paths the game takes every frame or on every save: a preference write into the cache, a
// preference write with its commit, and an atomic save-file write of a typical size.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"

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

}  // namespace
