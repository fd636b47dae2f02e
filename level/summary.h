#pragma once
// The one line a run prints on exit: how long it ran and what the shop achieved. The level owns it because only the
// level knows where its figures live (the economy, the stands of its floor).
#include <cstdint>
#include <string>

namespace engine {
class World;
}

namespace level {

// Each figure stays 0 until the game has it (a scene that never started, a broken catalogue).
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

// Reads the figures from the world as it stands (its clock, the economy, the floor).
Summary Summarize(engine::World& world);
// "summary: game time 600.00 s, frames 36000, money 200, ..." (scripts and tests read this line; keep it stable).
std::string FormatSummary(const Summary& s);

}  // namespace level
