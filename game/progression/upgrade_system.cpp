#include "game/progression/upgrade_system.h"

#include "engine/core/log.h"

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
  playerData->speed = model->Speed->Speed;
  playerData->capacity = model->Capacity->Capacity;
}

std::optional<ManagerModel> UpgradeSystem::GetManagerModel() {
  std::optional<ManagerModel> model = managerModelSO ? managerModelSO->GetModel() : std::nullopt;
  if (!model) engine::Log::Error("lvl is not defined");
  return model;
}
