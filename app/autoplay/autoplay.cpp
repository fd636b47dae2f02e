#include "app/autoplay/autoplay.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/input/input.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/actors/worker.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/core/strings.h"
#include "game/economy/economy.h"
#include "game/progression/unlock_zones.h"
#include "game/progression/upgrade_system.h"
#include "game/progression/upgrade_zones.h"
#include "game/tutorial/tutorial_flow.h"
#include "game/ui/my_button.h"
#include "game/ui/upgrade_item.h"
#include "game/ui/upgrade_popup.h"
#include "game/ui/window.h"
#include "game/ui/window_controller.h"
#include "level/toy_shop.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/mechanics/zones.h"

namespace app::autoplay {

namespace {

glm::vec2 Flat(const glm::vec3& v) { return {v.x, v.z}; }

Patch PatchOf(const engine::Bounds& b) { return {Flat(b.center()), {b.extents().x, b.extents().z}}; }

// A collider's world box, worked out again only when its transform (or an ancestor's: both bump its version), its
// shape or its switches changed since the last look: the very box bounds() gives, without its matrix work while
// the thing stands still (the walls, tables and patches the bot looks at every frame mostly do). A plain box or
// circle is judged by its own numbers (what its local box is made of), read in place; any other shape by its local
// box. The box's patch on the floor is kept with it.
struct BoundsMemo {
  const engine::Collider* of = nullptr;
  const engine::Transform* transform = nullptr;  // of's (a component's object, and so its transform, never change)
  enum class Shape : uint8_t { Other, Box, Circle } shape = Shape::Other;
  uint64_t version = 0;
  bool on = false;
  // The shape's numbers at the last look: a box's centre and size, a circle's centre and (radius, height, 0), or
  // any other shape's local box.
  glm::vec3 a{0.0f}, b{0.0f};
  engine::Bounds world;
  bool none = true;    // world.empty()
  Patch patch;         // PatchOf(world)
  Obstacle footprint;  // world's corners on the floor

  // Inline, for the common look at a thing that did not change; the rest out of the way.
  [[gnu::always_inline]] const engine::Bounds& Of(const engine::Collider* c) {
    if (c != of || transform->version() != version || On(c) != on || !SameShape(c)) [[unlikely]]
      Look(c);
    return world;
  }
  // The world box's patch on the floor, brought up to date as Of does.
  const Patch& FloorPatch(const engine::Collider* c) {
    Of(c);
    return patch;
  }
  // The world box's corners on the floor, brought up to date as Of does; none for an empty box.
  [[gnu::always_inline]] const Obstacle* Footprint(const engine::Collider* c) {
    Of(c);
    return none ? nullptr : &footprint;
  }

 private:
  static bool On(const engine::Collider* c) { return c->enabled() && c->gameObject().activeInHierarchy(); }
  [[gnu::noinline]] void Look(const engine::Collider* c) {
    if (c != of) {
      of = c;
      transform = &c->transform();
      const std::type_info& t = typeid(*c);
      shape = t == typeid(engine::BoxCollider)      ? Shape::Box
              : t == typeid(engine::CircleCollider) ? Shape::Circle
                                                    : Shape::Other;
    }
    Take(c, On(c), transform->version());
  }
  // Bit for bit: the world box is made of these numbers, the switches and the transform alone, so the same bits give
  // the same box (and a compare by value would take -0 for 0 and never a NaN for itself).
  static bool Same(const glm::vec3& x, const glm::vec3& y) { return std::memcmp(&x, &y, sizeof x) == 0; }
  bool SameShape(const engine::Collider* c) const {
    switch (shape) {
      case Shape::Box: return Same(c->center, a) && Same(static_cast<const engine::BoxCollider*>(c)->size, b);
      case Shape::Circle: {
        const auto* circle = static_cast<const engine::CircleCollider*>(c);
        return Same(c->center, a) && Same({circle->radius, circle->height, 0.0f}, b);
      }
      case Shape::Other: break;
    }
    const engine::Bounds l = c->localBounds();
    return Same(l.min, a) && Same(l.max, b);
  }
  // The shape's numbers now, as a and b hold them.
  std::pair<glm::vec3, glm::vec3> Numbers(const engine::Collider* c) const {
    switch (shape) {
      case Shape::Box: return {c->center, static_cast<const engine::BoxCollider*>(c)->size};
      case Shape::Circle: {
        const auto* circle = static_cast<const engine::CircleCollider*>(c);
        return {c->center, {circle->radius, circle->height, 0.0f}};
      }
      case Shape::Other: break;
    }
    const engine::Bounds l = c->localBounds();
    return {l.min, l.max};
  }
  void Take(const engine::Collider* c, bool now, uint64_t v) {
    version = v;
    on = now;
    std::tie(a, b) = Numbers(c);
    world = c->bounds();
    none = world.empty();
    patch = PatchOf(world);
    footprint = {Flat(world.min), Flat(world.max)};
  }
};

// How far a station's solid parts (its colliders and its descendants') reach from its centre along x or z (its
// table, as seen from above). `boxes` holds one memo per part.
float Reach(const std::vector<const engine::Collider*>& parts, std::vector<BoundsMemo>& boxes, glm::vec2 center) {
  float r = 0.0f;
  boxes.resize(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    const engine::Collider* c = parts[i];
    if (c->isTrigger) continue;
    const engine::Bounds& b = boxes[i].Of(c);
    if (b.empty()) continue;
    r = std::max({r, std::fabs(b.max.x - center.x), std::fabs(b.min.x - center.x), std::fabs(b.max.z - center.y),
                  std::fabs(b.min.z - center.y)});
  }
  return r;
}

}  // namespace

Driver::Driver(engine::World& world) : world_(world) { world_.AddSubsystem(this); }

Driver::~Driver() {
  world_.RemoveSubsystem(this);
  engine::Input::SetGamepadStick({0.0f, 0.0f});
  if (held_) engine::Input::OnPointerUp(kTapPointer, *held_);
}

namespace {

// The upgrade dialog showing now (not one fading out), if any.
Nubra::UI::Window* OpenDialog() {
  auto* w = dynamic_cast<Nubra::UI::Window*>(Nubra::UI::WindowController::currentWindow.Get());
  if (!w || !w->gameObject().activeInHierarchy()) return nullptr;
  return w;
}

// The dialog's rows in the Brain's order, with the models they show (what the dialog built them from).
struct RowSource {
  Tovaro::UI::UpgradeItem* item = nullptr;
  int price = 0;
  bool present = false;
  bool complete = false;
};

template <class Model>
void FromModel(RowSource& r, const std::optional<Model>& m) {
  if (!m) return;
  r.present = true;
  r.price = m->NextPrice;
  r.complete = m->Level > m->MaxLevel;
}

std::array<RowSource, DialogView::kRows> Rows(Tovaro::UI::UpgradePopup& popup) {
  std::array<RowSource, DialogView::kRows> rows{};
  auto item = [](const std::vector<engine::Ref<Tovaro::UI::UpgradeItem>>& list, size_t i) {
    return i < list.size() ? list[i].Get() : nullptr;
  };
  // The dialog's lists: staff {capacity, speed, hire}, player {capacity, speed, cashier speed}.
  rows[DialogView::Hire].item = item(popup.staffItem, 2);
  rows[DialogView::WorkerSpeed].item = item(popup.staffItem, 1);
  rows[DialogView::WorkerCapacity].item = item(popup.staffItem, 0);
  rows[DialogView::PlayerCapacity].item = item(popup.playerItem, 0);
  rows[DialogView::PlayerSpeed].item = item(popup.playerItem, 1);
  rows[DialogView::CashierSpeed].item = item(popup.playerItem, 2);
  Shop* shop = popup._shop.Get();
  auto staff = shop ? std::dynamic_pointer_cast<WorkerUpgradeSystem>(shop->upgradeSystem) : nullptr;
  if (std::optional<WorkerModel> w = staff ? staff->GetWorkerModel() : std::nullopt) {
    FromModel(rows[DialogView::Hire], w->Hr);
    FromModel(rows[DialogView::WorkerSpeed], w->Speed);
    FromModel(rows[DialogView::WorkerCapacity], w->Capacity);
    FromModel(rows[DialogView::CashierSpeed], w->CashierSpeed);
  }
  Tovaro::Model::MarketModel* market = Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>();
  if (market && market->upgradeSystem) {
    if (std::optional<ManagerModel> p = market->upgradeSystem->GetManagerModel()) {
      FromModel(rows[DialogView::PlayerCapacity], p->Capacity);
      FromModel(rows[DialogView::PlayerSpeed], p->Speed);
    }
  }
  return rows;
}

bool Usable(const engine::Ref<Nubra::UI::MyButton>& b) {
  const Nubra::UI::MyButton* mb = b.Get();
  const engine::Button* button = mb ? mb->button.Get() : nullptr;
  return button && button->gameObject().activeInHierarchy() && button->IsInteractable();
}

engine::Button* NamedButton(engine::SceneObject& root, std::string_view name) {
  for (engine::Button* b : root.GetComponentsInChildren<engine::Button>())
    if (b->gameObject().name() == name) return b;
  return nullptr;
}

std::optional<glm::vec2> Centre(const engine::Button* b) {
  if (!b || !b->gameObject().activeInHierarchy()) return std::nullopt;
  const auto* rt = b->gameObject().GetComponent<engine::RectTransform>();
  if (!rt) return std::nullopt;
  return rt->ScreenRect().center();
}

}  // namespace

namespace {

class SceneCache;

// The collider on a component's own object, looked up once per owner while the cache holds: the lookup walks the
// object's components with a cast each, and the bot asks for the same few dozen every frame. The object looked
// into is watched from then on (a collider added to it or dropped from it makes the cache scan again).
struct AreaMemo {
  const engine::Component* owner = nullptr;
  const engine::Collider* area = nullptr;
  BoundsMemo box;  // the area's world box
  const engine::Collider* Of(const engine::Component* c, SceneCache& cache);
};

// What the bot finds in the scene by scanning it: the objects it looks at and the colliders that may stand in its
// way, in the order the scene's lookups give them (the Brain merges touching obstacles in that order). Fields
// (counts, switches, links between components) and transforms may change at any time and are read fresh every
// frame; the lists themselves hold until a structure change touches an object the scan used (`watched_`: every
// object with one of the bot's kinds or a solid shape, and those its lookups looked into) or brings one it would
// use. The World tells the cache of each structure change and the object concerned (StructureObserver); the
// objects the game makes and drops all the time (customers, whose footprints are triggers, goods, boxes, bags,
// money) are none of those, so each costs a look at its components and no scan. Raw pointers are safe while the
// lists hold: nothing the scan keeps is freed without a structure change on its object, and that empties them
// at the next Refresh.
class SceneCache final : public engine::StructureObserver {
 public:
  SceneCache() = default;
  SceneCache(const SceneCache&) = delete;
  SceneCache& operator=(const SceneCache&) = delete;
  ~SceneCache() override {
    if (world_) world_->RemoveStructureObserver(this);
  }

  int rebuilds = 0;  // scans made (tools and tests)

  Tovaro::Mechanics::Player* player = nullptr;
  const engine::CircleCollider* playerShape = nullptr;
  BoundsMemo playerBox;
  struct ShelfEntry {
    Tovaro::Mechanics::BoxShelf* shelf;
    AreaMemo pickUp;
  };
  std::vector<ShelfEntry> shelves;
  struct StandEntry {
    Tovaro::Mechanics::Stand* stand;
    AreaMemo drop;
    std::vector<const engine::Collider*> parts;  // the solid colliders of the stand and its descendants (its table)
    std::vector<BoundsMemo> partBoxes;
  };
  std::vector<StandEntry> stands;
  struct MoneyZoneEntry {
    Tovaro::Mechanics::TokenHohlderZone* zone;
    const engine::Collider* area;
    BoundsMemo box;
  };
  std::vector<MoneyZoneEntry> moneyZones;
  struct CounterEntry {
    Tovaro::Mechanics::Cashier* counter;
    AreaMemo work;
  };
  std::vector<CounterEntry> counters;
  struct ZoneEntry {
    Tovaro::Mechanics::Unlockzone* zone;
    const engine::Collider* area;
    bool earns;
    BoundsMemo box;
  };
  std::vector<ZoneEntry> zones;
  std::vector<Tovaro::Mechanics::Worker*> workers;
  struct UpgradeAreaEntry {
    Tovaro::Mechanics::StorageUpgradeZone* zone;
    const engine::Collider* area;
    BoundsMemo box;
  };
  std::vector<UpgradeAreaEntry> upgradeAreas;
  // Every collider but the player's own that can ever stand in the way, with what decides whether a trigger
  // blocks the walk. A trigger on an object that is neither (a customer's footprint, a zone's patch) never does
  // (isTrigger is set as a thing is built, never after) and is left out.
  struct ObstacleEntry {
    const engine::Collider* collider;
    bool trash;     // on the trash patch: blocks while boxes are carried
    bool upgrades;  // on an upgrade area: always blocks
    BoundsMemo box;
  };
  std::vector<ObstacleEntry> obstacles;

  // Makes the next Refresh scan again.
  void Forget() {
    stale_ = true;
    changed_.clear();
  }
  // From now on a structure change on `o` makes the cache scan again.
  void Watch(const engine::SceneObject& o) { watched_.insert(&o); }

  void OnStructureChanged(const engine::SceneObject& o) override {
    if (stale_) return;
    if (watched_.count(&o)) {
      Forget();
      return;
    }
    if (!changed_.empty() && changed_.back().object == &o) return;  // an object's components come one by one
    if (changed_.size() >= kMaxChanges) {
      Forget();
      return;
    }
    changed_.push_back({&o, o.Life()});
  }

  void Refresh(engine::World& world) {
    if (world_ != &world) {
      // First use: from now on the world tells of its changes.
      world_ = &world;
      world.AddStructureObserver(this);
      Forget();
    }
    if (!stale_ && !changed_.empty() && Touched()) stale_ = true;
    changed_.clear();
    if (!stale_) return;
    stale_ = false;
    Scan(world);
  }

 private:
  void Scan(engine::World& world) {
    using namespace Tovaro::Mechanics;
    ++rebuilds;
    player = nullptr;
    playerShape = nullptr;
    playerBox = {};  // a new collider may take a freed one's address
    shelves.clear();
    stands.clear();
    moneyZones.clear();
    counters.clear();
    zones.clear();
    workers.clear();
    upgradeAreas.clear();
    obstacles.clear();
    watched_.clear();
    // One walk over every live component (objects in scene order, each one's components in order: the order of
    // the scene's own lookups), each sorted by what its class is.
    const std::vector<engine::Component*> all = world.FindObjectsOfType<engine::Component>();
    std::vector<uint32_t>& kindOf = kindOf_;
    kindOf.resize(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
      kindOf[i] = KindOf(*all[i]);
      if (kindOf[i] & kPlayer && !player) player = static_cast<Player*>(all[i]);
    }
    if (!player) {
      // Nothing to look at: any object made, switched on or given a component may be the player.
      watchEverything_ = true;
      return;
    }
    watchEverything_ = false;
    const engine::Transform& body = player->transform();
    for (size_t i = 0; i < all.size();) {
      // The run of components of one object, and what its object holds (for the obstacles' patch kinds).
      const engine::SceneObject& obj = all[i]->gameObject();
      size_t end = i;
      uint32_t held = 0;
      bool solid = false;
      for (; end < all.size() && &all[end]->gameObject() == &obj; ++end) {
        held |= kindOf[end];
        if (kindOf[end] & kCollider && !static_cast<engine::Collider*>(all[end])->isTrigger) solid = true;
      }
      if (!(held & kOwnKinds) && !solid) {
        i = end;  // nothing the bot looks at (at most triggers that never block)
        continue;
      }
      Watch(obj);
      const engine::Collider* ownArea = nullptr;  // the object's first collider: what GetComponent returns
      for (size_t k = i; k < end && !ownArea; ++k)
        if (kindOf[k] & kCollider) ownArea = static_cast<engine::Collider*>(all[k]);
      const bool trash = (held & kTrash) != 0, upgrades = (held & (kUpgradeArea | kUpgradeZone)) != 0;
      for (size_t k = i; k < end; ++k) {
        engine::Component* c = all[k];
        const uint32_t kind = kindOf[k];
        if (kind & kPlayer && !playerShape) playerShape = obj.GetComponent<engine::CircleCollider>();
        if (kind & kShelf) shelves.push_back({static_cast<BoxShelf*>(c), {}});
        if (kind & kStand) {
          auto* s = static_cast<Stand*>(c);
          StandEntry e{s, {}, {}, {}};
          for (const engine::Collider* part : obj.GetComponentsInChildren<engine::Collider>()) {
            if (part->isTrigger) continue;  // a patch, not the table
            e.parts.push_back(part);
            Watch(part->gameObject());
          }
          stands.push_back(std::move(e));
        }
        if (kind & kMoneyZone) moneyZones.push_back({static_cast<TokenHohlderZone*>(c), ownArea, {}});
        if (kind & kCashier) counters.push_back({static_cast<Cashier*>(c), {}});
        if (kind & kUnlockZone) zones.push_back({static_cast<Unlockzone*>(c), ownArea, !(kind & kNotEarning), {}});
        if (kind & kWorker) workers.push_back(static_cast<Worker*>(c));
        if (kind & kUpgradeArea) upgradeAreas.push_back({static_cast<StorageUpgradeZone*>(c), ownArea, {}});
        if (kind & kCollider && !c->transform().IsChildOf(&body)) {
          auto* collider = static_cast<engine::Collider*>(c);
          if (!collider->isTrigger || trash || upgrades) obstacles.push_back({collider, trash, upgrades, {}});
        }
      }
      i = end;
    }
  }

  // Whether a change heard of since the last Refresh may alter what a scan finds: an object it concerns, or one
  // below it (a new parent can put a shape under the player's body or a stand's), is watched, or is live and holds
  // one of the bot's kinds or a solid shape. An object already gone was none of those (a watched one is caught as
  // the change comes), and one that came and went between two looks never showed.
  bool Touched() {
    for (const Change& c : changed_) {
      if (!c.life->alive) continue;
      walk_.clear();
      walk_.push_back(c.object);
      while (!walk_.empty()) {
        const engine::SceneObject* o = walk_.back();
        walk_.pop_back();
        if (watched_.count(o)) return true;
        if (!o->destroyRequested() && o->activeInHierarchy() && (watchEverything_ || Relevant(*o))) return true;
        for (const engine::Transform* t : o->transform().children()) walk_.push_back(&t->gameObject());
      }
    }
    return false;
  }

  // Holds one of the bot's kinds or a solid shape (components marked for destroying count too: a look too many
  // is harmless).
  bool Relevant(const engine::SceneObject& o) {
    for (const std::unique_ptr<engine::Component>& c : o.components()) {
      const uint32_t kind = KindOf(*c);
      if (kind & kOwnKinds) return true;
      if (kind & kCollider && !static_cast<const engine::Collider*>(c.get())->isTrigger) return true;
    }
    return false;
  }

  // What a component's class is, as bits; a class is cast once, the first time one of its kind is seen.
  enum : uint32_t {
    kPlayer = 1u << 0,
    kShelf = 1u << 1,
    kStand = 1u << 2,
    kMoneyZone = 1u << 3,
    kCashier = 1u << 4,
    kUnlockZone = 1u << 5,
    kNotEarning = 1u << 6,  // an unlock zone that opens scenery or the manager's room, not a place that sells
    kWorker = 1u << 7,
    kUpgradeArea = 1u << 8,  // StorageUpgradeZone
    kUpgradeZone = 1u << 9,
    kTrash = 1u << 10,
    kCollider = 1u << 11,
    kOwnKinds = kCollider - 1,  // every kind but the plain collider
  };
  uint32_t KindOf(const engine::Component& c) {
    using namespace Tovaro::Mechanics;
    const std::type_info* t = &typeid(c);
    if (t == lastType_) return lastKind_;  // an object's parts and neighbours are often of one class
    if (auto it = kinds_.find(t); it != kinds_.end()) {
      lastType_ = t;
      lastKind_ = it->second;
      return lastKind_;
    }
    const engine::Component* p = &c;
    uint32_t k = 0;
    if (dynamic_cast<const Player*>(p)) k |= kPlayer;
    if (dynamic_cast<const BoxShelf*>(p)) k |= kShelf;
    if (dynamic_cast<const Stand*>(p)) k |= kStand;
    if (dynamic_cast<const TokenHohlderZone*>(p)) k |= kMoneyZone;
    if (dynamic_cast<const Cashier*>(p)) k |= kCashier;
    if (dynamic_cast<const Unlockzone*>(p)) k |= kUnlockZone;
    if (dynamic_cast<const UnlockEnvironmentZone*>(p) || dynamic_cast<const ManagerRoomUnlockZone*>(p)) k |= kNotEarning;
    if (dynamic_cast<const Worker*>(p)) k |= kWorker;
    if (dynamic_cast<const StorageUpgradeZone*>(p)) k |= kUpgradeArea;
    if (dynamic_cast<const UpgradeZone*>(p)) k |= kUpgradeZone;
    if (dynamic_cast<const TrashZone*>(p)) k |= kTrash;
    if (dynamic_cast<const engine::Collider*>(p)) k |= kCollider;
    kinds_.emplace(t, k);
    lastType_ = t;
    lastKind_ = k;
    return k;
  }

  // More changes than this between two looks (a scene switch, a level built) make a scan: cheaper than looking
  // into each, and the list stays small.
  static constexpr size_t kMaxChanges = 4096;
  struct Change {
    const engine::SceneObject* object;  // read only while `life` says it is alive
    std::shared_ptr<engine::LifeToken> life;
  };

  engine::World* world_ = nullptr;  // the world that tells this cache of its changes
  bool stale_ = true;               // scan at the next Refresh
  bool watchEverything_ = false;    // the last scan found no player: every change may bring one
  std::unordered_set<const engine::SceneObject*> watched_;
  std::vector<Change> changed_;  // heard of since the last Refresh, none of them watched
  std::vector<const engine::SceneObject*> walk_;
  // Kept across scans: the classes seen, and the storage of the last scan's kinds.
  std::unordered_map<const std::type_info*, uint32_t> kinds_;
  const std::type_info* lastType_ = nullptr;
  uint32_t lastKind_ = 0;
  std::vector<uint32_t> kindOf_;
};

const engine::Collider* AreaMemo::Of(const engine::Component* c, SceneCache& cache) {
  if (c != owner) {
    owner = c;
    area = c ? c->gameObject().GetComponent<engine::Collider>() : nullptr;
    box = {};  // a new collider may take a freed one's address
    if (c) cache.Watch(c->gameObject());
  }
  return area;
}

}  // namespace

int Driver::SceneScans(engine::World& world) { return world.Local<SceneCache>().rebuilds; }
void Driver::ForgetScene(engine::World& world) { world.Local<SceneCache>().Forget(); }

bool Driver::Observe(engine::World& world, Observation& o) {
  using namespace Tovaro::Mechanics;
  // Start from a blank observation but keep the lists' storage: the frame allocates nothing for them.
  std::vector<ShelfView> shelves = std::move(o.shelves);
  std::vector<StandView> stands = std::move(o.stands);
  std::vector<CounterView> counters = std::move(o.counters);
  std::vector<Obstacle> obstacles = std::move(o.obstacles);
  std::vector<ZoneView> zones = std::move(o.zones);
  std::vector<UpgradeAreaView> upgradeAreas = std::move(o.upgradeAreas);
  o = Observation{};
  auto reuse = [](auto& into, auto& from) {
    from.clear();
    into = std::move(from);
  };
  reuse(o.shelves, shelves);
  reuse(o.stands, stands);
  reuse(o.counters, counters);
  reuse(o.obstacles, obstacles);
  reuse(o.zones, zones);
  reuse(o.upgradeAreas, upgradeAreas);
  o.time = float(world.clock().time);

  SceneCache& scene = world.Local<SceneCache>();
  scene.Refresh(world);
  Player* player = scene.player;
  if (!player) return false;
  const engine::Transform& body = player->transform();
  o.player = Flat(body.position());
  if (const engine::CircleCollider* shape = scene.playerShape) {
    const engine::Bounds& b = scene.playerBox.Of(shape);
    if (!b.empty()) o.playerRadius = b.extents().x;
  }
  if (const BoxHolder* stack = player->boxHolder.Get()) {
    o.carried = stack->Count();
    o.carriedKind = int(stack->boxType);
    o.capacity = stack->capacity;
  }

  for (SceneCache::ShelfEntry& e : scene.shelves) {
    const engine::Collider* area = e.pickUp.Of(e.shelf->_boxSendHolderZone.Get(), scene);
    const BoxHolder* boxes = e.shelf->boxHolder.Get();
    if (!area || !boxes) continue;
    const engine::Bounds& b = e.pickUp.box.Of(area);
    if (b.empty()) continue;
    o.shelves.push_back({e.pickUp.box.patch, boxes->Count(), int(boxes->boxType)});
  }
  if (o.shelves.empty()) return false;

  for (SceneCache::StandEntry& e : scene.stands) {
    Stand* s = e.stand;
    const engine::Collider* area = e.drop.Of(s->boxHolderReceiveZone.Get(), scene);
    if (!area) continue;
    const engine::Bounds& b = e.drop.box.Of(area);
    if (b.empty()) continue;
    StandView v;
    const Patch& patch = e.drop.box.patch;
    v.center = patch.center;
    v.zoneRadius = std::min(patch.half.x, patch.half.y);
    v.bodyRadius = Reach(e.parts, e.partBoxes, Flat(s->transform().position()));
    const ToyHolder* goods = s->_toyHolder.Get();
    v.goods = goods ? goods->Count() : 0;
    const BoxHolder* waiting = s->boxHolder.Get();
    v.kind = int(waiting ? waiting->boxType : s->_boxType);
    o.stands.push_back(v);
  }

  // The counters: each one's cashier zone, line and tray, and its money stack.
  for (SceneCache::CounterEntry& e : scene.counters) {
    Cashier* counter = e.counter;
    const engine::Collider* workArea = e.work.Of(counter->_cashierZone.Get(), scene);
    const TokenController* money = counter->_tokenController.Get();
    const TokenHolder* stack = money ? money->_tokenHolder.Get() : nullptr;
    SceneCache::MoneyZoneEntry* moneyZone = nullptr;
    for (SceneCache::MoneyZoneEntry& z : scene.moneyZones)
      if (z.zone->_tokenHolder.Get() == stack) moneyZone = &z;
    if (!workArea || !moneyZone || !moneyZone->area) continue;
    CounterView c;
    c.workZone = e.work.box.FloorPatch(workArea);
    c.money = moneyZone->box.FloorPatch(moneyZone->area);
    if (CustomerQueue* line = counter->customerQueue.Get()) c.line = line->Count();
    if (const BagHolder* tray = counter->bagHolder.Get()) c.tray = tray->Count();
    const engine::SceneObject* hired = counter->worker.Get();
    c.hasWorker = hired && hired->activeInHierarchy();
    c.tokens = stack ? stack->TokensCount() : 0;
    o.counters.push_back(c);
  }

  // The balance, and the zones still for sale.
  try {
    if (auto balance = Nubra::Economy::Economy::GetPlayerBalance(STRINGS::MONEY_CURRENCY)) o.balance = balance->Balance;
  } catch (const std::exception&) {
    o.balance = 0;  // no catalogue: nothing to buy
  }
  for (SceneCache::ZoneEntry& e : scene.zones) {
    Unlockzone* z = e.zone;
    const engine::Collider* area = e.area;
    if (!area || z->Price() < 1 || z->IsUnlocked()) continue;
    const engine::Bounds& b = e.box.Of(area);
    if (b.empty()) continue;
    ZoneView v;
    v.patch = e.box.patch;
    v.remaining = z->Price() - z->paidCash;
    v.earns = e.earns;
    o.zones.push_back(v);
  }

  // The shops' upgrade areas, with the workers each shop has.
  for (SceneCache::UpgradeAreaEntry& e : scene.upgradeAreas) {
    const engine::Collider* area = e.area;
    Shop* shop = e.zone->shop.Get();
    if (!area || !shop) continue;
    const engine::Bounds& b = e.box.Of(area);
    if (b.empty()) continue;
    UpgradeAreaView v;
    v.patch = e.box.patch;
    v.shop = int(shop->type);
    v.workers = int(std::count_if(scene.workers.begin(), scene.workers.end(),
                                  [&](Worker* w) { return w->_shop.Get() == shop; }));
    o.upgradeAreas.push_back(v);
  }

  // The open dialog, as its buttons show it.
  if (Nubra::UI::Window* w = OpenDialog()) {
    if (auto* popup = dynamic_cast<Tovaro::UI::UpgradePopup*>(w)) {
      DialogView& d = o.dialog;
      d.kind = DialogView::Kind::Shop;
      d.closing = w->isClosing();
      if (Shop* shop = popup->_shop.Get()) d.shop = int(shop->type);
      const engine::SceneObject* staffPage = popup->staffPart.Get();
      d.staffTab = !staffPage || staffPage->activeInHierarchy();
      const auto rows = Rows(*popup);
      for (size_t i = 0; i < rows.size(); ++i) {
        DialogView::RowView& r = d.rows[i];
        const RowSource& src = rows[i];
        r.shown = src.present && src.item;
        r.complete = src.complete || (src.item && src.item->IsComplete());
        r.price = src.price;
        if (src.item) {
          r.canBuy = !r.complete && Usable(src.item->price);
          r.bonusReady = !r.complete && Usable(src.item->ad);
        }
      }
    } else if (dynamic_cast<Tovaro::UI::UpgradePlayerPopup*>(w)) {
      o.dialog.kind = DialogView::Kind::Player;
      o.dialog.closing = w->isClosing();
    }
  }

  // The tutorial's hint showing now.
  if (const Tovaro::Tutorial::TutorialManager* tutorial = Tovaro::Tutorial::TutorialManager::Instance()) {
    const Tovaro::Tutorial::TutorialCreator* creator = tutorial->TutorialCreator.Get();
    const auto* model = creator ? creator->StepModel() : nullptr;
    o.hint.over = !model;
    if (auto point = tutorial->CurrentHintPoint(); point && model) {
      o.hint.shown = true;
      o.hint.id = model->Id;
      o.hint.point = Flat(*point);
    }
  } else {
    o.hint.over = true;
  }

  // What stands in the way: every solid shape but the player's own (walls, tables, a raised barrier), and the
  // patches that would stop the walk: while boxes are carried the trash patch, and the upgrade areas (a shop's
  // holds the character until its dialog is closed). A patch the bot heads for is walked into all the same.
  for (SceneCache::ObstacleEntry& e : scene.obstacles) {
    const engine::Collider* c = e.collider;
    if (c->isTrigger && !(e.trash && o.carried > 0) && !e.upgrades) continue;
    if (const Obstacle* f = e.box.Footprint(c)) o.obstacles.push_back(*f);
  }
  return true;
}

namespace {

// The button a tap on `t` presses in the open upgrade dialog, if it is there.
engine::Button* TapButton(const Tap& t) {
  auto* popup = dynamic_cast<Tovaro::UI::UpgradePopup*>(OpenDialog());
  if (!popup) {
    // The player's own dialog: only its close button is ever pressed.
    Nubra::UI::Window* w = OpenDialog();
    if (!w || t.target != Tap::Target::Close) return nullptr;
    return NamedButton(w->gameObject(), "CloseButton");
  }
  switch (t.target) {
    case Tap::Target::Close: return NamedButton(popup->gameObject(), "CloseButton");
    case Tap::Target::StaffTab: return NamedButton(popup->gameObject(), "StaffTab");
    case Tap::Target::PlayerTab: return NamedButton(popup->gameObject(), "PlayerTab");
    case Tap::Target::Price:
    case Tap::Target::Bonus: {
      if (t.row < 0 || t.row >= DialogView::kRows) return nullptr;
      const RowSource r = Rows(*popup)[size_t(t.row)];
      if (!r.item) return nullptr;
      const Nubra::UI::MyButton* b = (t.target == Tap::Target::Price ? r.item->price : r.item->ad).Get();
      return b ? b->button.Get() : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<glm::vec2> Driver::TapPoint(engine::World& world, const Tap& t) {
  engine::Button* button = TapButton(t);
  const std::optional<glm::vec2> at = Centre(button);
  if (!at) return std::nullopt;
  // Look before tapping: the press must land on that button and not on whatever lies above or below it (a HUD
  // button under a dialog that is going away).
  const engine::UIRaycastHit hit = engine::UI::Raycast(world, *at);
  if (hit.handler != static_cast<engine::IPointerHandler*>(button)) return std::nullopt;
  return at;
}

void RouteLateInput(engine::World& world) {
  if (level::LevelSystems* systems = world.FindObjectOfType<level::LevelSystems>()) systems->input().OnInput(world);
}

void Driver::OnInput(engine::World& world) {
  // This runs in the input phase after the scene's input router has routed the frame's events: the bot's own
  // taps are routed at once.
  auto route = [&] { RouteLateInput(world); };
  if (held_) {
    engine::Input::OnPointerUp(kTapPointer, *held_);
    held_.reset();
    ++tapsLanded_;
    route();
  }
  sees_ = Observe(world, seen_);
  tilt_ = sees_ ? brain_.Decide(seen_) : glm::vec2(0.0f);
  if (sees_) {
    if (const std::optional<Tap> t = brain_.tap()) {
      if (std::optional<glm::vec2> at = TapPoint(world, *t)) {
        engine::Input::OnPointerDown(kTapPointer, *at);
        held_ = at;
        route();
      }
    }
  }
  // SHOPGAME_BOT_TRACE=1: one line every 5 s of game time on stderr, for tuning (what the bot does and sees).
  static const bool trace = std::getenv("SHOPGAME_BOT_TRACE") != nullptr;
  if (trace && int(seen_.time * 60.0f) % 300 == 0) {
    int line = 0, tokens = 0;
    std::string zones;
    for (const ZoneView& z : seen_.zones) {
      zones += ' ';
      zones += std::to_string(z.remaining);
      if (!z.earns) zones += 's';
    }
    for (const CounterView& c : seen_.counters) {
      line += c.line;
      tokens += c.tokens;
    }
    std::fprintf(stderr,
                 "bot %7.1f s: %-20s at (%.2f, %.2f) tilt (%.2f, %.2f) carried %d/%d balance %d zones %zu line %d "
                 "tokens %d hint %s [%s]\n",
                 double(seen_.time), std::string(Brain::PhaseName(brain_.phase())).c_str(), double(seen_.player.x),
                 double(seen_.player.y), double(tilt_.x), double(tilt_.y), seen_.carried, seen_.carriedKind,
                 seen_.balance, seen_.zones.size(), line, tokens, seen_.hint.shown ? seen_.hint.id.c_str() : "-", zones.c_str());
  }
  engine::Input::SetGamepadStick(tilt_);
}

}  // namespace app::autoplay
