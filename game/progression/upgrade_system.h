#pragma once
// The upgrade systems: they turn a purchase into a higher saved level and new values for the actors.
//
// UpgradeSystem serves the player's own upgrades (speed, capacity); one WorkerUpgradeSystem per shop serves that
// shop's staff (how many workers it may hire, their speed and capacity, the cashier's speed). Both are data assets
// shared by reference: the records they write (PlayerData, WorkerData, CashierData) are the same objects the actors
// read, and the event each upgrade schedules tells those actors to read them again.
//
// One upgrade, `withMoney` true for the price button and false for the free bonus:
//   1. paid: the price of the current level (row L's NextPrice) is charged in "moneycurrency". The charge is not
//      checked: a refused decrement (too little money) changes nothing and the upgrade still goes ahead, so callers
//      offer a paid upgrade only while the balance covers its price (the upgrade dialog does);
//   2. the saved level becomes L + 1 (this saves the game file);
//   3. the records are refreshed from the tables at the saved levels;
//   4. the upgrade's event is scheduled with delay 0, carrying the upgrade sound (and the shop's index for staff);
//   5. analytics hear ItemSpent("upgrade", <the level's saved name>, "moneycurrency", the amount spent: 0 if free
//      and 0 if the charge was refused, so that the spending records add up to the balance.
// An upgrade that is already complete (its level above the table's max level) is refused with an error and changes
// nothing: past the last row there is no value and no price to charge.
#include <memory>
#include <optional>
#include <string_view>

#include "game/mechanics/stations.h"
#include "game/progression/level_tables.h"

class UpgradeSystem {
 public:
  std::shared_ptr<PlayerData> playerData;
  std::shared_ptr<CustomerData> customerData;  // never written here
  int _officeIndex = 0;                        // stored by SetAllData; nothing reads it
  std::shared_ptr<ManagerModelSO> managerModelSO;

  void SetAllData(int officeIndex);
  // playerData = the player's tables at the saved levels. A saved level with no row in its table leaves that value
  // as it is (with an error naming the level and the table).
  void GetManagerData();
  // None, with "lvl is not defined" in the log, when there are no tables to read.
  std::optional<ManagerModel> GetManagerModel();
  void GetCustomerData() {}
  void GetVendingMachineData() {}

  // Charges `amount` of money (see the header comment: a refused charge is not looked at), then logs the balance.
  // Gives what left the balance: `amount`, or 0 when the charge was refused.
  int Upgrade(int amount);
  // Raise PlayerSpeedLevel / PlayerCapacityLevel; schedule ManagerUpgradeSpeed / ManagerUpgradeCapacity.
  void UpgradeManagerSpeed(bool withMoney);
  void UpgradeManagerCapacity(bool withMoney);
};

// A shop's staff upgrades. Its levels are that office's in the saved game (office index = the shop's ShopType).
// What workers need of their shop's staff upgrades. The shop's upgrade data (Shop::upgradeSystem, the shop's
// WorkerUpgradeSystem) provides it: the worker record it rewrites after each speed or capacity upgrade, the number
// of workers hired at the shop's saved hire level, and the shop's office index (ShopType: Toy 0, Shoe 1).
class IWorkerUpgrades {
 public:
  virtual ~IWorkerUpgrades() = default;
  virtual std::shared_ptr<WorkerData> WorkerDataRecord() const = 0;
  virtual int32_t HiredWorkerCount() const = 0;
  virtual int32_t GetShopIndex() const = 0;
};

class WorkerUpgradeSystem : public IShopUpgradeSystem, public IWorkerUpgrades {
 public:
  ShopType shopType = ShopType::Toy;  // which shop it serves
  int _shopIndex = 0;                 // the office index, set from shopType by Initialized
  int HiredCount = 0;                 // workers the shop may have at its hire level
  std::shared_ptr<WorkerData> workerData;    // the shop's workers' speed and capacity, written here
  std::shared_ptr<CashierData> cashierData;  // the shop's cashier; only `speed` is written here
  std::shared_ptr<WorkerModelSO> workerModelSo;

  // The system of one shop over the upgrade data file's assets: the staff tables "WorkerModel" and the shop's
  // records "ToyWorkerData" / "ToyCashierData" or "ShoeWorkerData" / "ShoeCashierData". Throws engine::DataError
  // naming the file when one is missing.
  static std::shared_ptr<WorkerUpgradeSystem> FromAssets(const UpgradeAssets& assets, ShopType shop);

  // _shopIndex from shopType, then GetHiredCount, GetWorkerData, GetCasheirData. Runs when the shop is set up.
  void Initialized() override;
  int GetShopIndex() const override { return _shopIndex; }
  // What the shop and its counter read: the cashier's values in force and the workers hired (both as refreshed by
  // Initialized and by every staff upgrade).
  CashierData* GetCashierData() override { return cashierData.get(); }
  int32_t GetHiredCount() const override { return HiredCount; }
  std::shared_ptr<WorkerData> WorkerDataRecord() const override { return workerData; }
  int32_t HiredWorkerCount() const override { return HiredCount; }
  // Each refresh writes the values at the saved levels; a saved level with no row in its table leaves that value
  // as it is (with an error naming the level and the table), as the player's refresh does.
  void GetHiredCount();
  void GetWorkerData();
  void GetCasheirData();
  // None, with "lvl is not defined" in the log, when there are no tables to read.
  std::optional<WorkerModel> GetWorkerModel();

  // As UpgradeSystem::Upgrade.
  int Upgrade(int amount);
  // Raise HelperMoveSpeedLevel, HelperCapacityLevel, HelperHireLevel, WorkerSpeedLevel of this office; schedule
  // WorkerUpgradeSpeed, WorkerUpgradeCapacity, WorkerUpgradeHire, CashierUpgradeSpeed with this shop's index.
  void UpgradeWorkerSpeed(bool withMoney);
  void UpgradeWorkerCapacity(bool withMoney);
  void UpgradeWorkerHire(bool withMoney);
  void UpgradeCashierSpeed(bool withMoney);
};
