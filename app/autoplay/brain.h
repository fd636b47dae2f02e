#pragma once
// The autoplay bot's decisions, apart from the world: given what a player sees on the screen this frame (where the
// character, the shelves and the stands are, how many boxes of which kind are carried, how many goods each stand
// shows, where the tables and walls stand, which dialog is open), it answers with a joystick tilt and, now and
// then, a tap on a dialog button. Nothing here touches the scene, so the same observations always give the same
// answers (the bot is deterministic under a fixed clock; its own random numbers come from its seed).
//
// Its round, as a new player learns it: pick the stand that needs goods most (the fewest on display, of those a
// shelf can supply), walk to the pick-up patch of a shelf of that stand's kind and stand there until the stack is
// full (or the shelf has stayed empty for a while with something carried), walk to the stand of the carried kind
// that shows the fewest goods, stand still in its patch until the stack is empty, and start again. The stack holds
// one kind at a time: a stand of another kind refuses it, so only stands of the carried kind are chosen. A stand
// that stops taking boxes (it is full) is left for another; when every stand of the kind is full the bot waits by
// the shelf with its stack until one of them shows fewer goods than when it was found full; while it waits so, the
// counters, the money and the zones below still call it (the boxes wait on its back).
//
// Between rounds (empty-handed) it minds the counters and the money: when customers stand in the line of a counter
// that has no cashier worker it walks behind that counter (the longest such line first) and stays until its line
// and tray are empty, and when enough tokens lie on a money stack (or nothing else is to be done and some lie
// there) it walks onto the fullest stack, which collects it.
//
// And it builds the floor: with no customer waiting, it walks to the unlock zone that pays back soonest (of those
// that bring customers or serve them, the one with the least left to pay) once the balance covers what is left, and
// stands still in it until it is bought, the balance is spent or nothing has been paid for kPayStallSeconds. When
// no such zone is within reach it visits a shop's upgrade area (below), which earns too; then a room or scenery,
// which earn nothing, once the balance covers it; and failing all that part-pays a dear zone once the balance
// reaches kPartPayAt (a room or scenery only when no upgrade it knows of is cheaper than what is left to pay).
// An affordable zone that earns comes even before a counter's line: a short stop that brings or serves customers
// for good (a busy counter would otherwise keep the bot behind it while money piles up). Buying in full does not
// wait for an empty stack: the boxes ride along, as they do for a player who walks over to buy something (once
// the stack holds more than the stands take in one go it seldom empties, and the money would pile up).
//
// An open upgrade dialog (whether it walked in on purpose or on its way elsewhere: the shop's dialog holds the
// character still until it is closed) is read as a player reads it: on the staff tab, a ready bonus button first,
// then the hire, then capacity and speed as the balance covers them without touching the money kept for the
// cheapest zone that earns; then the same on the player tab (capacity, speed, cashier speed); then the close
// button. Taps are kTapGapSeconds apart (the dialog rebuilds after each purchase). What the dialog offered is
// remembered per area: the next visit waits until the balance covers it (a shop with no worker first).
//
// Hint mode (followHints): while the tutorial shows a hint, the bot does what it asks: it buys only the zone the
// hint points at, visits the upgrade area only when a hint points there, walks behind the counter or onto the money
// stack the hint points at even with nothing waiting there, and walks to a hint point that names none of those and
// stands there. Stocking the stands goes on as usual (it is what the first hints ask and what pays for the rest).
//
// Skill (0..1, from --bot-skill): below 1 the bot reacts late to each new errand, wanders off the straight way,
// idles now and then and sometimes takes a worse choice (a random stand, shelf or zone instead of the best); all of
// it drawn from its seeded random numbers, none of it at skill 1, which plays exactly as a quick player.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace app::autoplay {

// A solid thing on the floor (a table, a wall, a raised barrier): its footprint box, (x, z).
struct Obstacle {
  glm::vec2 min{0.0f}, max{0.0f};
};

// A patch of floor, (x, z).
struct Patch {
  glm::vec2 center{0.0f};
  glm::vec2 half{0.5f};  // half size (x, z)
};

// Box kinds are the game's numbers (0: none, an empty stack takes any kind).
using BoxKind = int;

struct StandView {
  glm::vec2 center{0.0f};   // of its drop-off patch
  float zoneRadius = 2.0f;  // the patch's radius
  float bodyRadius = 1.0f;  // how far the table reaches from the centre
  int goods = 0;            // goods on display
  BoxKind kind = 1;         // the boxes it takes
};

struct ShelfView {
  Patch patch;      // its pick-up patch
  int boxes = 0;    // boxes on the shelf
  BoxKind kind = 1;
};

struct CounterView {
  Patch workZone;          // where whoever works the counter stands
  int line = 0;            // customers in the cashier's line
  int tray = 0;            // bags on the counter, not yet money
  bool hasWorker = false;  // a hired cashier works it
  Patch money;             // its money stack
  int tokens = 0;
};

// An unlock zone still for sale.
struct ZoneView {
  Patch patch;
  int remaining = 0;  // money still to pay
  bool earns = true;  // it brings or serves customers (a stand, a counter, its worker)
};

// A shop's upgrade area (walking in opens its upgrade dialog).
struct UpgradeAreaView {
  Patch patch;
  int shop = 0;     // the shop's number (the dialog reports it too)
  int workers = 0;  // workers hired in that shop
};

// The open upgrade dialog, as shown on the screen.
struct DialogView {
  enum class Kind : uint8_t { None, Shop, Player };
  // The rows, in this order: hire, worker speed, worker capacity (staff tab); player capacity, player speed,
  // cashier speed (player tab).
  enum Row : uint8_t { Hire, WorkerSpeed, WorkerCapacity, PlayerCapacity, PlayerSpeed, CashierSpeed, kRows };
  struct RowView {
    bool shown = false;       // the row exists and is filled
    bool complete = false;    // fully upgraded
    int price = 0;            // its next price (0: free)
    bool canBuy = false;      // the price button takes a tap
    bool bonusReady = false;  // the bonus button takes a tap
  };
  Kind kind = Kind::None;
  int shop = 0;           // whose staff (Kind::Shop)
  bool staffTab = true;   // the staff page shows (else the player page)
  std::array<RowView, kRows> rows{};
  bool closing = false;   // fading out: it takes no taps
};

// What a tap presses.
struct Tap {
  enum class Target : uint8_t { Price, Bonus, StaffTab, PlayerTab, Close };
  Target target = Target::Close;
  int row = 0;  // DialogView::Row for Price and Bonus
  bool operator==(const Tap&) const = default;
};

// The tutorial's current hint, while it shows.
struct HintView {
  bool shown = false;
  bool over = false;  // the tutorial has no hint left (or there is none): play on its own
  std::string id;
  glm::vec2 point{0.0f};  // (x, z)
};

struct Observation {
  float time = 0.0f;  // game seconds
  glm::vec2 player{0.0f};
  float playerRadius = 0.35f;
  int carried = 0;           // boxes on the stack
  BoxKind carriedKind = 0;   // their kind (0 while the stack is empty and has taken none)
  int capacity = 0;          // boxes the stack holds (shown by the "full" label)
  std::vector<ShelfView> shelves;
  std::vector<StandView> stands;
  std::vector<CounterView> counters;
  std::vector<Obstacle> obstacles;
  int balance = 0;  // money to spend
  std::vector<ZoneView> zones;
  std::vector<UpgradeAreaView> upgradeAreas;
  DialogView dialog;
  HintView hint;
};

// The bot's way round obstacles: a grid search (A* over 8 neighbours, octile estimate) from the body to a target,
// on cells of `kCell`. A cell whose centre lies within the body's radius times `kSolidFraction` of an obstacle is
// closed; one within the radius plus `kClearance` costs `kMarginCost` times a free one, so the way keeps its
// distance where there is room and squeezes through where there is not. An obstacle that holds the target is
// walked into (an area the bot heads for); one that holds the body is only a margin (it steps out of it).
//
// What it keeps between plans changes nothing in the way found, only what finding it costs: the floor's closed and
// margin cells, counted per obstacle, are brought up to date from the obstacles that moved, came or went since the
// last plan (an obstacle list in the same order each time, a few walkers among still walls and tables, touches few
// cells), and a plan asked again with the same cells, start and goal is the last one. The same obstacles, body and
// target always give the same way, whatever was planned before.
class GridPlanner {
 public:
  // Scene units, 0.1..1: finer finds narrower gaps, at a cost that grows with the square.
  static constexpr float kCell = 0.25f;
  static constexpr float kClearance = 0.2f;  // scene units of room kept beyond the body's radius (>= 0)
  // Of the body's radius (0..1): a cell centre nearer than this to an obstacle is closed.
  static constexpr float kSolidFraction = 0.8f;
  static constexpr float kMarginCost = 8.0f;  // a margin cell's cost, in free cells (>= 1)
  static constexpr int kMaxCells = 1 << 20;   // a floor far larger than any level: plan nothing rather than stall

  // The way from `body` to `target` into `path` (its points in order, the target last; empty: none found).
  void Plan(const std::vector<Obstacle>& obstacles, glm::vec2 body, float bodyRadius, glm::vec2 target,
            std::vector<glm::vec2>& path);
  // Searches run so far (a plan asked again with nothing changed runs none), and of them those run again on the
  // plain open list (ways dearer than 2048 cells: see Plan).
  int searches() const { return searches_; }
  int plainSearches() const { return plainSearches_; }

 private:
  struct Rect {
    int x0, x1, y0, y1;  // cells, inclusive; x0 > x1: none
    bool operator==(const Rect&) const = default;
  };
  // An obstacle in the counts, with the cells it holds in its margin and those it closes.
  struct Counted {
    Obstacle raw;
    Rect margin, solid;
  };
  // The cells of `range` whose centres lie inside `box`.
  Rect CellsIn(const Obstacle& box, const Rect& range) const;
  Counted Cells(const Obstacle& raw) const;  // at the current radii
  // Adds `sign` (1 or -1) to the counts of the cells of `r`, and brings the base grid up to date there.
  void Count(const Rect& r, std::vector<uint16_t>& counts, int sign);
  void Count(const Counted& c, int sign);
  void Rebuild(const std::vector<Obstacle>& obstacles);
  // Brings the counted obstacles' cells to the current radii; true when any changed.
  bool Resize();
  // Brings the counts from the last plan's obstacles to `now`'s; true when any changed.
  bool Update(const std::vector<Obstacle>& now);
  // The grid value of a cell from its counts: 0 free, 1 margin, 2 closed.
  uint8_t Value(size_t i) const { return solidCount_[i] ? 2 : marginCount_[i] ? 1 : 0; }

  // The floor's geometry (the counts hold while it stays) and the radii the counts were made with.
  glm::vec2 lo_{0.0f};
  int nx_ = 0, ny_ = 0;
  float marginRadius_ = -1.0f, solidRadius_ = -1.0f;
  std::vector<Counted> counted_, next_;  // the obstacles in the counts, in order (and Update's scratch)
  std::vector<uint16_t> solidCount_, marginCount_;  // per cell: obstacles that close it, that hold it in their margin
  // Per cell, Value() of the counts, on the grid with a closed border one cell wide (the search's grid: no bounds
  // checks).
  std::vector<uint8_t> base_;
  // What the search knows of a cell (valid where `stamp` equals the search's epoch): the cost so far, the way back,
  // and its estimate (kept from when it was first reached: the stale-entry test reads it instead of working it out
  // again). One cell's all in 16 bytes: a look at a neighbour touches one cache line.
  struct Node {
    float cost;
    uint32_t stamp;
    int from;
    float estimate;
  };
  // The search's lists, on the bordered grid: the cells' nodes, the open list. They keep their storage.
  std::vector<Node> nodes_;
  uint32_t epoch_ = 0;
  std::vector<uint64_t> open_;
  std::vector<int32_t> heapAt_;  // per cell, its place in the keyed open list (see Plan)
  // The last plan, for asking again: the obstacles that held the target or the body (by index), start and goal.
  std::vector<std::pair<size_t, bool>> special_, lastSpecial_;
  int lastStart_ = -1, lastGoal_ = -1;
  bool lastValid_ = false;
  std::vector<glm::vec2> lastWay_;  // the cell centres of the last way (the target apart); found or not
  bool lastFound_ = false;
  int searches_ = 0, plainSearches_ = 0;
};

class Brain {
 public:
  // Tunables (scene units and seconds).
  static constexpr float kArrive = 0.25f;        // close enough to a target point to stop (0.05..1)
  static constexpr float kSlowDown = 0.8f;       // tilt eases off within this distance of the target (>= kArrive)
  static constexpr float kMinTilt = 0.4f;        // the least tilt while easing off (above the stick's dead zone)
  static constexpr float kClearance = GridPlanner::kClearance;  // room kept around obstacles beyond the body radius
  static constexpr float kStallSeconds = 1.0f;   // standing at a stand this long with no box taken: it is full
  static constexpr float kShelfIdleSeconds = 3.0f;  // at an empty shelf this long with boxes: go deliver them
  static constexpr float kStuckSeconds = 1.0f;   // walking this long without coming 5 cm nearer: sidestep
  static constexpr float kSidestepSeconds = 0.5f;
  static constexpr float kGiveUpSeconds = 20.0f;  // an errand (counter, money, zone) not reached by then is dropped
  static constexpr int kCollectAt = 6;            // tokens on a stack worth a walk (1..)
  static constexpr float kCounterIdleSeconds = 0.6f;  // line and tray empty this long: the counter is done
  static constexpr float kCounterMaxSeconds = 40.0f;  // never works the counter longer in one go
  static constexpr float kCollectSeconds = 0.4f;      // on the stack at least this long
  static constexpr int kPartPayAt = 800;              // money worth a part payment into a dearer zone (1..)
  static constexpr float kPayStallSeconds = 1.0f;     // in a zone this long with nothing paid: leave it
  // Upgrades.
  static constexpr int kFirstUpgradeVisitAt = 100;  // balance worth a first look into an upgrade area (money, 1..)
  static constexpr float kTapGapSeconds = 0.4f;     // between two taps on a dialog, and after it opens (0.1..2)
  static constexpr float kUpgradeStallSeconds = 3.0f;  // in an area this long with no dialog: leave it
  // Nothing bought for this long (seconds, 10..170: under the three minutes a player waits for something new):
  // an upgrade may spend the money kept for the next zone, as a player buys a cheap upgrade while the next zone
  // is still far off.
  static constexpr float kStretchSeconds = 90.0f;
  // The way round obstacles: a grid plan (GridPlanner, whose tunables these are) when the straight way is blocked,
  // planned afresh every kReplanSeconds (0.1..2: the workers and customers in the way move) or when the target
  // moves by kReplanMove.
  static constexpr float kGridCell = GridPlanner::kCell;
  static constexpr float kReplanSeconds = 0.5f;
  static constexpr float kReplanMove = 1.0f;  // the target moved this far (scene units): plan afresh
  static constexpr float kSolidFraction = GridPlanner::kSolidFraction;
  static constexpr float kMarginCost = GridPlanner::kMarginCost;
  // Hints.
  static constexpr float kHintReach = 2.5f;       // a hint point this near a zone, area or station names it
  static constexpr float kHintStandSeconds = 2.0f;  // at a hint point that names nothing: stand this long
  // A hint at a shelf or stand still showing after this long (the bot was already in its area when it came, and
  // an area ends its hint on entry): step out by kHintStepOut and walk in again.
  static constexpr float kHintRetrySeconds = 6.0f;
  static constexpr float kHintStepOut = 4.0f;
  // Skill 0 (scaled by 1 - skill in between).
  static constexpr float kMaxReactionSeconds = 1.5f;  // the longest pause before a new errand's first step
  static constexpr float kMaxPathNoise = 0.6f;        // radians off the straight way, at most
  static constexpr float kNoiseChangeSeconds = 0.7f;  // the wander turns this often
  static constexpr float kIdleCheckSeconds = 10.0f;   // how often it may drift off
  static constexpr float kIdleChance = 0.5f;          // chance of drifting off at each check (0..1)
  static constexpr float kMaxIdleSeconds = 6.0f;      // the longest drift
  static constexpr float kWorseChoiceChance = 0.4f;   // chance a choice is a random one (0..1)

  // How well it plays, 0 to 1: 1 is a quick player (no reaction delay, straight paths, never idle), 0 a
  // distracted one (the slowest reactions, the noisiest paths, the most idling and worse choices). Set before the
  // first Decide.
  float skill = 1.0f;
  // Follow the tutorial's hints (see above). Set before the first Decide.
  bool followHints = false;
  // The bot's own random numbers (the run's seed): the same seed and observations give the same play.
  void Seed(uint64_t seed) { rng_ = seed ^ 0x9E3779B97F4A7C15ull; }

  enum class Phase : uint8_t {
    ToShelf, Filling, ToStand, Unloading, Waiting, ToCounter, Working, ToMoney, Collecting, ToZone, Paying,
    ToUpgrade, Upgrading, ToHint, AtHint
  };

  // The joystick tilt for this frame: each axis -1..1, x to the right (world +x), y up the screen (world +z).
  glm::vec2 Decide(const Observation& o);
  // The dialog button to tap this frame, if any (set by the last Decide).
  std::optional<Tap> tap() const { return tap_; }

  Phase phase() const { return phase_; }
  std::optional<int> targetStand() const { return stand_; }
  std::optional<int> targetShelf() const { return shelf_; }
  std::optional<int> targetCounter() const { return counter_; }
  // Rounds completed (a stack emptied into stands) and boxes seen leaving the stack at stands.
  int rounds() const { return rounds_; }
  int boxesDelivered() const { return delivered_; }
  int counterShifts() const { return shifts_; }
  int collections() const { return collections_; }
  int zoneVisits() const { return zoneVisits_; }
  int upgradeVisits() const { return upgradeVisits_; }
  int taps() const { return taps_; }
  float idleSeconds() const { return idleTotal_; }
  static std::string_view PhaseName(Phase p);

 private:
  enum class HintTarget : uint8_t { None, Zone, Upgrade, Counter, Money, Station, Point };

  void Enter(Phase p, const Observation& o);
  // A uniform number in [0, 1).
  float Random();
  // True with chance (1 - skill) * chance; draws nothing at skill 1.
  bool Sloppy(float chance);
  std::optional<int> ChooseStand(const Observation& o);
  std::optional<int> ChooseShelf(const Observation& o);
  // The stand that needs goods most, of those some shelf supplies.
  std::optional<int> NeediestStand(const Observation& o) const;
  glm::vec2 StandPoint(const Observation& o, int i) const;
  glm::vec2 ShelfPoint(const Observation& o) const;
  static glm::vec2 PatchPoint(const Observation& o, const Patch& p);
  // The zone worth buying now, if any (`partPay`: also one the balance only part-pays).
  std::optional<int> ChooseZone(const Observation& o, bool partPay);
  std::optional<int> FindZone(const Observation& o) const;  // the chosen zone in this frame's list
  std::optional<int> ChooseUpgrade(const Observation& o);
  std::optional<int> FindArea(const Observation& o) const;
  std::optional<int> ChooseCounter(const Observation& o) const;
  std::optional<int> ChooseMoney(const Observation& o, bool idle) const;
  // What the shown hint points at, and which one (index into its list).
  HintTarget ClassifyHint(const Observation& o, int& index) const;
  // The counter, the money, a zone, an upgrade or a hint, when one of them calls (with boxes on the back only what
  // the balance buys outright).
  // `evenCarrying`: also with boxes on the back (when every stand is full and they can wait).
  bool Errand(const Observation& o, bool idle, bool evenCarrying = false);
  // A zone or an upgrade the balance covers, if any (`partPay`: else a part payment into a dear zone).
  bool Purchase(const Observation& o, bool partPay);
  std::optional<Tap> DialogTap(const Observation& o);
  glm::vec2 Steer(const Observation& o, glm::vec2 target);
  // Where to head for now on the way to `target`: the target itself when the straight way is free, else the
  // farthest point in plain view on the planned way round (PlanPath), else a corner of the first obstacle.
  glm::vec2 Waypoint(const Observation& o, glm::vec2 target);
  // A way from the body to `target` round every obstacle (GridPlanner), into `path` (empty: none found).
  void PlanPath(const Observation& o, glm::vec2 target, std::vector<glm::vec2>& path) {
    planner_.Plan(o.obstacles, o.player, o.playerRadius, target, path);
  }
  glm::vec2 CornerWaypoint(const Observation& o, glm::vec2 target) const;
  glm::vec2 Act(const Observation& o);

  Phase phase_ = Phase::ToShelf;
  std::optional<int> stand_, shelf_, counter_, money_;
  float phaseStart_ = 0.0f;
  int lastCarried_ = 0;
  float lastChange_ = 0.0f;  // when the carried count last changed
  // Stands found full, with the goods they showed then (taken again once they show fewer).
  std::vector<int> fullAt_;
  glm::vec2 stuckFrom_{0.0f};
  float stuckDist_ = -1.0f;  // the nearest the body has come to the target since stuckSince_; below 0: none yet
  float stuckSince_ = 0.0f;
  float sidestepUntil_ = -1.0f;
  glm::vec2 sidestep_{0.0f};
  int rounds_ = 0;
  int delivered_ = 0;
  float counterQuietSince_ = 0.0f;
  bool started_ = false;
  int shifts_ = 0;
  int collections_ = 0;
  int zoneVisits_ = 0;
  glm::vec2 zoneAt_{0.0f};  // the chosen zone's centre (zones leave the list as they are bought)
  int zoneRemaining_ = 0;
  float zonePaidAt_ = 0.0f;
  // Upgrades: the chosen area's centre, and per area the cheapest prices seen there (a hire, anything else).
  struct AreaMemory {
    glm::vec2 at{0.0f};
    int hire = 0;
    int other = 0;
  };
  AreaMemory& Remember(glm::vec2 at);
  // Money kept for the cheapest zone that earns (upgrades other than a hire leave it alone), or none once nothing
  // has been bought for kStretchSeconds.
  static int Reserve(const Observation& o);
  int Keep(const Observation& o) const;
  // The lowest price an upgrade area offered at its last visit (kNever: nothing left there, or no area).
  int CheapestUpgrade(const Observation& o);
  float lastBuy_ = 0.0f;    // when a zone was last bought or a price tapped
  size_t lastZones_ = 0;    // zones for sale at the last Decide
  glm::vec2 areaAt_{0.0f};
  std::vector<AreaMemory> areas_;
  int upgradeVisits_ = 0;
  float lastTap_ = -1.0f;
  bool dialogWasOpen_ = false;
  float dialogOpenedAt_ = 0.0f;
  bool lookedAtPlayerTab_ = false;
  std::optional<Tap> tap_;
  int taps_ = 0;
  int dialogTaps_ = 0;
  glm::vec2 hintAt_{0.0f};
  std::string hintId_;      // the hint seen last, and since when
  float hintSince_ = 0.0f;
  bool hintStepOut_ = false;  // on the way out of the hint's area before walking in again
  glm::vec2 hintOut_{0.0f};
  // The planned way (see PlanPath), for which target, since when, and the next point of it not yet passed.
  std::vector<glm::vec2> path_;
  glm::vec2 pathTarget_{0.0f};
  float pathAt_ = -1.0f;
  size_t pathNext_ = 0;
  GridPlanner planner_;
  std::vector<Obstacle> blocking_;  // Waypoint's boxes in the way (kept for its storage)
  // Skill.
  uint64_t rng_ = 0x9E3779B97F4A7C15ull;
  float reactUntil_ = -1.0f;
  float noiseAngle_ = 0.0f, noiseTarget_ = 0.0f, nextNoise_ = 0.0f;
  float nextIdleCheck_ = 0.0f, idleUntil_ = -1.0f, idleTotal_ = 0.0f, lastTime_ = 0.0f;
};

}  // namespace app::autoplay
