// The level played by the bot, end to end: `shopgame --headless --autoplay` on a fixed clock keeps the toy shop
// stocked, works the counter and collects the money, so customers are served and the balance grows; the income is
// reported to analytics.jsonl; and the same command twice prints the same summary.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/run_game.h"
#include "fixtures/temp_dir.h"

namespace {

using RunResult = fixtures::GameRun;

RunResult Autoplay(const std::filesystem::path& dataDir, double seconds, int seed) {
  return fixtures::RunGame("--headless --autoplay --fixed-dt 0.0166667 --seconds " + std::to_string(seconds) +
                           " --seed " + std::to_string(seed) + " --data-dir '" + dataDir.string() + "'");
}

TEST(AutoplayRun, ServesCustomersCollectsMoneyAndRepeatsExactly) {
  fixtures::TempDir dir("autoplay-run");
  // Each run starts from an empty data directory: a first run, as on a fresh install.
  const RunResult a = Autoplay(dir / "a", 90.0, 1);
  ASSERT_EQ(a.status, 0) << a.output;
  ASSERT_FALSE(a.summary.empty()) << a.output;

  long long money = -1;
  int unlocked = -1, served = -1, total = -1;
  const size_t at = a.summary.find("money ");
  ASSERT_NE(at, std::string::npos) << a.summary;
  ASSERT_EQ(std::sscanf(a.summary.c_str() + at, "money %lld, unlocked items %d, customers served %d", &money,
                        &unlocked, &served),
            3)
      << a.summary;
  const size_t st = a.summary.find("stands stocked ");
  ASSERT_NE(st, std::string::npos) << a.summary;
  int stocked = -1;
  ASSERT_EQ(std::sscanf(a.summary.c_str() + st, "stands stocked %d/%d", &stocked, &total), 2) << a.summary;
  EXPECT_EQ(total, 2) << a.summary;
  EXPECT_GE(served, 5) << "the first sale comes within 90 s, and more follow: " << a.summary;
  EXPECT_GT(money, 200) << "the starting 200 grows by the collected money: " << a.summary;
  // The collections reach the analytics file as "income" resource events.
  std::ifstream analytics(dir / "a" / "analytics.jsonl");
  std::string text((std::istreambuf_iterator<char>(analytics)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"Source:moneycurrency:income:ToyShop\""), std::string::npos) << text.substr(0, 400);
  EXPECT_NE(a.summary.find("game time 90.00 s"), std::string::npos) << a.summary;

  const RunResult b = Autoplay(dir / "b", 90.0, 1);
  ASSERT_EQ(b.status, 0) << b.output;
  EXPECT_EQ(a.summary, b.summary);
}

// Ten minutes of play from a fresh install buy the whole toy floor: every zone of the layout (its stands, counter,
// cashier, room and scenery), one after another, from the money the bot earns.
TEST(AutoplayRun, TenMinutesBuyEveryZoneOfTheToyFloor) {
  fixtures::TempDir dir("autoplay-floor");
  const RunResult a = Autoplay(dir / "a", 600.0, 1);
  ASSERT_EQ(a.status, 0) << a.output;
  int unlocked = -1;
  const size_t at = a.summary.find("unlocked items ");
  ASSERT_NE(at, std::string::npos) << a.summary;
  ASSERT_EQ(std::sscanf(a.summary.c_str() + at, "unlocked items %d", &unlocked), 1) << a.summary;
  EXPECT_EQ(unlocked, 10) << a.summary;
  const size_t st = a.summary.find("stands stocked ");
  int stocked = -1, total = -1;
  ASSERT_NE(st, std::string::npos) << a.summary;
  ASSERT_EQ(std::sscanf(a.summary.c_str() + st, "stands stocked %d/%d", &stocked, &total), 2) << a.summary;
  EXPECT_EQ(total, 4) << "every stand place is built: " << a.summary;
}

}  // namespace
