// Memory of the program over 30 minutes of game time with the autoplay bot, measured from outside: `shopgame` is
// spawned headless and in window mode (on the X display: run under `xvfb-run -a`; SDL's offscreen driver is no
// stand-in, its EGL surface grows by megabytes a frame with llvmpipe) and its /proc entries are read every kPollMs
// while it runs. Counters, in MB:
//   peak_rss_mb   the kernel's high-water mark of the resident set (VmHWM); in window mode the most resident set
//                 seen less the heap splitter's table
//   own_mb        the most resident anonymous memory seen (heap and anonymous mappings), without the GL driver's:
//                 headless that is RssAnon, all ours. In window mode the software driver (llvmpipe: LLVM compiling
//                 shaders, the rasteriser's bins) allocates on the same heap, so the run preloads libheap_split.so
//                 (heap_split.c), which tells each heap block's owner from its call stack; own_mb is then our live
//                 heap blocks plus the anonymous memory outside the allocator (thread stacks, our own mappings:
//                 all anonymous pages less what the allocator holds from the system, less the driver libraries'
//                 own anonymous pages (relocated data), less the splitter's bookkeeping). Free heap pages the
//                 allocator keeps are nobody's and left out
//   anon_mb       the most resident anonymous memory seen, all of it (RssAnon)
//   driver_heap_mb  window mode: the driver's live heap bytes at the moment own_mb peaked
//   gl_libs_mb    resident file-backed pages of the GL driver's mapped libraries (LLVM, the DRI driver, EGL/GLX,
//                 glapi, X and Wayland client libraries), at the moment own_mb peaked; reported apart
// The window run steps 0.25 s of game time a frame (the game's fixed steps stay 0.02 s), so that 30 game minutes are
// 7,200 rendered frames rather than 108,000 (a few minutes on llvmpipe).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

constexpr double kGameSeconds = 1800.0;  // thirty minutes of play
constexpr int kPollMs = 50;              // milliseconds between readings

std::filesystem::path GameBinary() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "shopgame";
}

// A "Key:   123 kB" line of /proc/<pid>/status, in kB; -1 when absent.
long StatusKb(const std::string& status, const char* key) {
  const size_t at = status.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(status.c_str() + at + std::char_traits<char>::length(key), nullptr, 10);
}

bool GlLibrary(const std::string& path) {
  static const char* const kNames[] = {"libLLVM", "_dri.so", "libgallium", "libGL", "libEGL", "libglapi",
                                       "libgbm", "libdrm", "libX11", "libxcb", "libwayland", "libvulkan",
                                       "libepoxy", "libelf", "libz3", "libsensors"};
  return std::any_of(std::begin(kNames), std::end(kNames),
                     [&](const char* n) { return path.find(n) != std::string::npos; });
}

// From /proc/<pid>/smaps, in kB: the resident pages of the GL driver's file-backed mappings (`glRss`), the
// anonymous pages in those mappings (`glAnon`: relocated data, written on load), every anonymous page of the
// process (`anon`), and the anonymous pages of the mapping that starts at `skip` (the heap splitter's table).
struct Smaps {
  long glRss = 0, glAnon = 0, anon = 0, skipped = 0;
};
Smaps ReadSmaps(pid_t pid, unsigned long long skip) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  bool gl = false, skipping = false;
  Smaps m;
  while (std::getline(in, line)) {
    // A mapping's header: "start-end perms offset dev inode [path]"; its fields follow as "Key: value kB".
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 17) {
      const size_t slash = line.find('/');
      gl = slash != std::string::npos && GlLibrary(line.substr(slash));
      skipping = skip != 0 && std::strtoull(line.c_str(), nullptr, 16) == skip;
    } else if (line.rfind("Rss:", 0) == 0) {
      if (gl) m.glRss += std::strtol(line.c_str() + 4, nullptr, 10);
    } else if (line.rfind("Anonymous:", 0) == 0) {
      const long kb = std::strtol(line.c_str() + 10, nullptr, 10);
      m.anon += kb;
      if (gl) m.glAnon += kb;
      if (skipping) m.skipped += kb;
    }
  }
  return m;
}

// What libheap_split.so publishes (heap_split.c's struct Counters).
struct HeapSplit {
  std::uint64_t oursLive, driverLive, oursPeak, driverPeak, tableAddr, tableLen, untracked, systemBytes;
};

HeapSplit ReadSplit(const std::string& path) {
  HeapSplit h{};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(&h), sizeof h);
  if (!in) h = HeapSplit{};
  return h;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void BM_PeakMemoryThirtyGameMinutes(benchmark::State& state, bool windowed) {
  if (windowed && !std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run under xvfb-run -a");
    return;
  }
  bench::Scratch scratch("memory");
  const std::string data = (scratch.path / "data").string();
  const std::string seconds = std::to_string(kGameSeconds);
  std::vector<std::string> args = {GameBinary().string(), "--autoplay", "--seed", "1", "--seconds", seconds,
                                   "--data-dir", data, "--fixed-dt", windowed ? "0.25" : "0.0166667"};
  if (!windowed) args.push_back("--headless");
  const std::string split = (scratch.path / "heap-split").string();
  const std::filesystem::path splitter = GameBinary().parent_path() / "bench" / "libheap_split.so";
  if (windowed && !std::filesystem::exists(splitter)) {
    state.SkipWithError("libheap_split.so is missing beside the benchmarks");
    return;
  }
  for (auto _ : state) {
    std::filesystem::remove_all(data);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (!windowed) unsetenv("DISPLAY");
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      if (windowed) {
        setenv("LD_PRELOAD", splitter.c_str(), 1);
        setenv("HEAP_SPLIT_COUNTERS", split.c_str(), 1);
      }
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (pid < 0) {
      state.SkipWithError("cannot start shopgame");
      return;
    }
    long hwm = 0, anon = 0, own = 0, gl = 0, driverHeap = 0;
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      const std::string st = Slurp("/proc/" + std::to_string(pid) + "/status");
      const long a = StatusKb(st, "RssAnon:");
      if (!windowed) {
        hwm = std::max(hwm, StatusKb(st, "VmHWM:"));
        anon = std::max(anon, a);
      }
      if (!windowed) {
        if (a > own) {
          own = a;
          gl = ReadSmaps(pid, 0).glRss;
        }
      } else {
        const HeapSplit h = ReadSplit(split);
        const Smaps m = ReadSmaps(pid, h.tableAddr);
        // The splitter's table is not the game's: the resident size is sampled without it (the kernel's
        // high-water mark would hold it).
        hwm = std::max(hwm, StatusKb(st, "VmRSS:") - m.skipped);
        anon = std::max(anon, a - m.skipped);
        const long driver = long(h.driverLive / 1024);
        const long outside = std::max(0L, m.anon - m.skipped - m.glAnon - long(h.systemBytes / 1024));
        const long mine = long(h.oursLive / 1024) + outside;
        if (mine > own) {
          own = mine;
          gl = m.glRss;
          driverHeap = driver;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("shopgame --autoplay failed");
      return;
    }
    state.SetIterationTime(wall);
    state.counters["peak_rss_mb"] = double(hwm) / 1024.0;
    state.counters["own_mb"] = double(own) / 1024.0;
    state.counters["anon_mb"] = double(anon) / 1024.0;
    if (windowed) state.counters["driver_heap_mb"] = double(driverHeap) / 1024.0;
    state.counters["gl_libs_mb"] = double(gl) / 1024.0;
  }
}
BENCHMARK_CAPTURE(BM_PeakMemoryThirtyGameMinutes, headless, false)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PeakMemoryThirtyGameMinutes, windowed, true)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
