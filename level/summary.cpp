/*
 * Copies clock, economy and shop floor figures into a plain struct, which is then turned into text
 * without touching the world again.
 */
#include "level/summary.h"

#include <exception>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "game/core/strings.h"
#include "game/economy/economy.h"
#include "level/toy_shop.h"

namespace level {

Summary Summarize(engine::World& world) {
  Summary s;
  s.gameSeconds = world.clock().time;
  s.frames = world.clock().frameCount;
  // Money and ownership as the economy holds them (the catalogue may be missing in a broken install: then 0).
  try {
    // A null balance leaves money at 0; a throw here also skips the inventory count, so both stay
    // 0.
    if (auto balance = Nubra::Economy::Economy::GetPlayerBalance(STRINGS::MONEY_CURRENCY)) s.money = balance->Balance;
    s.unlockedItems = int(Nubra::Economy::Economy::PlayerInventories().size());
  } catch (const std::exception& e) {
    engine::Log::Error("summary: {}", e.what());
  }
  // Outside the try, so the floor is still summarised after an economy exception.
  SummarizeToyShop(world, s);
  return s;
}

std::string FormatSummary(const Summary& s) {
  // Arguments fill the placeholders by position, so swapping two integers would still compile but
  // mislabel both.
  return fmt::format(
      "summary: game time {:.2f} s, frames {}, money {}, unlocked items {}, customers served {}, stands stocked {}/{}, "
      "goods on display {}",
      s.gameSeconds, s.frames, s.money, s.unlockedItems, s.customersServed, s.standsStocked, s.standsTotal,
      s.goodsOnDisplay);
}

}  // namespace level
