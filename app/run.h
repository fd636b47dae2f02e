#pragma once
// Runs the game with parsed options; returns the process exit status.
#include "app/options.h"

#include <functional>
#include <string>

namespace engine {
class World;
}

namespace app {

// What the exit summary reports. The game fills these in as it learns them; each stays 0 until then.
struct Summary {
  double gameSeconds = 0;
  uint64_t frames = 0;
  long long money = 0;
  int unlockedItems = 0;
  int customersServed = 0;
  // The shop floor: stands showing goods, of how many, and the goods on display.
  int standsStocked = 0;
  int standsTotal = 0;
  int goodsOnDisplay = 0;
};
std::string FormatSummary(const Summary& s);

// Hooks the game layers register before Run: building the game scene and reading the summary figures.
struct GameHooks {
  std::function<void(engine::World&, const Options&)> setUp;  // registers templates and scenes, loads the scene
  std::function<void(engine::World&, Summary&)> summarize;
  std::function<void(engine::World&)> tearDown;
};
GameHooks& Hooks();

int Run(const Options& options);

}  // namespace app
