#pragma once
// Item holders: the components that own every pile of items. A holder keeps its items in order in its model (the
// items are its children in the scene), places a pushed item at its slot with its organizer, names it after the
// slot and pops it in with a small scale effect. It never moves items between holders on its own: carriers pop from
// one holder and push into another, and transfer zones decide when.
//
// Callbacks (multicast, subscribed by interested components while they are enabled):
//   zone entry   OnEnterBoxSendZone/OnEnterBoxReciveZone (boxes), OnEnterToySendZone/OnEnterToyReciveZone (goods,
//                bags): raised by transfer zones with themselves when this holder's carrier walks in;
//   push notice  OnPushBox (boxes) / OnPushToy (goods, bags): every accepted push, before the item is added;
//   OnReachMaximumCapacity: a send zone found this holder full; OnEndPop: a pop left it empty; OnStartPush: a push
//   made the count exactly 1; OnHolderEmpty: a pop found it already empty;
//   pushAction/popAction: hand-over notices that carriers raise around each hand-over (see FakeListCount).
//
// Hand-over balance: while enabled, a box or goods holder counts pushAction up and popAction down in
// FakeListCount, so it is hand-overs in minus hand-overs out. A stand's box holder hears pushAction for every box
// dropped and popAction for every item sold, so there it is boxes waiting plus goods on display. Emptying the list by
// other means does not touch it. A bag holder raises its own notices in Push/Pop and does not count them.
//
// Ownership: a holder owns the items in its list. A popped item belongs to the caller until it is pushed into
// another holder or destroyed. Items destroyed behind the holder's back are dropped from the list when met.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/core/holder_models.h"
#include "game/mechanics/interfaces.h"
#include "game/mechanics/items.h"
#include "game/mechanics/types.h"

namespace engine {
class Transform;
}

namespace Tovaro::Mechanics {

class Zone;

using ZoneCallback = engine::Event<Zone*>;
using Callback = engine::Event<>;

// The base of the stations that convert items (stands, shelves, the cashier); they raise the two notices.
class Table : public engine::Component {
 public:
  Callback OnStartConverting;
  Callback OnStopConverting;
  int32_t count = 0;
};

// ---- boxes ----

class BoxHolder : public engine::Component, public ITransportableHolder<BoxInstance> {
 public:
  BoxType boxType = BoxType::None;  // None for an empty carrier; set by the zones and the player
  ZoneCallback OnEnterBoxSendZone;
  ZoneCallback OnEnterBoxReciveZone;
  Callback OnPushBox;
  Callback OnReachMaximumCapacity;
  Callback OnEndPop;
  Callback OnStartPush;
  Callback OnHolderEmpty;
  Callback pushAction;
  Callback popAction;
  int32_t FakeListCount = 0;         // hand-overs in minus out while enabled
  bool _isUnlimitCapacity = false;   // true: never full
  int32_t capacity = 0;              // items, >= 0
  Model::BoxHolderModel boxHolderModel;

  bool HasBox() const;
  // Full: not unlimited, and either the list or the hand-over balance has reached capacity.
  bool ReachMaxBox() const;
  std::vector<engine::Ref<BoxInstance>>& GetBoxesList() { return boxHolderModel.boxes; }
  int32_t Count() const { return int32_t(boxHolderModel.boxes.size()); }

  // No capacity check: carriers check ReachMaxBox first. A null box is ignored.
  void Push(BoxInstance* box) override;
  BoxInstance* Pop() override;
  // Pops the last box and destroys it 0.5 s later; false (and OnHolderEmpty) when empty.
  bool PopDestroy();
  // Pops the last box and destroys it at the end of the frame.
  void Destroy();

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Subscription pushSubscription_, popSubscription_;
};

// ---- goods ----

class ToyHolder : public engine::Component, public ITransportableHolder<ShopItemInstance> {
 public:
  BoxType boxType = BoxType::None;
  ZoneCallback OnEnterToySendZone;
  ZoneCallback OnEnterToyReciveZone;
  Callback OnPushToy;
  Callback OnReachMaximumCapacity;
  Callback OnEndPop;
  Callback OnStartPush;
  Callback OnHolderEmpty;
  Callback pushAction;
  Callback popAction;
  int32_t FakeListCount = 0;
  bool _isUnlimitCapacity = false;
  int32_t capacity = 0;
  Model::ToyHolderModel _toyHolderModel;
  StandType standType = StandType::Circle;  // the layout shape
  int32_t posCounter = 0;                   // next slot handed out by GetPos, 0..capacity-1
  bool _isXmode = false;
  bool _canPush = true;                     // false: pushes are refused (the customer states switch it)

  bool canPush() const { return _canPush; }
  void SetCanPush(bool on) { _canPush = on; }
  bool HasToy() const;
  bool ReachMaxToy() const;
  std::vector<engine::Ref<ShopItemInstance>>& GetToysList() { return _toyHolderModel.toys; }
  int32_t Count() const { return int32_t(_toyHolderModel.toys.size()); }

  void Initialized(StandType type);
  // The position of slot posCounter by the stand's shape (as SetPosition would place item posCounter + 1), then
  // the next slot, wrapping to 0 at capacity. Customers use it to choose where to stand.
  glm::vec3 GetPos();

  // Refused while canPush is false; no capacity check.
  void Push(ShopItemInstance* item) override;
  ShopItemInstance* Pop() override;
  bool PopDestroy();
  // Places item number Count() (just pushed) by the stand's shape, with the pop-in effect.
  void SetPosition(ShopItemInstance* item);

  void OnEnable() override;
  void OnDisable() override;

 private:
  // Where item number n (1-based) of this stand goes, and whether it sits on the turned (Z) arm of a cross.
  glm::vec3 SlotPosition(int32_t n, bool* zArm) const;
  engine::Subscription pushSubscription_, popSubscription_;
};

// ---- bags ----

class BagHolder : public engine::Component, public ITransportableHolder<BagInstance> {
 public:
  ZoneCallback OnEnterToySendZone;
  ZoneCallback OnEnterToyReciveZone;
  Callback OnPushToy;
  Callback OnReachMaximumCapacity;
  Callback OnEndPop;
  Callback OnStartPush;
  Callback OnHolderEmpty;
  Callback pushAction;
  Callback popAction;
  int32_t FakeListCount = 0;  // not counted here: keeps the level's value
  bool _isUnlimitCapacity = false;
  int32_t capacity = 0;
  Model::BagHolderModel _bagHolderModel;

  // Each further pair of bags fans out by this much, to alternating sides (radians about the holder's Z).
  static constexpr float kBagFanStep = 0.35f;

  bool HasBag() const;
  bool ReachMaxToy() const;
  std::vector<engine::Ref<BagInstance>>& GetToysList() { return _bagHolderModel.bags; }
  int32_t Count() const { return int32_t(_bagHolderModel.bags.size()); }

  // A bag pushed into a full holder is not taken: it keeps its parent and place.
  void Push(BagInstance* bag) override;
  // A new hidden bag from the bag factory, appended without callbacks, placing or capacity check.
  void Push();
  BagInstance* Pop() override;
  bool PopDestroy();
};

// ---- money tokens ----

class TokenHolder : public engine::Component, public ITransportableHolder<TokenInstance> {
 public:
  Model::TokenHolderModel _tokenHolderModel;

  bool HasToken() const;
  int32_t TokensCount() const { return int32_t(_tokenHolderModel.tokens.size()); }
  // Null when the index is outside the list.
  TokenInstance* Item(int32_t index) const;
  TokenInstance* GetToken(int32_t index) const { return Item(index); }
  bool Contains(const TokenInstance* token) const;
  // Removes a held token and destroys it at the end of the frame; others are left alone.
  void Destroy(TokenInstance* token);
  std::vector<engine::Ref<TokenInstance>>& GetTokenList() { return _tokenHolderModel.tokens; }

  // Placed at once at its slot (no effect). A null token is ignored.
  void Push(TokenInstance* token) override;
  // The last token, with no callbacks; logs an error when empty.
  TokenInstance* Pop() override;
  bool PopDestroy();

  // More tokens than one layer of the organizer holds.
  bool OneRawStacked() const;
  int32_t GetFullRawAmount() const;
  int32_t oneRawCount() const { return GetFullRawAmount(); }
};

// ---- stacking effects ----

class ObjectStackJuicy {
 public:
  static constexpr float kPopInSeconds = 0.3f;    // scale-in time of a pushed item
  static constexpr float kJumpSeconds = 0.2f;     // flight time of a collected item
  static constexpr float kJumpHeight = 1.0f;      // scene units above the straight line
  // Puts the object at targetPos (world) at once and grows it from nothing to local scale `scl`.
  static void Creat(engine::Transform& stackObject, const glm::vec3& targetPos, const glm::vec3& scl);
  // Jumps the object (world) to targetPos in one hop; then onComplete (if set), then the object is destroyed.
  static void StackAndHide(engine::Transform& stackObject, const glm::vec3& targetPos,
                           std::function<void()> onComplete);
};

}  // namespace Tovaro::Mechanics
