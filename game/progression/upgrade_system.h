#pragma once
// The player's upgrades: holds the player's current speed and capacity (PlayerData, rewritten from the tables at
// the saved levels) and the customers' editor values. SetAllData(1) runs once at start-up.
#include <memory>
#include <optional>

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
};
