#pragma once
// Shared by the benchmark programs: a scratch folder, the game's stores and scene as the game benchmarks set them
// up, the player's chores between frames, an offscreen GL window, and the counting allocator's reading.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <glm/glm.hpp>

#include "engine/scene/world.h"
#include "platform/gl/gl_window.h"

class Shop;
namespace Tovaro::Mechanics {
class Cashier;
class CustomerSpawner;
class WorkerHire;
}  // namespace Tovaro::Mechanics

namespace bench {

// A scratch directory under $TMPDIR (else /tmp), removed afterwards. Benchmarks that sync measure that disk.
struct Scratch {
  std::filesystem::path path;
  explicit Scratch(const std::string& prefix = "bench") {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr) path = buf.data();
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

// ---- the game's stores and scene ----

// The game's stores on a scratch folder, for as long as this lives: logging kept off the terminal (it shows the
// figures), the folder made the game's data folder, the preference store opened in it (the storage thread started
// first when asked, so that commits and save writes leave the frame as in the game), the `owned` items set owned
// (bought unlock zones: the scene loads with them built), and the simulation and the saved game reset so that the
// scene starts from those stores. The destructor undoes it in reverse (the storage thread gets at most 10 s to
// finish its queue).
class GameStores {
 public:
  explicit GameStores(const std::string& prefix, const std::vector<std::string>& owned = {},
                      bool storageThread = false);
  ~GameStores();
  GameStores(const GameStores&) = delete;
  GameStores& operator=(const GameStores&) = delete;
  const std::filesystem::path& path() const { return scratch_.path; }

 private:
  Scratch scratch_;
  bool storageThread_;
};

// Every unlock zone of both shops' layouts, as GameStores' `owned`: the whole floor as a player has it late in the
// game (both shops open, every stand, both counters with their cashiers, the scenery).
std::vector<std::string> WholeFloor();

// The game's singletons reset: the simulation (events, models), the saved game and the economy. Between two
// iterations that each load the scene afresh, and before the stores close.
void ResetGame();

// The game's scene loaded into a world of its own, made current; `screen` (pixels) is the camera's screen when
// the frames are rendered. The destructor destroys the scene's objects at once, while the world still stands.
class GameScene {
 public:
  explicit GameScene(std::optional<glm::ivec2> screen = std::nullopt);
  ~GameScene();
  GameScene(const GameScene&) = delete;
  GameScene& operator=(const GameScene&) = delete;
  engine::World world;
};

// The floor's two shops (the toy shop, then the shoe shop) with what the benchmarks drive in them; an entry is
// null where the shop, or that part of it, is missing.
struct FloorShops {
  std::vector<Shop*> shops;
  std::vector<Tovaro::Mechanics::CustomerSpawner*> spawners;
  std::vector<Tovaro::Mechanics::Cashier*> cashiers;
  std::vector<Tovaro::Mechanics::WorkerHire*> hires;
};
// The shops of the current scene's market model (both entries null without one).
FloorShops FindFloorShops();
// `customers` alive at once over the shops' spawners (an equal share each; a new one every 0.2 s once a place
// frees) and `workers` hired over the shops (an equal share each, through the shops' hire upgrades, so that they
// come on the next frame and the floor then has all the workers its hire levels allow). Every spawner and hire is there.
void CrowdTheFloor(const FloorShops& floor, int customers, int workers);

// ---- the player's chores between frames ----

// One toy onto every stand that has room, as a player keeping the stands full would.
void Restock(engine::World& world);
// The counter's money stack cleared down to `keep` tokens, as a player collecting it would (null: nothing).
void ClearMoney(Tovaro::Mechanics::Cashier* cashier, int keep);

// ---- GL ----

// A 64 x 64 offscreen window whose context the benchmarks render into their own targets. With `api` given, that
// API only (no fall-back to the other); else the platform's first choice. Null, with `error` set, when no context
// can be made.
std::unique_ptr<platform::GlWindow> OffscreenWindow(std::string& error,
                                                    std::optional<platform::GlApi> api = std::nullopt);

// ---- heap allocations ----

// Heap allocations since the program started, counted by the replaced operator new of counting_allocator.cpp. Only
// the programs linked with bench_counting_allocator have these (the others keep the library's own allocator).
uint64_t Allocations();
// While on, every allocation raises SIGTRAP, so that a debugger shows what allocates.
void TrapAllocations(bool on);

// CPU time of the calling thread (milliseconds): what the frames cost on it, less sensitive than the wall clock to
// other work on a shared machine (waiting for another thread costs wall time, not this).
double ThreadCpuMs();

}  // namespace bench
