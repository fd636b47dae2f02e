// The autoplay level as a load: `shopgame --headless --autoplay` plays 10 minutes of game time on a fixed clock
// (1/60 s frames) and the benchmark reports how many game seconds pass per wall second (the counter
// game_s_per_wall_s; above 1 means faster than real time). The program is run as a separate process, exactly as
// a player or CI would run it, so that nothing of one run leaks into the next.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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

}  // namespace
