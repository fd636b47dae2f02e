// The bot's decisions on a toy floor of points: a walker that moves with the tilt, a shelf that hands a box every
// 0.2 s to a walker standing still in its patch, and stands that take one every 0.2 s while it stands in theirs.
#include "app/autoplay/brain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace app::autoplay {
namespace {

struct ToyFloor {
  static constexpr float kDt = 1.0f / 60.0f;
  static constexpr float kSpeed = 5.0f;  // scene units per second at full tilt

  Observation o;
  std::vector<int> standCapacity;
  float nextGive = 0.0f;
  Brain brain;
  glm::vec2 lastTilt{0.0f};
  float walkedInside = 0.0f;  // seconds spent inside an obstacle (must stay 0)

  ToyFloor() {
    o.player = {0.0f, -6.0f};
    o.capacity = 3;
    o.shelfZoneCenter = {-6.0f, 8.0f};
    o.shelfZoneHalf = {1.5f, 0.9f};
    o.shelfBoxes = 12;
    o.stands = {{{-3.0f, 2.0f}, 2.0f, 1.0f, 0}, {{4.0f, 2.0f}, 2.0f, 1.0f, 0}};
    standCapacity = {6, 6};
    // The two tables, and a pillar between the start and the shelf.
    o.obstacles = {{{-4.0f, 1.0f}, {-2.0f, 3.0f}}, {{3.0f, 1.0f}, {5.0f, 3.0f}}, {{-4.0f, 4.5f}, {-2.0f, 5.5f}}};
  }

  bool InPatch() const {
    return std::abs(o.player.x - o.shelfZoneCenter.x) < o.shelfZoneHalf.x &&
           std::abs(o.player.y - o.shelfZoneCenter.y) < o.shelfZoneHalf.y;
  }
  int StandHere() const {
    for (size_t i = 0; i < o.stands.size(); ++i) {
      const glm::vec2 d = o.player - o.stands[i].center;
      if (std::sqrt(d.x * d.x + d.y * d.y) < o.stands[i].zoneRadius) return int(i);
    }
    return -1;
  }

  void Step() {
    lastTilt = brain.Decide(o);
    ASSERT_LE(std::abs(lastTilt.x), 1.0f + 1e-5f);
    ASSERT_LE(std::abs(lastTilt.y), 1.0f + 1e-5f);
    o.player += lastTilt * kSpeed * kDt;
    for (const Obstacle& b : o.obstacles)
      if (o.player.x > b.min.x && o.player.x < b.max.x && o.player.y > b.min.y && o.player.y < b.max.y)
        walkedInside += kDt;
    const bool still = lastTilt == glm::vec2(0.0f);
    o.time += kDt;
    if (!still || o.time < nextGive) return;
    if (InPatch() && o.carried < o.capacity && o.shelfBoxes > 0) {
      ++o.carried;
      --o.shelfBoxes;
      nextGive = o.time + 0.2f;
    } else if (int s = StandHere(); s >= 0 && o.carried > 0 && o.stands[size_t(s)].goods < standCapacity[size_t(s)]) {
      --o.carried;
      ++o.stands[size_t(s)].goods;
      nextGive = o.time + 0.2f;
    }
  }
  void RunFor(float seconds) {
    const float end = o.time + seconds;
    while (o.time < end && !::testing::Test::HasFatalFailure()) Step();
  }
};

TEST(AutoplayBrain, FillsAtTheShelfThenStocksTheEmptiestStand) {
  ToyFloor f;
  EXPECT_EQ(f.brain.phase(), Brain::Phase::ToShelf);
  // Walk to the shelf (about 15 units, round the pillar) and fill the stack of 3.
  f.RunFor(5.0f);
  EXPECT_EQ(f.o.carried + f.brain.boxesDelivered(), 3);
  // Within 20 s both stands have been stocked, the emptier one first each time.
  f.RunFor(15.0f);
  EXPECT_GT(f.o.stands[0].goods, 0);
  EXPECT_GT(f.o.stands[1].goods, 0);
  EXPECT_LE(std::abs(f.o.stands[0].goods - f.o.stands[1].goods), 3);
  EXPECT_GE(f.brain.rounds(), 3);
  EXPECT_FLOAT_EQ(f.walkedInside, 0.0f) << "walked through a table or the pillar";
}

TEST(AutoplayBrain, LeavesFullStandsAndWaitsWhenAllAreFull) {
  ToyFloor f;
  f.standCapacity = {4, 5};
  f.o.shelfBoxes = 100;
  f.RunFor(60.0f);
  EXPECT_EQ(f.o.stands[0].goods, 4);
  EXPECT_EQ(f.o.stands[1].goods, 5);
  // With nowhere to go it stands by the shelf with a full stack, still.
  EXPECT_EQ(f.brain.phase(), Brain::Phase::Waiting);
  EXPECT_EQ(f.o.carried, 3);
  EXPECT_TRUE(f.InPatch());
  EXPECT_EQ(f.lastTilt, glm::vec2(0.0f));
  // A customer buys from the second stand: the bot goes back to it.
  f.o.stands[1].goods -= 2;
  f.RunFor(10.0f);
  EXPECT_EQ(f.o.stands[1].goods, 5);
}

// Zones on the toy floor: standing still inside one pays 5 a frame from the balance; a paid zone leaves the list.
void PayIntoZones(ToyFloor& f, float seconds) {
  const float end = f.o.time + seconds;
  while (f.o.time < end && !::testing::Test::HasFatalFailure()) {
    f.Step();
    if (f.lastTilt != glm::vec2(0.0f)) continue;
    for (size_t i = 0; i < f.o.zones.size(); ++i) {
      ZoneView& z = f.o.zones[i];
      if (std::abs(f.o.player.x - z.patch.center.x) >= z.patch.half.x ||
          std::abs(f.o.player.y - z.patch.center.y) >= z.patch.half.y)
        continue;
      const int pay = std::min({5, f.o.balance, z.remaining});
      f.o.balance -= pay;
      z.remaining -= pay;
      if (z.remaining <= 0) f.o.zones.erase(f.o.zones.begin() + long(i));
      break;
    }
  }
}

TEST(AutoplayBrain, BuysWhatEarnsCheapestFirstStandingStillInTheZone) {
  ToyFloor f;
  f.o.balance = 250;
  // Scenery (cheapest, earns nothing), a dear stand, a cheap counter.
  f.o.zones = {{{{6.0f, -6.0f}, {1.2f, 1.2f}}, 50, false},
               {{{-6.0f, -3.0f}, {1.2f, 1.2f}}, 1200, true},
               {{{2.0f, -3.0f}, {1.2f, 1.2f}}, 100, true}};
  PayIntoZones(f, 8.0f);
  // The counter first (it earns and the balance covers it), then nothing: the dear stand is out of reach and the
  // scenery waits while something that earns is for sale.
  ASSERT_EQ(f.o.zones.size(), 2u);
  EXPECT_EQ(f.o.balance, 150);
  EXPECT_EQ(f.o.zones[0].remaining, 50);
  EXPECT_EQ(f.o.zones[1].remaining, 1200);
  EXPECT_EQ(f.brain.zoneVisits(), 1);
  // Enough for a part payment: it pays what it has into the stand.
  f.o.balance = Brain::kPartPayAt;
  PayIntoZones(f, 12.0f);
  EXPECT_EQ(f.o.balance, 0);
  EXPECT_EQ(f.o.zones[1].remaining, 1200 - Brain::kPartPayAt);
  EXPECT_FLOAT_EQ(f.walkedInside, 0.0f);
}

TEST(AutoplayBrain, SameObservationsGiveTheSameTilts) {
  ToyFloor a, b;
  for (int i = 0; i < 1200; ++i) {
    a.Step();
    b.Step();
    ASSERT_EQ(a.lastTilt, b.lastTilt) << "frame " << i;
  }
}

}  // namespace
}  // namespace app::autoplay
