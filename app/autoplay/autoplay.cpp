#include "app/autoplay/autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "game/actors/cashier.h"
#include "game/actors/customer.h"
#include "game/core/strings.h"
#include "game/economy/economy.h"
#include "game/progression/unlock_zones.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/player.h"
#include "game/mechanics/stations.h"
#include "game/mechanics/zones.h"

namespace app::autoplay {

namespace {

glm::vec2 Flat(const glm::vec3& v) { return {v.x, v.z}; }

// How far a station's solid parts reach from its centre along x or z (its table, as seen from above).
float Reach(const engine::SceneObject& root, glm::vec2 center) {
  float r = 0.0f;
  for (const engine::Collider* c : root.GetComponentsInChildren<engine::Collider>()) {
    if (c->isTrigger) continue;
    const engine::Bounds b = c->bounds();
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
}

bool Driver::Observe(engine::World& world, Observation& o) {
  using namespace Tovaro::Mechanics;
  o = Observation{};
  o.time = float(world.clock().time);

  Player* player = world.FindObjectOfType<Player>();
  BoxShelf* shelf = world.FindObjectOfType<BoxShelf>();
  if (!player || !shelf) return false;
  const engine::Transform& body = player->transform();
  o.player = Flat(body.position());
  if (const auto* shape = player->gameObject().GetComponent<engine::CircleCollider>()) {
    const engine::Bounds b = shape->bounds();
    if (!b.empty()) o.playerRadius = b.extents().x;
  }
  if (const BoxHolder* stack = player->boxHolder.Get()) {
    o.carried = stack->Count();
    o.capacity = stack->capacity;
  }

  const BoxHolderZoneSend* pickUp = shelf->_boxSendHolderZone.Get();
  const engine::Collider* pickUpArea = pickUp ? pickUp->gameObject().GetComponent<engine::Collider>() : nullptr;
  if (!pickUpArea) return false;
  const engine::Bounds pb = pickUpArea->bounds();
  o.shelfZoneCenter = Flat(pb.center());
  o.shelfZoneHalf = glm::vec2(pb.extents().x, pb.extents().z);
  if (const BoxHolder* boxes = shelf->boxHolder.Get()) o.shelfBoxes = boxes->Count();

  for (Stand* s : world.FindObjectsOfType<Stand>()) {
    const BoxHolderReceiveZone* drop = s->boxHolderReceiveZone.Get();
    const engine::Collider* area = drop ? drop->gameObject().GetComponent<engine::Collider>() : nullptr;
    if (!area) continue;
    const engine::Bounds b = area->bounds();
    if (b.empty()) continue;
    StandView v;
    v.center = Flat(b.center());
    v.zoneRadius = std::min(b.extents().x, b.extents().z);
    v.bodyRadius = Reach(s->gameObject(), Flat(s->transform().position()));
    const ToyHolder* goods = s->_toyHolder.Get();
    v.goods = goods ? goods->Count() : 0;
    o.stands.push_back(v);
  }

  // The counter: its cashier zone, its line and tray, and its money stack.
  if (Cashier* counter = world.FindObjectOfType<Cashier>()) {
    const CashierZone* work = counter->_cashierZone.Get();
    const engine::Collider* workArea = work ? work->gameObject().GetComponent<engine::Collider>() : nullptr;
    const TokenController* money = counter->_tokenController.Get();
    const TokenHolder* stack = money ? money->_tokenHolder.Get() : nullptr;
    const engine::Collider* moneyArea = nullptr;
    for (const TokenHohlderZone* z : world.FindObjectsOfType<TokenHohlderZone>())
      if (z->_tokenHolder.Get() == stack) moneyArea = z->gameObject().GetComponent<engine::Collider>();
    if (workArea && moneyArea) {
      o.hasCounter = true;
      const engine::Bounds wb = workArea->bounds();
      o.counterZone = {Flat(wb.center()), {wb.extents().x, wb.extents().z}};
      const engine::Bounds mb = moneyArea->bounds();
      o.moneyZone = {Flat(mb.center()), {mb.extents().x, mb.extents().z}};
      if (CustomerQueue* line = counter->customerQueue.Get()) o.lineCount = line->Count();
      if (const BagHolder* tray = counter->bagHolder.Get()) o.trayBags = tray->Count();
      o.moneyTokens = stack ? stack->TokensCount() : 0;
    }
  }

  // The balance, and the zones still for sale.
  try {
    if (auto balance = Nubra::Economy::Economy::GetPlayerBalance(STRINGS::MONEY_CURRENCY)) o.balance = balance->Balance;
  } catch (const std::exception&) {
    o.balance = 0;  // no catalogue: nothing to buy
  }
  for (Unlockzone* z : world.FindObjectsOfType<Unlockzone>()) {
    const engine::Collider* area = z->gameObject().GetComponent<engine::Collider>();
    if (!area || z->Price() < 1 || z->IsUnlocked()) continue;
    const engine::Bounds b = area->bounds();
    if (b.empty()) continue;
    ZoneView v;
    v.patch = {Flat(b.center()), {b.extents().x, b.extents().z}};
    v.remaining = z->Price() - z->paidCash;
    v.earns = !dynamic_cast<UnlockEnvironmentZone*>(z) && !dynamic_cast<ManagerRoomUnlockZone*>(z);
    o.zones.push_back(v);
  }

  // What stands in the way: every solid shape but the player's own, and, while boxes are carried, the trash patch.
  for (const engine::Collider* c : world.FindObjectsOfType<engine::Collider>()) {
    if (c->transform().IsChildOf(&body)) continue;
    const bool trash = c->gameObject().GetComponent<TrashZone>() != nullptr;
    if (c->isTrigger && !(trash && o.carried > 0)) continue;
    const engine::Bounds b = c->bounds();
    if (b.empty()) continue;
    o.obstacles.push_back({Flat(b.min), Flat(b.max)});
  }
  return true;
}

void Driver::OnInput(engine::World& world) {
  sees_ = Observe(world, seen_);
  tilt_ = sees_ ? brain_.Decide(seen_) : glm::vec2(0.0f);
  // SHOPGAME_BOT_TRACE=1: one line every 5 s of game time on stderr, for tuning (what the bot does and sees).
  static const bool trace = std::getenv("SHOPGAME_BOT_TRACE") != nullptr;
  if (trace && int(seen_.time * 60.0f) % 300 == 0)
    std::fprintf(stderr, "bot %7.1f s: %-20s at (%.2f, %.2f) tilt (%.2f, %.2f) carried %d balance %d zones %zu line %d tokens %d\n",
                 double(seen_.time), std::string(Brain::PhaseName(brain_.phase())).c_str(), double(seen_.player.x),
                 double(seen_.player.y), double(tilt_.x), double(tilt_.y), seen_.carried, seen_.balance, seen_.zones.size(), seen_.lineCount,
                 seen_.moneyTokens);
  engine::Input::SetGamepadStick(tilt_);
}

}  // namespace app::autoplay
