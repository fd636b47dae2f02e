#include "game/progression/upgrade_system.h"

#include "engine/core/log.h"
#include "game/core/data_manager.h"

void UpgradeSystem::SetAllData(int officeIndex) {
  _officeIndex = officeIndex;
  GetManagerData();
}

void UpgradeSystem::GetManagerData() {
  std::optional<ManagerModel> model = GetManagerModel();
  if (!model) return;
  if (!playerData) {
    engine::Log::Error("UpgradeSystem: no playerData to write the player's values into");
    return;
  }
  // A level with no row (only a damaged or hand-edited save has one: the loader makes every reachable level a
  // row) would give the not-found value -1, which would make the player walk backwards and carry nothing; the
  // player keeps its current value instead.
  const int speedLevel = DataManager::GetInt(DataName::PlayerSpeedLevel);
  if (managerModelSO->managerSpeedModelSO->GetDataInList(speedLevel)) {
    playerData->speed = model->Speed->Speed;
  } else {
    engine::Log::Error("UpgradeSystem: the saved player speed level {} has no row in table '{}'; the speed stays {}",
                       speedLevel, managerModelSO->managerSpeedModelSO->id, playerData->speed);
  }
  const int capacityLevel = DataManager::GetInt(DataName::PlayerCapacityLevel);
  if (managerModelSO->managerCapacityModelSO->GetDataInList(capacityLevel)) {
    playerData->capacity = model->Capacity->Capacity;
  } else {
    engine::Log::Error(
        "UpgradeSystem: the saved player capacity level {} has no row in table '{}'; the capacity stays {}",
        capacityLevel, managerModelSO->managerCapacityModelSO->id, playerData->capacity);
  }
}

std::optional<ManagerModel> UpgradeSystem::GetManagerModel() {
  std::optional<ManagerModel> model = managerModelSO ? managerModelSO->GetModel() : std::nullopt;
  if (!model) engine::Log::Error("lvl is not defined");
  return model;
}
