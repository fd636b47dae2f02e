// The bot's decisions on a toy floor of points: a walker that moves with the tilt, shelves that hand a box of their
// kind every 0.2 s to a walker standing still in their patch (an empty stack takes the shelf's kind, a stack of
// another kind gets nothing), and stands that take one of their own kind every 0.2 s while it stands in theirs.
#include "app/autoplay/brain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace app::autoplay {
namespace {

constexpr BoxKind kToy = 1, kGirlShoe = 2, kBoyShoe = 3;

bool InPatch(const Patch& p, glm::vec2 q) {
  return std::abs(q.x - p.center.x) < p.half.x && std::abs(q.y - p.center.y) < p.half.y;
}

struct ToyFloor {
  static constexpr float kDt = 1.0f / 60.0f;
  static constexpr float kSpeed = 5.0f;  // scene units per second at full tilt

  Observation o;
  std::vector<int> standCapacity;
  float nextGive = 0.0f;
  Brain brain;
  glm::vec2 lastTilt{0.0f};
  float walkedInside = 0.0f;  // seconds spent inside an obstacle (must stay 0)
  int refused = 0;            // frames spent unloading at a stand of another kind (must stay 0)

  ToyFloor() {
    o.player = {0.0f, -6.0f};
    o.capacity = 3;
    o.shelves = {{{{-6.0f, 8.0f}, {1.5f, 0.9f}}, 12, kToy}};
    o.stands = {{{-3.0f, 2.0f}, 2.0f, 1.0f, 0, kToy}, {{4.0f, 2.0f}, 2.0f, 1.0f, 0, kToy}};
    standCapacity = {6, 6};
    // The two tables, and a pillar between the start and the shelf.
    o.obstacles = {{{-4.0f, 1.0f}, {-2.0f, 3.0f}}, {{3.0f, 1.0f}, {5.0f, 3.0f}}, {{-4.0f, 4.5f}, {-2.0f, 5.5f}}};
  }

  int ShelfHere() const {
    for (size_t i = 0; i < o.shelves.size(); ++i)
      if (InPatch(o.shelves[i].patch, o.player)) return int(i);
    return -1;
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
    if (const int s = StandHere(); s >= 0 && brain.phase() == Brain::Phase::Unloading && o.carried > 0 &&
                                   o.stands[size_t(s)].kind != o.carriedKind)
      ++refused;
    if (!still || o.time < nextGive) return;
    if (const int f = ShelfHere(); f >= 0 && o.carried < o.capacity && o.shelves[size_t(f)].boxes > 0 &&
                                   (o.carriedKind == 0 || o.carriedKind == o.shelves[size_t(f)].kind)) {
      ++o.carried;
      o.carriedKind = o.shelves[size_t(f)].kind;
      --o.shelves[size_t(f)].boxes;
      nextGive = o.time + 0.2f;
    } else if (int s = StandHere(); s >= 0 && o.carried > 0 && o.stands[size_t(s)].kind == o.carriedKind &&
                                    o.stands[size_t(s)].goods < standCapacity[size_t(s)]) {
      --o.carried;
      if (o.carried == 0) o.carriedKind = 0;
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
  f.o.shelves[0].boxes = 100;
  f.RunFor(60.0f);
  EXPECT_EQ(f.o.stands[0].goods, 4);
  EXPECT_EQ(f.o.stands[1].goods, 5);
  // With nowhere to go it stands by the shelf with a full stack, still.
  EXPECT_EQ(f.brain.phase(), Brain::Phase::Waiting);
  EXPECT_EQ(f.o.carried, 3);
  EXPECT_EQ(f.ShelfHere(), 0);
  EXPECT_EQ(f.lastTilt, glm::vec2(0.0f));
  // A customer buys from the second stand: the bot goes back to it.
  f.o.stands[1].goods -= 2;
  f.RunFor(10.0f);
  EXPECT_EQ(f.o.stands[1].goods, 5);
}

// Two shops side by side: the toy shop's shelf and stand on the left; the shoe shop's two shelves (girls' and
// boys' shoes) and two stands on the right, a wall between them with its doorway open.
ToyFloor TwoShops() {
  ToyFloor f;
  f.o.player = {-6.0f, 0.0f};
  f.o.capacity = 4;
  f.o.shelves = {{{{-10.0f, 8.0f}, {1.5f, 0.9f}}, 40, kToy},
                 {{{6.0f, 8.0f}, {1.5f, 0.9f}}, 40, kGirlShoe},
                 {{{14.0f, 8.0f}, {1.5f, 0.9f}}, 40, kBoyShoe}};
  f.o.stands = {{{-10.0f, 2.0f}, 2.0f, 1.0f, 0, kToy},
                {{6.0f, 2.0f}, 2.0f, 1.0f, 0, kGirlShoe},
                {{14.0f, 2.0f}, 2.0f, 1.0f, 0, kBoyShoe}};
  f.standCapacity = {8, 8, 8};
  f.o.obstacles = {{{-11.0f, 1.0f}, {-9.0f, 3.0f}},
                   {{5.0f, 1.0f}, {7.0f, 3.0f}},
                   {{13.0f, 1.0f}, {15.0f, 3.0f}},
                   // The wall at x 0, with a doorway at z -2..2.
                   {{-0.25f, 2.0f}, {0.25f, 12.0f}},
                   {{-0.25f, -12.0f}, {0.25f, -2.0f}}};
  return f;
}

TEST(AutoplayBrain, CarriesOneKindAtATimeToTheStandsOfThatKind) {
  ToyFloor f = TwoShops();
  f.RunFor(180.0f);
  for (size_t i = 0; i < f.o.stands.size(); ++i) EXPECT_GE(f.o.stands[i].goods, 4) << "stand " << i;
  EXPECT_EQ(f.refused, 0) << "stood at a stand that refuses the carried kind";
  EXPECT_FLOAT_EQ(f.walkedInside, 0.0f) << "walked through a table or the wall";
}

// One decision from a fresh bot, on the two-shop floor with the stands showing `goods` and the stack holding
// `carried` boxes of `kind`: which shelf or stand it heads for.
struct ChoiceCase {
  const char* name;
  std::vector<int> goods;  // per stand: toy, girls' shoes, boys' shoes
  int carried;             // 0, or a full stack of 4
  BoxKind kind;
  std::vector<bool> shelved;  // per shelf: present (a shop not built yet has none)
  Brain::Phase phase;
  int target;  // shelf (ToShelf) or stand (ToStand)
};

TEST(AutoplayBrain, PicksTheNeediestStandAndAShelfOfItsKind) {
  const ChoiceCase cases[] = {
      {"empty-handed: the shelf of the emptiest stand's kind", {5, 0, 2}, 0, 0, {true, true, true},
       Brain::Phase::ToShelf, 1},
      {"empty-handed: boys' shoes are the fewest", {3, 4, 1}, 0, 0, {true, true, true}, Brain::Phase::ToShelf, 2},
      {"a stand no shelf supplies is passed over", {3, 4, 0}, 0, 0, {true, true, false}, Brain::Phase::ToShelf, 0},
      {"carrying girls' shoes: their stand, though others are emptier", {0, 6, 0}, 4, kGirlShoe, {true, true, true},
       Brain::Phase::ToStand, 1},
      {"carrying toys: the toy stand", {7, 0, 0}, 4, kToy, {true, true, true}, Brain::Phase::ToStand, 0},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToyFloor f = TwoShops();
    std::vector<ShelfView> shelves;
    for (size_t i = 0; i < f.o.shelves.size(); ++i)
      if (c.shelved[i]) shelves.push_back(f.o.shelves[i]);
    f.o.shelves = shelves;
    for (size_t i = 0; i < f.o.stands.size(); ++i) f.o.stands[i].goods = c.goods[i];
    f.o.carried = c.carried;
    f.o.carriedKind = c.kind;
    f.brain.Decide(f.o);  // the first frame settles the errand
    f.o.time += ToyFloor::kDt;
    f.brain.Decide(f.o);
    ASSERT_EQ(f.brain.phase(), c.phase) << Brain::PhaseName(f.brain.phase());
    if (c.phase == Brain::Phase::ToShelf) {
      ASSERT_TRUE(f.brain.targetShelf());
      EXPECT_EQ(f.o.shelves[size_t(*f.brain.targetShelf())].kind, f.o.stands[size_t(c.target)].kind);
    } else {
      EXPECT_EQ(f.brain.targetStand(), std::optional<int>(c.target));
    }
  }
}

// The counters of two shops, each with its line, cashier worker and money stack.
struct CounterCase {
  const char* name;
  int line0, line1;
  bool worker0, worker1;
  int tokens0, tokens1;
  Brain::Phase phase;
  std::optional<int> counter;  // the one it works or collects from
};

TEST(AutoplayBrain, WorksTheCounterWithALineAndNoCashierAndCollectsTheFullestStack) {
  const CounterCase cases[] = {
      {"the only line without a cashier", 3, 2, true, false, 0, 0, Brain::Phase::ToCounter, 1},
      {"the longer of two lines", 2, 5, false, false, 0, 0, Brain::Phase::ToCounter, 1},
      {"lines, but both have cashiers: the fuller money stack", 4, 4, true, true, 7, 12, Brain::Phase::ToMoney, 1},
      {"a line beats the money", 1, 0, false, false, 0, 30, Brain::Phase::ToCounter, 0},
      {"too little money on either stack: back to work", 0, 0, false, false, 2, 3, Brain::Phase::ToShelf, {}},
  };
  for (const CounterCase& c : cases) {
    SCOPED_TRACE(c.name);
    ToyFloor f = TwoShops();
    f.o.counters = {{{{-4.0f, -4.0f}, {1.0f, 0.6f}}, c.line0, 0, c.worker0, {{-2.0f, -5.0f}, {0.6f, 0.6f}}, c.tokens0},
                    {{{10.0f, -4.0f}, {1.0f, 0.6f}}, c.line1, 0, c.worker1, {{12.0f, -5.0f}, {0.6f, 0.6f}}, c.tokens1}};
    f.brain.Decide(f.o);
    ASSERT_EQ(f.brain.phase(), c.phase) << Brain::PhaseName(f.brain.phase());
    if (c.phase != Brain::Phase::ToCounter) continue;
    EXPECT_EQ(f.brain.targetCounter(), c.counter);
    // It gets there and stays while its counter's line lasts.
    {
      f.RunFor(8.0f);
      EXPECT_EQ(f.brain.phase(), Brain::Phase::Working);
      EXPECT_TRUE(InPatch(f.o.counters[size_t(*c.counter)].workZone, f.o.player));
    }
  }
}

// Zones on the toy floor: standing still inside one pays 5 a frame from the balance; a paid zone leaves the list.
void PayIntoZones(ToyFloor& f, float seconds) {
  const float end = f.o.time + seconds;
  while (f.o.time < end && !::testing::Test::HasFatalFailure()) {
    f.Step();
    if (f.lastTilt != glm::vec2(0.0f)) continue;
    for (size_t i = 0; i < f.o.zones.size(); ++i) {
      ZoneView& z = f.o.zones[i];
      if (!InPatch(z.patch, f.o.player)) continue;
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

TEST(AutoplayBrain, AnAffordableZoneThatEarnsComesBeforeABusyCounter) {
  ToyFloor f;
  f.o.balance = 300;
  f.o.counters = {{{{-4.0f, -4.0f}, {1.0f, 0.6f}}, 3, 0, false, {{-2.0f, -5.0f}, {0.6f, 0.6f}}, 0}};
  f.o.zones = {{{{2.0f, -3.0f}, {1.2f, 1.2f}}, 250, true}};
  f.brain.Decide(f.o);
  EXPECT_EQ(f.brain.phase(), Brain::Phase::ToZone);
  // One it cannot afford leaves the bot behind the counter.
  ToyFloor g;
  g.o.balance = 100;
  g.o.counters = f.o.counters;
  g.o.zones = f.o.zones;
  g.brain.Decide(g.o);
  EXPECT_EQ(g.brain.phase(), Brain::Phase::ToCounter);
}

// Boxes on the back: a stack larger than the stands take in one go seldom empties, so what the balance buys
// outright is bought with the boxes riding along; the counters, the money, part payments and (in hint mode) the
// tutorial's order still wait for the stack to be delivered.
TEST(AutoplayBrain, BuysWhatTheBalanceCoversWithBoxesOnItsBack) {
  struct Case {
    const char* name;
    int balance;
    int price;      // the one zone's price (0: no zone)
    bool earns;
    int line;       // customers at a counter with no worker
    bool hints;     // hint mode, with the tutorial not over and no hint showing
    Brain::Phase phase;
  };
  const Case cases[] = {
      {"a stand the balance covers", 300, 250, true, 0, false, Brain::Phase::ToZone},
      {"scenery the balance covers, nothing that earns for sale", 300, 250, false, 0, false, Brain::Phase::ToZone},
      {"a zone covered and customers waiting: the zone", 300, 250, true, 3, false, Brain::Phase::ToZone},
      {"enough for a part payment only", 900, 2000, true, 0, false, Brain::Phase::ToShelf},
      {"customers waiting and nothing to buy", 100, 250, true, 3, false, Brain::Phase::ToShelf},
      {"hint mode: the tutorial decides what is bought", 300, 250, true, 0, true, Brain::Phase::ToShelf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToyFloor f;
    f.o.carried = 2;
    f.o.carriedKind = kToy;
    f.o.balance = c.balance;
    f.brain.followHints = c.hints;
    f.o.zones = {{{{2.0f, -3.0f}, {1.2f, 1.2f}}, c.price, c.earns}};
    if (c.line > 0) f.o.counters = {{{{-4.0f, -4.0f}, {1.0f, 0.6f}}, c.line, 0, false, {{-2.0f, -5.0f}, {0.6f, 0.6f}}, 0}};
    f.brain.Decide(f.o);
    EXPECT_EQ(f.brain.phase(), c.phase) << Brain::PhaseName(f.brain.phase());
  }
  // Played out: the zone is bought while the boxes are still carried, and they are delivered after.
  ToyFloor f;
  f.o.carried = 2;
  f.o.carriedKind = kToy;
  f.o.balance = 300;
  f.o.zones = {{{{2.0f, -3.0f}, {1.2f, 1.2f}}, 250, true}};
  int carriedWhenBought = -1;
  for (int i = 0; i < 60 * 20 && !HasFatalFailure(); ++i) {
    PayIntoZones(f, ToyFloor::kDt);
    if (f.o.zones.empty() && carriedWhenBought < 0) carriedWhenBought = f.o.carried;
  }
  EXPECT_EQ(carriedWhenBought, 2);
  EXPECT_EQ(f.o.balance, 50);
  EXPECT_GT(f.brain.boxesDelivered(), 0);
  EXPECT_FLOAT_EQ(f.walkedInside, 0.0f);
}

TEST(AutoplayBrain, NeverWalksThroughARaisedBarrier) {
  // The zone lies beyond the wall between the shops; the doorway is closed by the barrier (a solid box like the
  // wall): the way round is past the wall's far end.
  ToyFloor f;
  f.o.player = {-4.0f, 0.0f};
  f.o.balance = 100;
  f.o.obstacles = {{{-0.25f, -6.0f}, {0.25f, -1.5f}}, {{-0.3f, -1.5f}, {0.3f, 1.5f}}, {{-0.25f, 1.5f}, {0.25f, 6.0f}}};
  f.o.zones = {{{{4.0f, 0.0f}, {1.0f, 1.0f}}, 100, true}};
  PayIntoZones(f, 20.0f);
  EXPECT_TRUE(f.o.zones.empty()) << "never reached the zone";
  EXPECT_FLOAT_EQ(f.walkedInside, 0.0f) << "walked through the barrier or the wall";
}

// Ways that a plan round the first obstacle in the way does not find: each walk must end in the counter's work
// patch without passing through anything.
TEST(AutoplayBrain, FindsItsWayRoundWhatStandsInTheWay) {
  struct Case {
    const char* name;
    glm::vec2 start;
    std::vector<Obstacle> obstacles;
    Patch workZone;
  };
  const Case cases[] = {
      {"behind a counter that stands near a wall, coming from the side the corner is on (the nearest corner is "
       "where the body already is)",
       {18.5f, -4.2f},
       {{{17.0f, -7.1f}, {18.0f, -4.9f}}, {{20.5f, -8.25f}, {21.0f, 12.75f}}, {{15.0f, -8.5f}, {20.75f, -8.0f}}},
       {{18.85f, -6.0f}, {0.6f, 0.9f}}},
      {"out of a pocket between a wall, an area and customers waiting round a stand: the way out is back past "
       "where it came from",
       {-17.5f, 5.0f},
       {{{-20.5f, -8.25f}, {-20.0f, 12.75f}},
        {{-19.2f, -0.2f}, {-16.8f, 2.2f}},
        {{-14.0f, 3.0f}, {-12.0f, 5.0f}},
        {{-15.69f, 3.29f}, {-15.09f, 3.89f}},
        {{-15.69f, 5.03f}, {-15.09f, 5.63f}},
        {{-15.04f, 5.26f}, {-14.44f, 5.86f}},
        {{-14.46f, 5.76f}, {-13.86f, 6.36f}}},
       {{-2.1f, -3.7f}, {0.9f, 0.8f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToyFloor f;
    f.o.player = c.start;
    f.o.shelves[0].boxes = 0;
    f.o.stands.clear();
    f.o.obstacles = c.obstacles;
    f.o.counters = {{c.workZone, 3, 0, false, {{0.0f, 0.0f}, {0.5f, 0.5f}}, 0}};
    f.RunFor(15.0f);
    EXPECT_EQ(f.brain.phase(), Brain::Phase::Working) << Brain::PhaseName(f.brain.phase());
    EXPECT_TRUE(InPatch(c.workZone, f.o.player)) << f.o.player.x << ", " << f.o.player.y;
    EXPECT_FLOAT_EQ(f.walkedInside, 0.0f);
  }
}

// The shop's upgrade dialog on the toy floor: standing in the area opens it (and holds the walker still, as the
// game does until it is closed); a tap on a usable price pays and raises the row's level (the price doubles), a
// bonus tap raises it free and starts the cool-down for every row, the tabs and the close button do what they say.
struct UpgradeFloor : ToyFloor {
  Patch area{{-8.0f, -4.0f}, {1.0f, 1.0f}};
  bool inArea = false;
  bool bonusReady = true;
  std::vector<std::string> taps;  // "price 0", "bonus 0", "player tab", "close"
  std::array<int, DialogView::kRows> level{1, 1, 1, 1, 1, 1};
  int maxLevel = 3;  // a row above it is complete

  UpgradeFloor() {
    o.upgradeAreas = {{area, 0, 0}};
    o.obstacles.push_back({area.center - area.half, area.center + area.half});
  }

  void Refresh() {
    DialogView& d = o.dialog;
    for (int r = 0; r < DialogView::kRows; ++r) {
      DialogView::RowView& row = d.rows[size_t(r)];
      row.shown = true;
      row.complete = level[size_t(r)] > maxLevel;
      row.price = r == DialogView::Hire ? 100 * level[size_t(r)] : 200 * (1 << (level[size_t(r)] - 1));
      row.canBuy = !row.complete && o.balance >= row.price;
      row.bonusReady = !row.complete && bonusReady;
    }
  }
  void DialogStep() {
    const bool wasIn = inArea;
    inArea = InPatch(area, o.player);
    if (inArea && !wasIn) {
      o.dialog = DialogView{};
      o.dialog.kind = DialogView::Kind::Shop;
    }
    if (o.dialog.kind == DialogView::Kind::Shop) Refresh();
    const glm::vec2 before = o.player;
    Step();
    if (o.dialog.kind != DialogView::Kind::None) o.player = before;  // held still while the dialog shows
    const std::optional<Tap> t = brain.tap();
    if (!t) return;
    ASSERT_NE(o.dialog.kind, DialogView::Kind::None) << "tapped with no dialog";
    switch (t->target) {
      case Tap::Target::Price: {
        const DialogView::RowView& row = o.dialog.rows[size_t(t->row)];
        ASSERT_TRUE(row.canBuy) << "tapped a disabled price button";
        o.balance -= row.price;
        ++level[size_t(t->row)];
        if (t->row == DialogView::Hire) ++o.upgradeAreas[0].workers;
        taps.push_back("price " + std::to_string(t->row));
        break;
      }
      case Tap::Target::Bonus:
        ASSERT_TRUE(o.dialog.rows[size_t(t->row)].bonusReady) << "tapped a bonus that was not ready";
        ++level[size_t(t->row)];
        if (t->row == DialogView::Hire) ++o.upgradeAreas[0].workers;
        bonusReady = false;
        taps.push_back("bonus " + std::to_string(t->row));
        break;
      case Tap::Target::PlayerTab:
        o.dialog.staffTab = false;
        taps.push_back("player tab");
        break;
      case Tap::Target::StaffTab:
        o.dialog.staffTab = true;
        taps.push_back("staff tab");
        break;
      case Tap::Target::Close:
        o.dialog = DialogView{};
        taps.push_back("close");
        break;
    }
  }
  void RunDialogFor(float seconds) {
    const float end = o.time + seconds;
    while (o.time < end && !::testing::Test::HasFatalFailure()) DialogStep();
  }
};

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

TEST(AutoplayBrain, UpgradeVisitsTapBonusHireCapacitySpeedThenThePlayerTabThenClose) {
  // Rows: 0 hire, 1 worker speed, 2 worker capacity (DialogView::Row); hires cost 100 a level up to level 3,
  // the rest 200, 400, 800.
  struct Case {
    const char* name;
    int balance;
    int standingZone;  // an earning zone's price still for sale (0: none); other upgrades leave its money alone
    std::vector<std::string> taps;
  };
  const Case cases[] = {
      {"a shop with no worker and money for everything: the bonus on the hire, then the prices in order while "
       "the money lasts (the hire to its last level first)",
       1000, 0, {"bonus 0", "price 0", "price 0", "price 2", "price 1", "player tab", "close"}},
      {"money for one hire: the bonus and that hire, then close", 300, 0,
       {"bonus 0", "price 0", "player tab", "close"}},
      {"a dear zone that earns waits: hires and the free bonus only", 1000, 1100,
       {"bonus 0", "price 0", "price 0", "player tab", "close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpgradeFloor f;
    f.o.shelves[0].boxes = 0;  // nothing to carry: the bot is free for errands
    f.o.balance = c.balance;
    if (c.standingZone > 0) f.o.zones = {{{{8.0f, -8.0f}, {1.0f, 1.0f}}, c.standingZone, true}};
    f.RunDialogFor(15.0f);
    EXPECT_EQ(Join(f.taps), Join(c.taps));
    EXPECT_EQ(f.o.dialog.kind, DialogView::Kind::None) << "left the dialog open";
    EXPECT_GE(f.brain.upgradeVisits(), 1);
    // With what it saw there it does not come back until the balance covers something more.
    const size_t seen = f.taps.size();
    f.RunDialogFor(15.0f);
    EXPECT_EQ(f.taps.size(), seen) << Join(f.taps);
  }
}

// The next zone is far off: a player does not go minutes with nothing bought; after a long stretch one upgrade
// spends money kept for the zone, and the next waits for another stretch (or for the zone to be bought).
TEST(AutoplayBrain, ALongStretchWithNothingBoughtLetsAnUpgradeSpendTheZonesMoney) {
  UpgradeFloor f;
  f.o.shelves[0].boxes = 0;
  f.bonusReady = false;
  f.level[DialogView::Hire] = 4;  // hired out
  f.o.upgradeAreas[0].workers = 3;
  f.o.balance = 600;
  f.o.zones = {{{{8.0f, -8.0f}, {1.0f, 1.0f}}, 1100, true}};
  f.RunDialogFor(15.0f);
  EXPECT_EQ(Join(f.taps), "") << "spent the zone's money at once";
  f.RunDialogFor(Brain::kStretchSeconds);
  EXPECT_EQ(Join(f.taps), "price 2, player tab, close");
  EXPECT_EQ(f.o.balance, 400);
  f.RunDialogFor(Brain::kStretchSeconds * 0.5f);
  EXPECT_EQ(f.taps.size(), 3u) << Join(f.taps);
}

// A room or scenery earns nothing: an upgrade the balance covers comes first, and while an upgrade it has seen is
// cheaper than what is left to pay into such a zone, its money is not sunk into that zone.
TEST(AutoplayBrain, UpgradesComeBeforeWhatEarnsNothingAndItsPartPayments) {
  {
    UpgradeFloor f;
    f.o.shelves[0].boxes = 0;
    f.o.balance = 1000;
    f.o.zones = {{{{8.0f, -8.0f}, {1.0f, 1.0f}}, 300, false}};
    f.brain.Decide(f.o);
    EXPECT_EQ(f.brain.phase(), Brain::Phase::ToUpgrade) << Brain::PhaseName(f.brain.phase());
  }
  UpgradeFloor f;
  f.o.shelves[0].boxes = 0;
  f.bonusReady = false;
  f.maxLevel = 5;
  f.level = {6, 5, 5, 5, 5, 5};  // hired out; every other row's next level costs 3200
  f.o.upgradeAreas[0].workers = 5;
  f.o.balance = Brain::kPartPayAt + 200;
  f.o.zones = {{{{8.0f, -8.0f}, {1.0f, 1.0f}}, 5000, false}};
  f.RunDialogFor(15.0f);
  EXPECT_EQ(Join(f.taps), "player tab, close") << "nothing there is affordable: a look, and out";
  PayIntoZones(f, 20.0f);
  EXPECT_EQ(f.o.balance, Brain::kPartPayAt + 200) << "paid the upgrade's money into the room";
  // Less left to pay into the room than the upgrade costs: the room is the cheaper thing, and takes the money.
  f.o.zones[0].remaining = 2000;
  PayIntoZones(f, 20.0f);
  EXPECT_EQ(f.o.balance, 0);
  EXPECT_EQ(f.o.zones[0].remaining, 2000 - Brain::kPartPayAt - 200);
}

TEST(AutoplayBrain, ADialogMetOnTheWayIsReadAndClosed) {
  // The bot walks into the area on its way elsewhere (the area lies on the straight way and it is not an
  // obstacle here); the dialog holds it, it buys what the balance covers and closes it, and walks on.
  UpgradeFloor f;
  f.o.obstacles.pop_back();
  f.o.player = {-8.0f, -8.0f};
  f.o.shelves[0].patch.center = {-8.0f, 4.0f};
  f.o.balance = 50;
  f.bonusReady = false;
  f.RunDialogFor(20.0f);
  EXPECT_EQ(Join(f.taps), "player tab, close");
  EXPECT_GT(f.o.carried + f.brain.boxesDelivered(), 0) << "did not walk on to the shelf";
}

TEST(AutoplayBrain, HintModeDoesWhatTheHintPointsAt) {
  struct Case {
    const char* name;
    glm::vec2 point;
    int line;  // customers at the counter
    Brain::Phase phase;
  };
  // The floor: a cheap earning zone at (2, -3), a dear one at (-6, -3), the counter behind (-4, -8) with its money
  // at (-1, -8), the upgrade area at (-8, -4) is not there in this case.
  const Case cases[] = {
      {"the dear zone it points at, not the cheaper one", {-6.0f, -3.0f}, 0, Brain::Phase::ToZone},
      {"behind the counter with no customer there", {-4.0f, -8.0f}, 0, Brain::Phase::ToCounter},
      {"the money stack with only a few tokens", {-1.0f, -8.0f}, 0, Brain::Phase::ToMoney},
      {"a point that names nothing: it walks there", {8.0f, 8.0f}, 0, Brain::Phase::ToHint},
      {"the shelf: the round goes on as usual", {-6.0f, 8.0f}, 0, Brain::Phase::ToShelf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToyFloor f;
    f.brain.followHints = true;
    f.o.balance = 300;
    f.o.zones = {{{{2.0f, -3.0f}, {1.2f, 1.2f}}, 100, true}, {{{-6.0f, -3.0f}, {1.2f, 1.2f}}, 1200, true}};
    f.o.counters = {{{{-4.0f, -8.0f}, {1.0f, 0.6f}}, c.line, 0, false, {{-1.0f, -8.0f}, {0.6f, 0.6f}}, 2}};
    f.o.hint = {true, false, "hint", c.point};
    f.brain.Decide(f.o);
    EXPECT_EQ(f.brain.phase(), c.phase) << Brain::PhaseName(f.brain.phase());
  }
  // A hint at the shelf that stays (its area was entered before it came): after a while the bot steps out of the
  // area and walks in again.
  {
    ToyFloor f;
    f.brain.followHints = true;
    f.o.hint = {true, false, "at the shelf", f.o.shelves[0].patch.center};
    bool steppedOut = false;
    float farthest = 0.0f;
    for (int i = 0; i < 60 * 20 && !HasFatalFailure(); ++i) {
      f.Step();
      if (f.brain.phase() == Brain::Phase::ToHint) steppedOut = true;
      if (f.o.time > Brain::kHintRetrySeconds) {
        const glm::vec2 d = f.o.player - f.o.shelves[0].patch.center;
        farthest = std::max(farthest, std::sqrt(d.x * d.x + d.y * d.y));
      }
    }
    EXPECT_TRUE(steppedOut);
    EXPECT_GT(farthest, Brain::kHintStepOut * 0.8f) << "never left the shelf's area";
  }
  // No hint showing while the tutorial still has some (one waits for money): nothing is bought.
  ToyFloor f;
  f.brain.followHints = true;
  f.o.balance = 300;
  f.o.zones = {{{{2.0f, -3.0f}, {1.2f, 1.2f}}, 100, true}};
  f.o.shelves[0].boxes = 0;
  PayIntoZones(f, 10.0f);
  EXPECT_EQ(f.o.balance, 300);
  // Once the hints are over it plays on its own.
  f.o.hint.over = true;
  PayIntoZones(f, 10.0f);
  EXPECT_TRUE(f.o.zones.empty());
}

TEST(AutoplayBrain, SameObservationsAndSeedGiveTheSameTilts) {
  for (const float skill : {1.0f, 0.5f, 0.0f}) {
    SCOPED_TRACE(skill);
    ToyFloor a, b;
    a.brain.skill = b.brain.skill = skill;
    a.brain.Seed(7);
    b.brain.Seed(7);
    for (int i = 0; i < 1800; ++i) {
      a.Step();
      b.Step();
      ASSERT_EQ(a.lastTilt, b.lastTilt) << "frame " << i;
    }
  }
}

TEST(AutoplayBrain, SkillOnePlaysTheSameWhateverTheSeedAndLowerSkillsPlayWorse) {
  // At skill 1 the random numbers are never drawn: two seeds play frame for frame alike.
  ToyFloor a, b;
  a.brain.Seed(1);
  b.brain.Seed(99);
  for (int i = 0; i < 1800; ++i) {
    a.Step();
    b.Step();
    ASSERT_EQ(a.lastTilt, b.lastTilt) << "frame " << i;
  }
  // Lower skills react late, wander, idle and choose worse: over four minutes with customers buying, they stock
  // fewer boxes, and only they idle. Seeds differ in how: every one of them still plays.
  struct Row {
    float skill;
    int delivered = 0;
    float idle = 0.0f;
  };
  std::vector<Row> rows{{1.0f}, {0.6f}, {0.2f}};
  for (Row& r : rows) {
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      ToyFloor f;
      f.brain.skill = r.skill;
      f.brain.Seed(seed);
      f.o.shelves[0].boxes = 1000;
      for (float t = 0; t < 240.0f && !HasFatalFailure(); t += 1.0f) {
        f.RunFor(1.0f);
        for (StandView& s : f.o.stands) s.goods = std::max(0, s.goods - 1);  // a sale a second at each stand
      }
      r.delivered += f.brain.boxesDelivered();
      r.idle += f.brain.idleSeconds();
      EXPECT_GT(f.brain.boxesDelivered(), 0) << "skill " << r.skill << " seed " << seed;
      // A wandering thumb may graze a table (the game's bodies slide along it); a quick player never does.
      if (r.skill == 1.0f) {
        EXPECT_FLOAT_EQ(f.walkedInside, 0.0f) << "seed " << seed;
      }
    }
  }
  EXPECT_FLOAT_EQ(rows[0].idle, 0.0f);
  EXPECT_GT(rows[2].idle, 0.0f);
  EXPECT_GT(rows[0].delivered, rows[1].delivered);
  EXPECT_GT(rows[1].delivered, rows[2].delivered);
}

}  // namespace
}  // namespace app::autoplay
