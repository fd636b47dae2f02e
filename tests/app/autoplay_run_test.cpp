// The level played by the bot, end to end: `shopgame --headless --autoplay` on a fixed clock stocks both stands of
// the toy shop, and the same command twice prints the same summary.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "fixtures/run_game.h"
#include "fixtures/temp_dir.h"

namespace {

using RunResult = fixtures::GameRun;

RunResult Autoplay(const std::filesystem::path& dataDir, double seconds, int seed) {
  return fixtures::RunGame("--headless --autoplay --fixed-dt 0.0166667 --seconds " + std::to_string(seconds) +
                           " --seed " + std::to_string(seed) + " --data-dir '" + dataDir.string() + "'");
}

TEST(AutoplayRun, StocksBothStandsAndRepeatsExactly) {
  fixtures::TempDir dir("autoplay-run");
  // Each run starts from an empty data directory: a first run, as on a fresh install.
  const RunResult a = Autoplay(dir / "a", 90.0, 1);
  ASSERT_EQ(a.status, 0) << a.output;
  ASSERT_FALSE(a.summary.empty()) << a.output;

  int stocked = -1, total = -1, goods = -1;
  const size_t at = a.summary.find("stands stocked ");
  ASSERT_NE(at, std::string::npos) << a.summary;
  ASSERT_EQ(std::sscanf(a.summary.c_str() + at, "stands stocked %d/%d, goods on display %d", &stocked, &total, &goods),
            3)
      << a.summary;
  EXPECT_EQ(total, 2) << a.summary;
  EXPECT_EQ(stocked, 2) << "both stands show goods: " << a.summary;
  EXPECT_GE(goods, 6) << a.summary;
  EXPECT_NE(a.summary.find("game time 90.00 s"), std::string::npos) << a.summary;

  const RunResult b = Autoplay(dir / "b", 90.0, 1);
  ASSERT_EQ(b.status, 0) << b.output;
  EXPECT_EQ(a.summary, b.summary);
}

}  // namespace
