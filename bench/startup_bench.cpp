// Start-up time of the program itself, measured from outside: from spawning `shopgame` to its first presented
// frame in window mode, on the X display (needs one: run as `xvfb-run -a build/bench/startup_bench`) and on SDL's
// offscreen driver (runs anywhere), and the whole run of a headless one-frame screenshot.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path GameBinary() {
  // Benchmarks live in <build>/bench/, the program in <build>/.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "shopgame";
}

std::filesystem::path Scratch() {
  const auto p = std::filesystem::temp_directory_path() / ("shopgame-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(p);
  return p;
}

using SteadyNs = long long;
SteadyNs NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// `offscreen`: SDL's offscreen video driver (EGL, no display); otherwise the X display (Xvfb). The counter
// median_ms is the figure to quote: single runs on a shared machine scatter.
void BM_SpawnToFirstPresentedFrame(benchmark::State& state, bool offscreen) {
  if (!offscreen && !std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run -a");
    return;
  }
  const auto dir = Scratch();
  const std::string video = offscreen ? "-u DISPLAY SDL_VIDEODRIVER=offscreen " : "";
  const std::string cmd = "exec env " + video + "SDL_AUDIODRIVER=dummy '" + GameBinary().string() + "' --data-dir '" +
                          (dir / "data").string() + "' --seconds 0.01 --fixed-dt 0.02 --verbose 2>&1";
  std::vector<double> ms;
  for (auto _ : state) {
    const SteadyNs start = NowNs();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
      state.SkipWithError("cannot start shopgame");
      break;
    }
    SteadyNs presented = 0;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
      if (const char* at = std::strstr(line, "(steady clock ")) presented = std::atoll(at + 14);
    }
    const int status = pclose(p);
    if (presented == 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("shopgame did not present a frame");
      break;
    }
    state.SetIterationTime(double(presented - start) * 1e-9);
    ms.push_back(double(presented - start) * 1e-6);
  }
  if (!ms.empty()) {
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_SpawnToFirstPresentedFrame, xvfb, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);
BENCHMARK_CAPTURE(BM_SpawnToFirstPresentedFrame, offscreen, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);

void BM_HeadlessScreenshotRun(benchmark::State& state) {
  const auto dir = Scratch();
  const std::string cmd = "exec env -u DISPLAY '" + GameBinary().string() + "' --headless --data-dir '" +
                          (dir / "data").string() + "' --seconds 0.02 --fixed-dt 0.02 --screenshot '" +
                          (dir / "shot.png").string() + "' > /dev/null 2>&1";
  for (auto _ : state) {
    const SteadyNs start = NowNs();
    const int status = std::system(cmd.c_str());
    const SteadyNs end = NowNs();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("shopgame --headless --screenshot failed");
      break;
    }
    state.SetIterationTime(double(end - start) * 1e-9);
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_HeadlessScreenshotRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
