#pragma once
// The fixed stations of the shop floor and the shop that groups them:
//   BoxGenerator  makes a box every 0.8 s (plus two frames) onto its shelf until the shelf is full;
//   BoxShelf      hands its boxes to carriers through its send zone;
//   Stand         takes boxes from carriers through its receive zone, unpacks each into one item of goods on
//                 display (one per frame) and hands goods to customers through its send zone;
//   Shop          registers its stations by box type, for workers (where to pick up, where to deliver) and for
//                 customers (which stands exist);
//   ShopZone      the shop floor's trigger volume, for the player.
//
// Stand stock rule: carriers raise the stand's box-holder pushAction for every box they drop and the stand raises
// the same holder's popAction for every item sold; unpacking raises neither. So that holder's FakeListCount is the
// boxes waiting plus the goods on display, and ReachMaxBox (which carriers check before dropping a box) is true
// once those reach the box holder's capacity, even with no box waiting.
//
// The shop's parts that other areas build (its upgrade data, customer spawner and worker hire) are reached through
// the small contracts below, which those classes implement.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/core/factories.h"
#include "game/core/gameplay_events.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/interfaces.h"
#include "game/mechanics/types.h"
#include "game/mechanics/zones.h"

namespace Tovaro::Mechanics {
class Cashier;  // game/actors/cashier.h
class Stand;
}  // namespace Tovaro::Mechanics

class Shop;
struct CashierData;  // game/progression/level_tables.h

// What a shop needs of its upgrade data (the staff upgrades of one shop, which carry the shop's index).
class IShopUpgradeSystem {
 public:
  virtual ~IShopUpgradeSystem() = default;
  virtual void Initialized() = 0;
  // The shop's cashier values in force (conversion seconds, tokens per checkout); null when the shop has none.
  virtual CashierData* GetCashierData() { return nullptr; }
  // Workers the shop may have at its hire level.
  virtual int32_t GetHiredCount() const { return 0; }
};

// What a shop and its stands need of the shop's customer spawner.
class ICustomerSpawner {
 public:
  virtual ~ICustomerSpawner() = default;
  virtual void Initialized(Shop* shop) = 0;
  // Extra customers that a stand brings.
  virtual void AddTotalCustomer(int32_t count) = 0;
};

// What a shop needs of its worker hire.
class IWorkerHire {
 public:
  virtual ~IWorkerHire() = default;
  virtual void Initialized(Shop* shop) = 0;
};

// The stations of one box type: where workers pick boxes up and which stands take them. Lists only grow.
struct WorkerZone {
  Tovaro::Mechanics::BoxType boxType = Tovaro::Mechanics::BoxType::None;
  std::vector<engine::Ref<Tovaro::Mechanics::Zone>> RecivedList;
  std::vector<engine::Ref<Tovaro::Mechanics::Stand>> SendList;
};

class Shop : public engine::Component {
 public:
  using BoxType = Tovaro::Mechanics::BoxType;

  ShopType type = ShopType::Toy;
  std::shared_ptr<IShopUpgradeSystem> upgradeSystem;  // the shop's upgrade data; it carries the shop index
  std::vector<engine::Ref<Tovaro::Mechanics::Stand>> customerSendZoneList;  // every registered stand
  std::vector<engine::Ref<Tovaro::Mechanics::Zone>> customerRecivedZoneList;  // where customers hand over
  // Level data: at most one entry per box type; the None entry collects the stations of every type.
  std::vector<WorkerZone> workerZoneList;
  engine::Ref<Tovaro::Mechanics::Cashier> cashier;
  engine::Ref<ICustomerSpawner> customerSpawner;
  engine::Ref<engine::SceneObject> workerSpawnPoint;  // where hired workers appear
  engine::Ref<IWorkerHire> workerHire;
  engine::Ref<engine::SceneObject> upgradeCam;   // shown while the upgrade dialog is open
  engine::Ref<engine::SceneObject> upgradeArea;

  // Activates the shop's object, then starts its upgrade data, customer spawner and worker hire (those present).
  void Initialized();
  // Appends to the entry of `type` and to the None entry (twice to the None entry for type None).
  void AddReciveZone(BoxType type, Tovaro::Mechanics::Zone* zone);
  void AddSendZone(BoxType type, Tovaro::Mechanics::Stand* stand);
  // The entry's list, or null when there is no entry of that type.
  std::vector<engine::Ref<Tovaro::Mechanics::Zone>>* GetReciveList(BoxType type);
  std::vector<engine::Ref<Tovaro::Mechanics::Stand>>* GetSendList(BoxType type);
  // The receive zone of the type's stand with the fewest goods on display (the first of equals; stands with 1000
  // or more never), or null when there is none: a worker then waits.
  Tovaro::Mechanics::BoxHolderReceiveZone* GetSendZone(BoxType type);
  // The icon of a box type (MarketModel.shopSp[type - 1]); empty for None or a type without an icon.
  std::string GetShopSp(BoxType type) const;

 private:
  WorkerZone* Entry(BoxType type);
};

namespace Tovaro::Mechanics {

class BoxShelf;

// The shop floor's trigger volume: entering it cancels the player's carried-box countdown and makes this the
// current shop; leaving it with boxes starts the countdown.
class ShopZone : public Zone {
 public:
  engine::Ref<Shop> _shop;
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};

// Makes boxes onto its shelf. In the level its boxHolder is the shelf's box holder.
class BoxGenerator : public engine::Component, public ITransporter<BoxInstance, BoxHolder> {
 public:
  static constexpr float kProduceSeconds = 0.8f;  // between two boxes (plus two frames)

  engine::Ref<Shop> _shop;
  std::shared_ptr<Factory::BoxFactory> boxFactory;  // the box kind it makes
  engine::Ref<BoxHolder> boxHolder;                 // where new boxes go
  engine::Ref<BoxShelf> _shelf;
  engine::Ref<engine::SceneObject> _paperSpawnPoint;  // not used

  BoxHolder* Holder() override { return boxHolder.Get(); }
  // Moves one box to `receiver` (nothing in the game routes a transfer through the generator).
  void Transport(BoxHolder* receiver) override;

  // Registers the shelf's pick-up zone with the shop and starts production.
  void Start() override;

 private:
  engine::Routine Produce();
};

// Holds the generator's boxes and hands them to carriers through its send zone.
class BoxShelf : public Table, public ITransporter<BoxInstance, BoxHolder> {
 public:
  bool _transporting = false;  // not used
  engine::Ref<BoxHolder> boxHolder;
  engine::Ref<BoxHolderZoneSend> _boxSendHolderZone;

  BoxHolder* Holder() override { return boxHolder.Get(); }
  // One box to `newBoxHolder` when the shelf has one; the send zone checks for room first.
  void Transport(BoxHolder* newBoxHolder) override;

  // Wires the send zone to this shelf.
  void Awake() override;
};

// A display stand.
class Stand : public Table, public ITransporter<ShopItemInstance, ToyHolder> {
 public:
  engine::Ref<Shop> _shop;
  engine::Ref<BoxHolderReceiveZone> boxHolderReceiveZone;  // where carriers drop boxes
  engine::Ref<BoxHolder> boxHolder;                        // boxes waiting to be unpacked
  engine::Ref<ToyHolder> _toyHolder;                       // goods on display
  engine::Ref<ToyHolderZoneSend> toySendHolderZone;        // where customers take goods
  float convertingDelay = 0.5f;  // seconds, handed to the unpacking wait, which is one frame whatever it says
  std::shared_ptr<Factory::ShopItemFactory> _shopItemFactory;  // chosen at start by the box type
  bool _converting = false;      // true exactly while the unpacking routine runs
  int32_t _numberOfWorkers = 1;  // not used
  int32_t t = 0;                 // not used
  StandType _standType = StandType::Circle;
  BoxType _boxType = BoxType::None;  // the kind of box it accepts
  bool isUnlocked = false;           // present from the beginning
  int32_t addCustomerCount = 0;      // extra customers it brings

  ToyHolder* Holder() override { return _toyHolder.Get(); }
  // Called by the unlock zones right after making a stand, before its start.
  void Initialized(Shop* shop, StandType type, BoxType boxType);
  void Init();
  void Register();
  std::shared_ptr<Factory::ShopItemFactory> GetItemFactory() const;
  glm::vec3 GetToyPos();
  // One item to a customer: only with goods on display, while the target takes goods and has room.
  void Transport(ToyHolder* targetHolder) override;

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void OnBoxArrived(Gameplay::BoxTransportToHolderStart& e);
  engine::Routine CreateToy();
  engine::Subscription boxSubscription_;
};

}  // namespace Tovaro::Mechanics
