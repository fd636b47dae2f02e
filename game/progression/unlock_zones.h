#pragma once
// Unlock zones: marked patches of floor with a price. While the player stands still inside one, money flows from
// the balance into it in steps; when the money paid in reaches the price the zone buys its inventory item, creates
// what it unlocks, hides itself (its parent object: the zone with its label and floor marking) and schedules
// UnlockNewItem (sound, confetti and the analytics report).
//
// Payment arithmetic (all whole money units):
//   step     = payPercent x price in single precision, truncated toward zero, and at least 1 (a price below 20
//              would otherwise give a step of 0 that never completes the zone);
//   on entry the step is computed afresh; a balance below the step (but above 0) lowers it to the balance for the
//   rest of that visit; one decrement every kStepSeconds while the player is Stopped (a refused one changes
//   nothing); a step never takes more than is left of the price (the last one is cut to the remainder), so a zone
//   takes exactly its price and the spending reported at the purchase (the price) is what left the balance. A
//   paid key saved above the price (by an older version, which paid whole steps) shows the negative remainder.
//   The purchase is tried at the first cycle that finds paidCash >= price, moving or not, and ends the routine.
//
// Saved state: the paid key (inventory item id + "Paid") holds paidCash after every successful step and is deleted
// at the purchase; ownership of the item (the economy's inventory) is the unlocked state. A zone that finds its item
// owned when first enabled re-creates what it unlocked (InstantiateItem(false)) and hides at once.
//
// Catalogue prices are at least 1 (the catalogue loader refuses less); a zone given an item priced below 1 anyway
// says so in the log and takes no money.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/core/gameplay_events.h"
#include "game/economy/economy.h"
#include "game/economy/model.h"
#include "game/mechanics/stations.h"
#include "game/mechanics/types.h"
#include "game/mechanics/zones.h"

namespace engine {
class Collider;
class Image;
class WorldLabel;
}  // namespace engine

namespace Tovaro::Mechanics {
class Player;
}

// What the cashier zones need of a cashier counter (Cashier, game/actors/cashier.h, provides it): set up the counter
// for its shop, and switch on its hired cashier worker.
class ICashierCounter {
 public:
  virtual ~ICashierCounter() = default;
  virtual void Initialized(Shop* shop) = 0;
  virtual void AddCashierWorker() = 0;
};

// What an unlock needs of the tutorial flow: ending the hint on show (TutorialManager provides it; the zones find
// the one in the world).
class ITutorialSteps {
 public:
  virtual ~ITutorialSteps() = default;
  virtual void EndTutorial() = 0;
};

namespace Tovaro::Mechanics {

// The price label and its fill ring.
class UnlockZoneView : public engine::Component {
 public:
  static constexpr float kFillSeconds = 0.5f;  // the ring's tween toward the paid share

  engine::Ref<engine::WorldLabel> _costText;   // "{0} $": the price still to pay (negative once overpaid)
  engine::Ref<engine::Image> _borderFiller;    // fill amount 0..1: the paid share

  // Label: price - paidAmount; ring: tweened to paidAmount / price (single precision) over kFillSeconds.
  void UpdateCostVisual(int32_t paidAmount, int32_t price);
};

// The barrier over a locked shop: it rises and switches off when the shop unlocks.
class UnlockAreaJuc : public engine::Component {
 public:
  float yEndPos = 0.0f;  // world height the barrier rises to, scene units
  float duraion = 1.0f;  // seconds of the rise, >= 0 (default easing)
  std::function<void()> _endAnimAction;  // the callback last passed to ShowAnim

  // Keeps the callback and calls it at once (before any movement); then rises to yEndPos over duraion seconds and
  // switches itself off when there.
  void ShowAnim(std::function<void()> ensAnimAction);
  // Switches the barrier's object off.
  void Deactive();
};

// Passes every UnlockNewItem on to its wired listeners, while enabled.
class UnlockNewItemCallback : public engine::Component {
 public:
  engine::Event<Gameplay::UnlockNewItem&> onItemUnlocked;

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Subscription unlocked_;
};

class Unlockzone : public Zone {
 public:
  static constexpr float kStepSeconds = 0.03f;  // seconds between two payment cycles (at most one step each)
  static constexpr const char* kPaidKeySuffix = "Paid";

  std::shared_ptr<Nubra::Economy::Model::PlayerInventoryItem> inventoryItem;  // what the zone sells; its Id names it
  engine::Ref<UnlockZoneView> view;
  engine::Ref<engine::SceneObject> unluckVFX;  // referenced only; the unlock's confetti comes from UnlockNewItem
  int32_t paidCash = 0;                        // money paid in so far
  int32_t payRate = 0;                         // the step of the current visit
  float payPercent = 0.05f;                    // share of the price per step (0..1]
  engine::RoutineHandle unlockroueine;         // the payment routine of the player's last entry
  engine::Ref<engine::SceneObject> unlockItemPosition;    // where a created item goes (manager room)
  engine::Ref<engine::SceneObject> pushPlayerToPosition;  // may be empty; passed on with the unlock event

  // The economy owns an item with the zone's item id.
  bool IsUnlocked() const;
  // paidCash has reached the price.
  bool Paid() const;
  // The price (inventoryItem.Price.Amount); 0 without an item or price.
  int32_t Price() const;
  // The preference key of the money paid in: the item id followed by "Paid".
  std::string PaidKey() const;
  // The step for the price: payPercent x price truncated, at least 1.
  static int32_t StepFor(int32_t price, float payPercent);

  // Called when the zone is first enabled: re-creates and hides when owned, else shows what was paid in.
  void Initialize();
  engine::Routine UnlockingRoutine(engine::Ref<Player> player);
  void OnPayToObject(Nubra::Economy::Economy::Result result, const std::string& status);
  void OnUnlockingItem(Nubra::Economy::Economy::Result result, const std::string& status);
  // Creates or switches on what the zone unlocks; isUnlockTime is false when re-creating at start-up. Returns the
  // created object (for the unlock event), or null.
  virtual engine::SceneObject* InstantiateItem(bool isUnlockTime) = 0;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
  void OnEnable() override;

 protected:
  // Ends the tutorial hint when unlocking a zone marked for the tutorial.
  static void EndTutorialStep(bool isUnlockTime, bool useTutorial);
  // Hides the zone with its label and marking (the parent object; the zone's own when it has none).
  void HideZone();

 private:
  bool initialized_ = false;
  std::shared_ptr<Nubra::Economy::Model::CurrencyExchangeItem> step_;  // the exchange item of the current visit
};

// ---- the concrete zones ----

// Opens a locked shop: the barrier rises and the shop is set up.
class ShopUnlockZone : public Unlockzone {
 public:
  engine::Ref<Shop> shop;
  engine::Ref<UnlockAreaJuc> juc;
  bool useTutorial = false;
  engine::SceneObject* InstantiateItem(bool isUnlockTime) override;
};

// A cashier counter from the cashier factory at the zone's place and turn.
class CashierUnlockZone : public Unlockzone {
 public:
  engine::Ref<Shop> shop;
  bool useTutorial = false;
  // The counter's factory when the shop's counter differs from the scene model's (a floor with two shops); null
  // takes MarketModel.cashierFactory.
  std::shared_ptr<Factory::CashierFactory> factory;
  engine::SceneObject* InstantiateItem(bool isUnlockTime) override;
};

// Switches on the shop cashier's hired worker.
class CashierWorkerUnlockZone : public Unlockzone {
 public:
  engine::Ref<Shop> shop;
  bool useTutorial = false;
  engine::SceneObject* InstantiateItem(bool isUnlockTime) override;
};

// The shared part of the stand zones: the customers the stand brings (added at every start as well, since the
// spawner's total is not saved) and the stand from the zone's factory, set up for the shop, its shape and kind.
class StandUnlockZone : public Unlockzone {
 public:
  engine::Ref<Shop> shop;
  StandType standType = StandType::Circle;
  BoxType boxType = BoxType::Toy;
  int32_t addCustomerCount = 0;  // customers added to the shop's spawner total, >= 0

 protected:
  // Adds the customers, then (when isUnlockTime and the zone uses the tutorial) ends the hint, then makes the stand
  // and places it at the zone's position (and turn, when copyRotation).
  engine::SceneObject* MakeStand(bool isUnlockTime, bool useTutorial, Factory::StandFactory* factory,
                                 const char* factoryName, bool copyRotation);
};

class CircleStandUnlockZone : public StandUnlockZone {
 public:
  bool useTutorial = false;
  engine::SceneObject* InstantiateItem(bool isUnlockTime) override;
};

// The cross stand keeps its template's turn.
class CrossStandUnlockZone : public StandUnlockZone {
 public:
  engine::SceneObject* InstantiateItem(bool isUnlockTime) override;
};

class StraightStandUnlockZone : public StandUnlockZone {
 public:
  engine::SceneObject* InstantiateItem(bool isUnlockTime) override;
};

class StraightBoyShowStandUnlockZone1 : public StandUnlockZone {
 public:
  engine::SceneObject* InstantiateItem(bool isUnlockTime) override;
};

class StraightGirlShowStandUnlockZone : public StandUnlockZone {
 public:
  engine::SceneObject* InstantiateItem(bool isUnlockTime) override;
};

// A box in the manager's room, at unlockItemPosition.
class ManagerRoomUnlockZone : public Unlockzone {
 public:
  engine::SceneObject* InstantiateItem(bool isUnlockTime) override;
};

// Scenery: the zone only hides.
class UnlockEnvironmentZone : public Unlockzone {
 public:
  engine::SceneObject* InstantiateItem(bool) override { return nullptr; }
};

}  // namespace Tovaro::Mechanics
