#pragma once
// The physics of one World: a Box2D world on the floor plane (Box2D x = world x, Box2D y = world z, Box2D angle =
// minus the rotation about world y), zero gravity, stepped once per fixed step (0.02 s by default, the clock's
// fixedDeltaTime). Each fixed step, after the components' FixedUpdate:
//   1. bodies take their transforms: static and driven ones (and collider shapes whose fields or scale changed),
//      and dynamic ones that other code moved (a teleport);
//   2. Box2D steps by dt;
//   3. dynamic bodies write their x and z back to the transforms (y stays), driven ones land exactly on theirs;
//   4. overlaps are measured on the final positions and the trigger calls go out (collider.h has the rules):
//      exits, then enters, then stays, each in the order of the colliders' ids.
// Overlaps are our own bookkeeping (the set of overlapping pairs of the last step, tested shape against shape), so
// that Stay comes exactly once per step and Exit is never lost; our own broad phase (a grid of the colliders that
// stand still, and the movers against each other) narrows the candidates, and Box2D makes contacts for solid
// shapes only. A body that carries only triggers and that Box2D would not move itself is switched off in Box2D
// (it keeps the pose it is given, which is all the overlap test reads).
//
// One PhysicsWorld per World: it adds itself to the World's frame when made and leaves it when destroyed, and it
// must not outlive the World. Colliders and rigidbodies find it through Of(world); those already switched on
// when it is made are adopted.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/world.h"

class b2World;

namespace engine {

class Collider;
class Rigidbody;

class PhysicsWorld : public Subsystem {
 public:
  static constexpr int kLayerCount = 32;  // layers 0..31, as SceneObject::layer()

  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The physics world made for this World, or null.
  static PhysicsWorld* Of(const World& world);

  World& world() const { return world_; }

  // The collision matrix: whether colliders on these two layers meet at all (solid contacts and trigger calls).
  // Symmetric; every pair meets by default. Out-of-range layers never meet anything.
  void SetLayerCollision(int layerA, int layerB, bool collide);
  bool LayersCollide(int layerA, int layerB) const;

  // Box2D solver iterations per step (more: stiffer stacks of solid contacts; the game has none). 1..50.
  int velocityIterations = 8;
  int positionIterations = 3;

  void OnFixedStep(World& world, float dt) override;

  // Read-only views for tools and tests.
  size_t colliderCount() const { return colliders_.size(); }
  // The switched-on colliders of this world, in the order they were switched on: what a tool or a bot reads
  // instead of searching the scene (a cast per component). Valid until a collider is switched on or off.
  const std::vector<Collider*>& colliders() const { return colliders_; }
  size_t overlapCount() const { return pairs_.size(); }
  bool Overlapping(const Collider& a, const Collider& b) const;

 private:
  friend class Collider;
  friend class Rigidbody;
  class Filter;
  struct Pair {
    uint64_t lo, hi;  // collider ids, lo < hi
    Collider* a;      // the collider with id lo
    Collider* b;
    bool heardA = false, heardB = false;  // that side's components got the Enter (and so are owed an Exit)
  };
  enum class Call { Enter, Stay, Exit };
  using IdPair = std::pair<uint64_t, uint64_t>;  // a pair's collider ids (lo, hi)

  void Register(Collider* c);
  void Unregister(Collider* c);  // sends the owed exits to the other sides
  void Forget(Collider* c);      // the same without any call (teardown)
  void Register(Rigidbody* rb);
  void Unregister(Rigidbody* rb, bool reattach = true);  // reattach: give its colliders bodies of their own
  void Reattach(Collider* c);  // rebuilds c's body and fixture for its current object
  void Detach(Collider* c);    // destroys c's fixture and own body
  void BuildFixture(Collider* c);
  void CreateBody(Rigidbody* rb);
  void SyncBeforeStep(float dt);
  void SyncAfterStep();
  // The step's new set of pairs (out), the last step's that ended (exits) and those to hear an Enter (enters).
  void FindOverlaps(std::vector<Pair>& out, std::vector<Pair>& exits, std::vector<IdPair>& enters);
  void Dispatch(std::vector<Pair> next, std::vector<Pair> exits, std::vector<IdPair> enters);
  Pair* FindPair(uint64_t lo, uint64_t hi);
  bool Live(const Collider* c) const;
  // Calls `call` on every component of to's object; stops early once the pair is over (when given).
  void Send(Collider* to, Collider* other, Call call, uint64_t lo, uint64_t hi, bool needPair);
  // Whether Send already knows that no component of to's object answers `call`.
  static bool Quiet(const Collider& to, Call call);
  bool SolidDynamic(const Collider& c) const;
  void QuietTriggerBodies();
  // The broad phase of the trigger pairs. The colliders that stand still (most of them) are binned on a grid over
  // the floor; one that comes to stand still later is chained onto the cells it touches (`late`), and the grid is
  // made again only once one binned is switched off or the late ones outnumber the rest. Those that moved are
  // tried against each other directly, and each looks up the grid for the still ones near it. An entry of one
  // that has moved on since is skipped (it is met among the movers, or where it stands now).
  struct StillGrid {
    float minX = 0, minY = 0, invX = 0, invY = 0;  // cells per scene unit
    int nx = 1, ny = 1;
    std::vector<uint32_t> start{0, 0};  // per cell: where its colliders begin in `items` (nx * ny + 1)
    std::vector<Collider*> items;       // by cell
    std::vector<Collider*> wide;        // too wide to bin, or off any finite place: met by every look
    struct Late {
      Collider* c;
      int32_t next;  // the cell's next late entry, or -1
    };
    std::vector<int32_t> lateHead{-1};  // per cell: its first entry in `late`, or -1 (nx * ny)
    std::vector<Late> late;             // the colliders binned after the grid was made, chained by cell
    size_t lateCount = 0;               // colliders binned late (in `late` or `wide`)
    std::vector<uint32_t> cellsOf;      // working list: the cells of each binned collider (packed 4 x 8 bits)
    std::vector<Collider*> rested;      // working list: the step's colliders that came to stand still
    std::vector<Collider*> lateAll;     // the colliders binned late, in the order they were
    bool stale = true;                  // one binned was switched off (or the grid was never made)
    uint32_t look = 0;                  // counts the looks up the grid (Collider::metLook_)
    uint64_t epoch = 0;                 // counts the times the grid was made (Collider::nearEpoch_)
    // The cell a place falls in, held to the grid (a box past its edge is listed in the edge cells).
    int CellX(float x) const;
    int CellY(float y) const;
    size_t Cell(int x, int y) const;  // a cell's index in `start`
    // The cells a binned box touches (packed 4 x 8 bits: x0, y0, x1, y1), or kWide when it is to be met by every
    // look (off any finite place, or touching too many cells).
    uint32_t CellsOf(const float* box) const;
  };
  void BinStillColliders();
  void BinLate(Collider* c);  // lists one more still collider without making the grid again
  // Brings c's list of near still colliders up to date for its box b (finite): listed again from the grid when b
  // left the box of the list or the grid was made again, else topped up with those binned late since. The list
  // then holds every collider that is still now and whose box meets b (and others, which the caller skips).
  void LookNear(Collider* c, const float* b);

  World& world_;
  std::unique_ptr<b2World> box2d_;
  std::unique_ptr<Filter> filter_;
  std::vector<Collider*> colliders_;
  std::unordered_map<uint64_t, Collider*> byId_;
  uint64_t maxId_ = 0;  // the largest collider id ever registered here
  std::vector<Rigidbody*> bodies_;
  std::vector<Pair> pairs_;  // sorted by (lo, hi): the overlaps of the last step, less those switched off since
  // Counts the times pairs were taken out of pairs_ (a collider switched off, the world cleared): while it stands
  // still, a pair found before is still there at the same place, and the dispatch need not look it up again.
  uint64_t pairsCut_ = 0;
  // The step's working lists, kept from step to step so that a steady step allocates nothing. Each is taken out
  // while in use (a trigger call that reaches back in, switching colliders off, gets fresh ones).
  std::vector<Pair> nextKept_, exitsKept_, foundKept_;
  std::vector<IdPair> entersKept_;
  std::vector<std::pair<Ref<Collider>, Ref<Collider>>> exitRefsKept_;
  std::vector<Component*> rawKept_;
  std::vector<Ref<Component>> targetsKept_;
  std::array<uint32_t, kLayerCount> matrix_;
  bool matrixChanged_ = false;  // since the last overlap test: no pair may be taken as it was then
  bool bodiesChanged_ = true;   // a body or fixture was made or unmade since the trigger bodies were last quieted
  StillGrid still_;
  struct Mover {
    float left;  // its box's left edge (-inf when not a number)
    Collider* c;
  };
  // This step's colliders that did not stand still, by their boxes' left edges; kept to the next step, whose
  // movers mostly are the same ones, nearly in the same order (Collider::inMovers_ marks those listed).
  std::vector<Mover> movers_;
  std::vector<Collider*> freshMovers_;  // working list: the step's movers not listed in movers_
  static void SortMovers(std::vector<Mover>& movers);
  struct FoundKey {
    uint64_t key;  // the pair's ids packed (lo above hi)
    uint32_t at;   // its place in the step's found pairs
  };
  std::vector<FoundKey> foundOrder_;  // working list: the step's found pairs in order
};

}  // namespace engine
