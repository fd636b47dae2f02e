// The bot keeps what it found in the scene until the scene's structure changes, and reads what those objects show
// every frame. Played for real (zones bought, boxes carried, customers coming and going, the shoe shop's barrier),
// every frame's observation must be what a fresh scan of the same scene sees: a structural change the scene does
// not report, or a value read from the cache that should have been read fresh, shows up as a difference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/autoplay/autoplay.h"
#include "app/session.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/temp_dir.h"
#include "game/core/data_manager.h"
#include "game/core/simulation.h"

namespace {

using app::autoplay::Driver;
using app::autoplay::Observation;

std::string P(const app::autoplay::Patch& p) {
  return fmt::format("({:a},{:a} {:a},{:a})", p.center.x, p.center.y, p.half.x, p.half.y);
}

// Every field, floats exactly.
std::string Describe(const Observation& o) {
  std::string s = fmt::format("t {:a} player {:a},{:a} r {:a} carried {}/{} of {} balance {}\n", o.time, o.player.x,
                              o.player.y, o.playerRadius, o.carried, o.capacity, o.carriedKind, o.balance);
  for (const auto& v : o.shelves) s += fmt::format("shelf {} {} {}\n", P(v.patch), v.boxes, v.kind);
  for (const auto& v : o.stands)
    s += fmt::format("stand {:a},{:a} {:a} {:a} {} {}\n", v.center.x, v.center.y, v.zoneRadius, v.bodyRadius, v.goods,
                     v.kind);
  for (const auto& v : o.counters)
    s += fmt::format("counter {} {} {} {} {} {}\n", P(v.workZone), v.line, v.tray, v.hasWorker, P(v.money), v.tokens);
  for (const auto& v : o.obstacles) s += fmt::format("obstacle {:a},{:a} {:a},{:a}\n", v.min.x, v.min.y, v.max.x, v.max.y);
  for (const auto& v : o.zones) s += fmt::format("zone {} {} {}\n", P(v.patch), v.remaining, v.earns);
  for (const auto& v : o.upgradeAreas) s += fmt::format("upgrades {} {} {}\n", P(v.patch), v.shop, v.workers);
  s += fmt::format("dialog {} {} {} {}\n", int(o.dialog.kind), o.dialog.shop, o.dialog.staffTab, o.dialog.closing);
  for (const auto& r : o.dialog.rows)
    s += fmt::format(" row {} {} {} {} {}\n", r.shown, r.complete, r.price, r.canBuy, r.bonusReady);
  s += fmt::format("hint {} {} {} {:a},{:a}\n", o.hint.shown, o.hint.over, o.hint.id, o.hint.point.x, o.hint.point.y);
  return s;
}

class AutoplayObserve : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    app::Options o;
    o.headless = o.autoplay = true;
    o.fixedDt = 1.0 / 60.0;
    o.seed = 1;
    std::string error;
    int status = 0;
    session = app::Session::Open(o, error, status);
    ASSERT_TRUE(session) << error;
  }
  void TearDown() override {
    session.reset();
    Tovaro::Core::Simulation::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }

  fixtures::TempDir dir{"autoplay-observe"};
  std::unique_ptr<app::Session> session;
};

TEST_F(AutoplayObserve, EveryFrameSeesWhatAFreshScanSees) {
  engine::World& world = session->world();
  Observation kept, fresh;
  int differing = 0, frames = 0;
  // Long enough for the first zones to be bought (stands and the counter built, customers served).
  while (world.clock().time < 150.0 && differing < 3) {
    ASSERT_TRUE(session->Frame());
    ++frames;
    const bool seen = Driver::Observe(world, kept);
    Driver::ForgetScene(world);
    ASSERT_EQ(Driver::Observe(world, fresh), seen);
    const std::string a = Describe(kept), b = Describe(fresh);
    if (a != b) {
      ++differing;
      ADD_FAILURE() << "frame " << frames << ", kept:\n" << a << "fresh:\n" << b;
    }
  }
  // And the point of keeping: far fewer scans than frames.
  const int before = Driver::SceneScans(world);
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(session->Frame());
  EXPECT_LT(Driver::SceneScans(world) - before, 300) << "a scan in most frames";
}

}  // namespace
