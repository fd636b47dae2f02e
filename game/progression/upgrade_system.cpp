/*
 * Raises the saved levels of the player, the workers and the cashier by one step at a time and
 * turns those levels into the values held in playerData, workerData, cashierData and HiredCount.
 * The saved level is the source: each upgrade checks its table, charges if asked, writes the level
 * plus one, and only then reloads the values from what was saved. After that it schedules an event
 * carrying the sound clip and reports the spending. The player's levels are saved once, while
 * staff levels are saved per shop index, so Initialized has to set that index before any staff
 * upgrade runs.
 */
#include "game/progression/upgrade_system.h"

#include <exception>
#include <string>

#include "engine/core/log.h"
#include "game/analytics/analytics_controller.h"
#include "game/core/data_manager.h"
#include "game/core/gameplay_events.h"
#include "game/core/simulation.h"
#include "game/core/strings.h"
#include "game/economy/economy.h"
#include "game/presentation/audio_manager.h"

using Nubra::Economy::Economy;
using Tovaro::Core::Simulation;
namespace Gameplay = Tovaro::Gameplay;

namespace {

// The analytics item ids: the saved name of the level that was raised.
constexpr const char* kManagerSpeedId = "ManagerMoveSpeedLevel";
constexpr const char* kManagerCapacityId = "ManagerCapacityLevel";
constexpr const char* kWorkerSpeedId = "HelperMoveSpeedLevel";
constexpr const char* kWorkerCapacityId = "HelperCapacityLevel";
constexpr const char* kWorkerHireId = "HelperHireLevel";
constexpr const char* kCashierSpeedId = "WorkerSpeedLevel";

// Gives null when there is no audio manager, so whoever handles the upgrade events has to accept
// an event without a clip.
const engine::AudioClip* UpgradeClip() {
  AudioManager* audio = AudioManager::Instance();
  return audio ? audio->GetClip(AudioType::Upgrade) : nullptr;
}

// Takes `amount` of money without looking at the outcome: a refused decrement leaves the balance as it is. Gives
// what left the balance (0 when refused), which is what the spending record reports, so that the records add up to
// the balance.
int ChargeMoney(int amount) {
  // A std::exception thrown while charging is logged and becomes a charge of 0, so the caller
  // still carries on with its remaining steps.
  try {
    Nubra::Economy::Model::CurrencyBalancePtr balance = Economy::GetPlayerBalance(STRINGS::MONEY_CURRENCY);
    if (!balance) {
      engine::Log::Error("Upgrade: there is no \"{}\" balance to charge {} from", STRINGS::MONEY_CURRENCY, amount);
      return 0;
    }
    // The balance is read before the decrement and again afterwards through the same object, so
    // the result relies on the decrement updating that object in place. With 500 in the balance
    // and an amount of 120, it drops to 380 and 120 is returned; a refused decrement gives 500 -
    // 500 = 0.
    const int64_t before = balance->Balance;
    Economy::DecrementBalance(Economy::CreateCurrencyInstance(balance->CurrencyDefinition, amount));
    engine::Log::Info("{}", balance->Balance);
    return int(before - balance->Balance);
  } catch (const std::exception& e) {
    engine::Log::Error("Upgrade: charging {} failed: {}", amount, e.what());
    return 0;
  }
}

// Called for free upgrades too, which are recorded with a spending of 0. The amount travels as a
// float, which holds whole numbers exactly only up to 16,777,216.
void ReportSpent(const char* itemId, int spent) {
  Nubra::Analytics::AnalyticsController::ItemSpent(std::string(STRINGS::UPGRADE_GA_RESOURCE), itemId,
                                                   std::string(STRINGS::MONEY_CURRENCY), static_cast<float>(spent));
}

// True (with an error) when the upgrade at the saved `level` cannot be bought: fully upgraded, or a level the
// table has no row for (whose model lands above the max level too).
template <class Model>
bool Complete(const Model& model, int level, const std::string& table, const char* what) {
  // The max level itself can still be bought from; only a model above it stops the upgrade. With a
  // max level of 5, a model at level 5 returns false and one at level 6 returns true.
  if (model.Level <= model.MaxLevel) return false;
  engine::Log::Error("Upgrade: {} at saved level {} is complete or has no row in table '{}' (max level {}); nothing "
                     "bought",
                     what, level, table, model.MaxLevel);
  return true;
}

}  // namespace

// ---- UpgradeSystem ----

void UpgradeSystem::SetAllData(int officeIndex) {
  // The index is only stored here: the player's levels are read below without it, so they are the
  // same for every office.
  _officeIndex = officeIndex;
  GetManagerData();
}

// Reloads both the speed and the capacity whichever of them was raised. Each is checked against
// its own table, so a missing row in one does not keep the other from being refreshed. The values
// are written into the existing record, so every holder of that record sees them.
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

// Empty when there is no model asset or when the asset yields no model. The error is logged here,
// so callers just return.
std::optional<ManagerModel> UpgradeSystem::GetManagerModel() {
  std::optional<ManagerModel> model = managerModelSO ? managerModelSO->GetModel() : std::nullopt;
  if (!model) engine::Log::Error("lvl is not defined");
  return model;
}

int UpgradeSystem::Upgrade(int amount) { return ChargeMoney(amount); }

// The model, the price and the completeness check all use the level before the raise. At saved
// level 2, the price is the one for level 2, the saved level becomes 3, and the reload takes the
// speed for level 3.
void UpgradeSystem::UpgradeManagerSpeed(bool withMoney) {
  if (!managerModelSO || !managerModelSO->managerSpeedModelSO) {
    engine::Log::Error("UpgradeSystem: no player speed table; nothing bought");
    return;
  }
  const ManagerSpeedModelSO& table = *managerModelSO->managerSpeedModelSO;
  const int level = DataManager::GetInt(DataName::PlayerSpeedLevel);
  if (Complete(table.GetSpeedModel(level), level, table.id, "the player's speed")) return;
  // Stays 0 for a free upgrade. The value feeds only the spending record; the raise below does not
  // depend on it.
  int spent = 0;
  if (withMoney) {
    spent = Upgrade(table.GetSpeedPrice(level));
  }
  DataManager::Set(DataName::PlayerSpeedLevel, DataManager::GetInt(DataName::PlayerSpeedLevel) + 1);
  // Must follow the write above, because the reload reads the level back from the saved data; run
  // earlier, it would put the old speed back into playerData.
  GetManagerData();
  // The clip is filled in after Schedule returns, so this counts on the event not having run by
  // then, even with a delay of 0.
  Simulation::Schedule<Gameplay::ManagerUpgradeSpeed>(0.0f)->clip = UpgradeClip();
  ReportSpent(kManagerSpeedId, spent);
}

// Takes the same steps as the speed upgrade, with the capacity table, key and event.
void UpgradeSystem::UpgradeManagerCapacity(bool withMoney) {
  if (!managerModelSO || !managerModelSO->managerCapacityModelSO) {
    engine::Log::Error("UpgradeSystem: no player capacity table; nothing bought");
    return;
  }
  const ManagerCapacityModelSO& table = *managerModelSO->managerCapacityModelSO;
  const int level = DataManager::GetInt(DataName::PlayerCapacityLevel);
  if (Complete(table.GetCapacityModel(level), level, table.id, "the player's capacity")) return;
  int spent = 0;
  if (withMoney) {
    spent = Upgrade(table.GetCapacityPrice(level));
  }
  DataManager::Set(DataName::PlayerCapacityLevel, DataManager::GetInt(DataName::PlayerCapacityLevel) + 1);
  GetManagerData();
  Simulation::Schedule<Gameplay::ManagerUpgradeCapacity>(0.0f)->clip = UpgradeClip();
  ReportSpent(kManagerCapacityId, spent);
}

// ---- WorkerUpgradeSystem ----

std::shared_ptr<WorkerUpgradeSystem> WorkerUpgradeSystem::FromAssets(const UpgradeAssets& assets, ShopType shop) {
  // Any shop type other than Toy gets the shoe records. Both kinds use the same WorkerModel
  // tables, while the worker and cashier records are separate, so raising one shop's staff leaves
  // the other's values alone. The shop index is not set here; Initialized does that.
  const bool toy = shop == ShopType::Toy;
  auto s = std::make_shared<WorkerUpgradeSystem>();
  s->shopType = shop;
  s->workerModelSo = assets.Get<WorkerModelSO>("WorkerModel");
  s->workerData = assets.Get<WorkerData>(toy ? "ToyWorkerData" : "ShoeWorkerData");
  s->cashierData = assets.Get<CashierData>(toy ? "ToyCashierData" : "ShoeCashierData");
  return s;
}

void WorkerUpgradeSystem::Initialized() {
  // Set first, because the three loads below use it to find this shop's saved levels.
  _shopIndex = static_cast<int>(shopType);
  GetHiredCount();
  GetWorkerData();
  GetCasheirData();
}

// Reads the hire table directly instead of building the whole worker model, so the count does not
// depend on the speed and capacity tables. The result is kept in this object, not in workerData.
void WorkerUpgradeSystem::GetHiredCount() {
  if (!workerModelSo || !workerModelSo->workerHrModelSo) {
    engine::Log::Error("lvl is not defined");
    return;
  }
  const WorkerHrModelSO& table = *workerModelSo->workerHrModelSo;
  const int level = DataManager::GetOfficeInt(_shopIndex, MarketDataName::HelperHireLevel);
  if (table.GetDataInList(level)) {
    HiredCount = table.GetHrModel(level).HrCount;
  } else {
    engine::Log::Error("WorkerUpgradeSystem: the saved hire level {} of office {} has no row in table '{}'; the "
                       "hired count stays {}",
                       level, _shopIndex, table.id, HiredCount);
  }
}

// Serves both the speed and the capacity upgrade and rewrites both values, each guarded by its own
// row check as for the player.
void WorkerUpgradeSystem::GetWorkerData() {
  std::optional<WorkerModel> model = GetWorkerModel();
  if (!model) return;
  if (!workerData) {
    engine::Log::Error("WorkerUpgradeSystem: office {} has no workerData to write its workers' values into",
                       _shopIndex);
    return;
  }
  const int speedLevel = DataManager::GetOfficeInt(_shopIndex, MarketDataName::HelperMoveSpeedLevel);
  if (workerModelSo->workerSpeedModelSo->GetDataInList(speedLevel)) {
    workerData->moveSpeed = model->Speed->Speed;
  } else {
    engine::Log::Error("WorkerUpgradeSystem: the saved worker speed level {} of office {} has no row in table '{}'; "
                       "the speed stays {}",
                       speedLevel, _shopIndex, workerModelSo->workerSpeedModelSo->id, workerData->moveSpeed);
  }
  const int capacityLevel = DataManager::GetOfficeInt(_shopIndex, MarketDataName::HelperCapacityLevel);
  if (workerModelSo->workerCapacityModelSo->GetDataInList(capacityLevel)) {
    workerData->capacity = model->Capacity->Capacity;
  } else {
    engine::Log::Error("WorkerUpgradeSystem: the saved worker capacity level {} of office {} has no row in table "
                       "'{}'; the capacity stays {}",
                       capacityLevel, _shopIndex, workerModelSo->workerCapacityModelSo->id, workerData->capacity);
  }
}

void WorkerUpgradeSystem::GetCasheirData() {
  std::optional<WorkerModel> model = GetWorkerModel();
  if (!model) return;
  if (!cashierData) {
    engine::Log::Error("WorkerUpgradeSystem: office {} has no cashierData to write its cashier's speed into",
                       _shopIndex);
    return;
  }
  // Mind the names: WorkerSpeedLevel is the cashier's level, while the workers' own speed is saved
  // under HelperMoveSpeedLevel.
  const int level = DataManager::GetOfficeInt(_shopIndex, MarketDataName::WorkerSpeedLevel);
  // This table differs from the workers' speed table only in the case of its last letter:
  // workerSpeedModelSO belongs to the cashier, workerSpeedModelSo to the workers. Swapping them
  // would look up the level in the wrong table.
  if (workerModelSo->workerSpeedModelSO->GetDataInList(level)) {
    cashierData->speed = model->CashierSpeed->Speed;
  } else {
    engine::Log::Error("WorkerUpgradeSystem: the saved cashier speed level {} of office {} has no row in table '{}'; "
                       "the cashier's time stays {}",
                       level, _shopIndex, workerModelSo->workerSpeedModelSO->id, cashierData->speed);
  }
}

std::optional<WorkerModel> WorkerUpgradeSystem::GetWorkerModel() {
  std::optional<WorkerModel> model = workerModelSo ? workerModelSo->GetModel(_shopIndex) : std::nullopt;
  if (!model) engine::Log::Error("lvl is not defined");
  return model;
}

int WorkerUpgradeSystem::Upgrade(int amount) { return ChargeMoney(amount); }

namespace {

// The staff upgrade shared by the four operations: modelAt gives the table's model at a level, priceAt its price,
// refresh rewrites the record the upgrade changes.
template <class Event, class Table, class ModelAt, class PriceAt, class Refresh>
void StaffUpgrade(WorkerUpgradeSystem& s, const std::shared_ptr<Table>& table, MarketDataName key, bool withMoney,
                  const char* what, const char* itemId, ModelAt modelAt, PriceAt priceAt, Refresh refresh) {
  // Callers pass null when the worker model itself is missing, so this one check covers both a
  // missing model and a missing table.
  if (!table) {
    engine::Log::Error("WorkerUpgradeSystem: no table for {}; nothing bought", what);
    return;
  }
  const int office = s.GetShopIndex();
  const int level = DataManager::GetOfficeInt(office, key);
  if (Complete(modelAt(*table, level), level, table->id, what)) return;
  int spent = 0;
  if (withMoney) {
    spent = s.Upgrade(priceAt(*table, level));
  }
  // The price has been taken at the old level by now, and refresh reads the saved level, so this
  // write has to stay between the two.
  DataManager::SetOffice(office, key, DataManager::GetOfficeInt(office, key) + 1);
  refresh();
  Event* e = Simulation::Schedule<Event>(0.0f);
  e->clip = UpgradeClip();
  // Staff events also carry the shop index, since the same event type is scheduled for every shop;
  // the player's events have none set.
  e->shopIndex = office;
  ReportSpent(itemId, spent);
}

}  // namespace

void WorkerUpgradeSystem::UpgradeWorkerSpeed(bool withMoney) {
  // Only the event type is spelled out; the table type is deduced from the shared pointer, which
  // also keeps the table alive for the duration of the call.
  StaffUpgrade<Gameplay::WorkerUpgradeSpeed>(
      *this, workerModelSo ? workerModelSo->workerSpeedModelSo : nullptr, MarketDataName::HelperMoveSpeedLevel,
      withMoney, "the workers' speed", kWorkerSpeedId,
      [](const WorkerSpeedModelSO& t, int l) { return t.GetSpeedModel(l); },
      [](const WorkerSpeedModelSO& t, int l) { return t.GetSpeedPrice(l); }, [this] { GetWorkerData(); });
}

void WorkerUpgradeSystem::UpgradeWorkerCapacity(bool withMoney) {
  StaffUpgrade<Gameplay::WorkerUpgradeCapacity>(
      *this, workerModelSo ? workerModelSo->workerCapacityModelSo : nullptr, MarketDataName::HelperCapacityLevel,
      withMoney, "the workers' capacity", kWorkerCapacityId,
      [](const WorkerCapacityModelSO& t, int l) { return t.GetCapacityModel(l); },
      [](const WorkerCapacityModelSO& t, int l) { return t.GetCapacityPrice(l); }, [this] { GetWorkerData(); });
}

void WorkerUpgradeSystem::UpgradeWorkerHire(bool withMoney) {
  // Refreshes with GetHiredCount instead of GetWorkerData, because the raised level changes
  // HiredCount and nothing in the worker record.
  StaffUpgrade<Gameplay::WorkerUpgradeHire>(
      *this, workerModelSo ? workerModelSo->workerHrModelSo : nullptr, MarketDataName::HelperHireLevel, withMoney,
      "the workers' hire", kWorkerHireId, [](const WorkerHrModelSO& t, int l) { return t.GetHrModel(l); },
      [](const WorkerHrModelSO& t, int l) { return t.GetHrPrice(l); }, [this] { GetHiredCount(); });
}

void WorkerUpgradeSystem::UpgradeCashierSpeed(bool withMoney) {
  // Pairs the cashier's table with the cashier's key; both names speak of the worker, so table,
  // key and refresh need to be changed together.
  StaffUpgrade<Gameplay::CashierUpgradeSpeed>(
      *this, workerModelSo ? workerModelSo->workerSpeedModelSO : nullptr, MarketDataName::WorkerSpeedLevel, withMoney,
      "the cashier's speed", kCashierSpeedId, [](const CashierSpeedModelSO& t, int l) { return t.GetSpeedModel(l); },
      [](const CashierSpeedModelSO& t, int l) { return t.GetSpeedPrice(l); }, [this] { GetCasheirData(); });
}
