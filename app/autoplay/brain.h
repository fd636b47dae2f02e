#pragma once
// The autoplay bot's decisions, apart from the world: given what a player sees on the screen this frame (where the
// character, the shelf and the stands are, how many boxes are carried, how many goods each stand shows, where the
// tables and walls stand), it answers with a joystick tilt. Nothing here touches the scene, so the same
// observations always give the same tilts (the bot is deterministic under a fixed clock).
//
// Its round, as a new player learns it: walk to the shelf's pick-up patch and stand there until the stack is full
// (or the shelf has stayed empty for a while with something carried), walk to the stand that shows the fewest
// goods, stand still in its patch until the stack is empty, and start again. A stand that stops taking boxes (it is
// full) is left for another; when every stand is full the bot waits by the shelf with its stack until one of them
// shows fewer goods than when it was found full; while it waits so, the counter, the money and the zones below
// still call it (the boxes wait on its back).
//
// Between rounds (empty-handed) it minds the counter and the money: when customers stand in the cashier's line it
// walks behind the counter and stays until the line and the tray are empty, and when enough tokens lie on the money
// stack (or nothing else is to be done and some lie there) it walks onto the stack, which collects it.
//
// And it builds the floor: empty-handed, with no customer waiting, it walks to the unlock zone that pays back
// soonest (of those that bring customers or serve them, the one with the least left to pay; scenery and rooms,
// which earn nothing, only when nothing that earns is open) once the balance covers what is left, or covers
// kPartPayAt of it, and stands still in it until it is bought, the balance is spent or nothing has been paid for
// kPayStallSeconds.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace app::autoplay {

// A solid thing on the floor (a table, a wall): its footprint box, (x, z).
struct Obstacle {
  glm::vec2 min{0.0f}, max{0.0f};
};

struct StandView {
  glm::vec2 center{0.0f};   // of its drop-off patch
  float zoneRadius = 2.0f;  // the patch's radius
  float bodyRadius = 1.0f;  // how far the table reaches from the centre
  int goods = 0;            // goods on display
};

// A patch of floor, (x, z).
struct Patch {
  glm::vec2 center{0.0f};
  glm::vec2 half{0.5f};  // half size (x, z)
};

// An unlock zone still for sale.
struct ZoneView {
  Patch patch;
  int remaining = 0;  // money still to pay
  bool earns = true;  // it brings or serves customers (a stand, a counter, its worker)
};

struct Observation {
  float time = 0.0f;  // game seconds
  glm::vec2 player{0.0f};
  float playerRadius = 0.35f;
  int carried = 0;                  // boxes on the stack
  int capacity = 0;                 // boxes the stack holds (shown by the "full" label)
  glm::vec2 shelfZoneCenter{0.0f};  // the pick-up patch
  glm::vec2 shelfZoneHalf{1.0f};    // its half size (x, z)
  int shelfBoxes = 0;               // boxes on the shelf
  std::vector<StandView> stands;
  std::vector<Obstacle> obstacles;
  // The counter, when the shop has one.
  bool hasCounter = false;
  Patch counterZone;  // where whoever works the counter stands
  int lineCount = 0;  // customers in the cashier's line
  int trayBags = 0;   // bags on the counter, not yet money
  Patch moneyZone;    // the money stack
  int moneyTokens = 0;
  int balance = 0;  // money to spend
  std::vector<ZoneView> zones;
};

class Brain {
 public:
  // Tunables (scene units and seconds).
  static constexpr float kArrive = 0.25f;        // close enough to a target point to stop (0.05..1)
  static constexpr float kSlowDown = 0.8f;       // tilt eases off within this distance of the target (>= kArrive)
  static constexpr float kMinTilt = 0.4f;        // the least tilt while easing off (above the stick's dead zone)
  static constexpr float kClearance = 0.2f;      // extra room kept around obstacles beyond the body radius
  static constexpr float kStallSeconds = 1.0f;   // standing at a stand this long with no box taken: it is full
  static constexpr float kShelfIdleSeconds = 3.0f;  // at an empty shelf this long with boxes: go deliver them
  static constexpr float kStuckSeconds = 1.0f;   // walking this long without coming 5 cm nearer: sidestep
  static constexpr float kSidestepSeconds = 0.5f;
  static constexpr float kGiveUpSeconds = 20.0f;  // an errand (counter, money, zone) not reached by then is dropped
  static constexpr int kCollectAt = 6;            // tokens on the stack worth a walk (1..)
  static constexpr float kCounterIdleSeconds = 0.6f;  // line and tray empty this long: the counter is done
  static constexpr float kCounterMaxSeconds = 40.0f;  // never works the counter longer in one go
  static constexpr float kCollectSeconds = 0.4f;      // on the stack at least this long
  static constexpr int kPartPayAt = 800;              // money worth a part payment into a dearer zone (1..)
  static constexpr float kPayStallSeconds = 1.0f;     // in a zone this long with nothing paid: leave it

  // How well it plays (--bot-skill), 0 to 1: 1 is a quick player (no reaction delay, straight paths, never idle),
  // 0 a distracted one (the slowest reactions, the noisiest paths, the most idling and worse choices). Set before
  // the first Decide; the decisions do not read it yet.
  float skill = 1.0f;

  enum class Phase : uint8_t {
    ToShelf, Filling, ToStand, Unloading, Waiting, ToCounter, Working, ToMoney, Collecting, ToZone, Paying
  };

  // The joystick tilt for this frame: each axis -1..1, x to the right (world +x), y up the screen (world +z).
  glm::vec2 Decide(const Observation& o);

  Phase phase() const { return phase_; }
  std::optional<int> targetStand() const { return stand_; }
  // Rounds completed (a stack emptied into stands) and boxes seen leaving the stack at stands.
  int rounds() const { return rounds_; }
  int boxesDelivered() const { return delivered_; }
  int counterShifts() const { return shifts_; }
  int collections() const { return collections_; }
  int zoneVisits() const { return zoneVisits_; }
  static std::string_view PhaseName(Phase p);

 private:
  void Enter(Phase p, const Observation& o);
  std::optional<int> ChooseStand(const Observation& o) const;
  glm::vec2 StandPoint(const Observation& o, int i) const;
  glm::vec2 ShelfPoint(const Observation& o) const;
  static glm::vec2 PatchPoint(const Observation& o, const Patch& p);
  // The zone worth buying now, if any.
  std::optional<int> ChooseZone(const Observation& o) const;
  std::optional<int> FindZone(const Observation& o) const;  // the chosen zone in this frame's list
  // The counter or the money, when one of them calls (only asked while empty-handed).
  // `evenCarrying`: also with boxes on the back (when every stand is full and they can wait).
  bool Errand(const Observation& o, bool idle, bool evenCarrying = false);
  glm::vec2 Steer(const Observation& o, glm::vec2 target);
  glm::vec2 Waypoint(const Observation& o, glm::vec2 target) const;

  Phase phase_ = Phase::ToShelf;
  std::optional<int> stand_;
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
};

}  // namespace app::autoplay
