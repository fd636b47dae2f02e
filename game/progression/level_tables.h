#pragma once
// The level tables behind every upgrade, the composites that read the saved levels, and the data records the
// actors read. All of it is authored in one data file (data/upgrade_tables.json, address "upgrade_tables") and
// checked when it is loaded.
//
// Level arithmetic: saved levels start at 1. Row `level` = L holds the value in force at level L and NextPrice,
// the price of buying level L + 1. A table whose purchasable levels run from 1 to its max level M holds rows for
// every level 1 .. M + 1 (the last row gives the final value); a model whose Level is above M is fully upgraded.
// A lookup at a level without a row gives the "not found" model (Level = rows + 1, value -1, NextPrice -1), and a
// price lookup there gives -1 with an error in the log: the loader refuses tables that would let that happen.
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

// ---- rows: the value at `level` and the price of the next level ----

struct ManagerSpeedListModel {
  int level = 0;
  float Speed = 0.0f;  // the player's speed factor: x 0.02 s gives scene units per second (250 walks 5)
  int NextPrice = 0;   // money
};
struct ManagerCapacityListModel {
  int level = 0;
  int Capacity = 0;  // boxes the player carries
  int NextPrice = 0;
};
struct WorkerHRListModel {
  int level = 0;
  int HrCount = 0;  // workers a shop may have
  int NextPrice = 0;
};
struct WorkerSpeedListModel {
  int level = 0;
  float Speed = 0.0f;  // a worker's walking speed, scene units per second
  int NextPrice = 0;
};
struct HelperCapacityListModel {
  int level = 0;
  int Capacity = 0;  // boxes a worker carries
  int NextPrice = 0;
};
struct CashierSpeedListModel {
  int level = 0;
  float Speed = 0.0f;  // seconds the cashier waits before turning the bags into money
  int NextPrice = 0;
};
struct VendingMachineCapacityListModel {
  int level = 0;
  int Capacity = 0;
  int NextPrice = 0;
};

// ---- models: what a lookup hands out (a fresh record, owned by the caller) ----

#define SHOPGAME_LEVEL_MODEL(Type, ValueType, Value)                                                           \
  struct Type {                                                                                               \
    Type() = default;                                                                                         \
    Type(int maxLevel, std::string name, std::string icon, std::string currency, std::string adSp,            \
         std::string adTxt, int level, ValueType value, int nextPrice)                                        \
        : MaxLevel(maxLevel), Name(std::move(name)), Icon(std::move(icon)), Currency(std::move(currency)),    \
          AdSp(std::move(adSp)), AdTxt(std::move(adTxt)), Level(level), Value(value), NextPrice(nextPrice) {} \
    int MaxLevel = 0;                                                                                         \
    std::string Name;                                                                                         \
    std::string Icon;                                                                                         \
    std::string Currency;                                                                                     \
    std::string AdSp;                                                                                         \
    std::string AdTxt;                                                                                        \
    int Level = 0;                                                                                            \
    ValueType Value{};                                                                                        \
    int NextPrice = 0;                                                                                        \
  }

SHOPGAME_LEVEL_MODEL(ManagerSpeedModel, float, Speed);
SHOPGAME_LEVEL_MODEL(ManagerCapacityModel, int, Capacity);
SHOPGAME_LEVEL_MODEL(WorkerHRModel, int, HrCount);
SHOPGAME_LEVEL_MODEL(WprkerSpeedyModel, float, Speed);
SHOPGAME_LEVEL_MODEL(WorkerCapacityModel, int, Capacity);
SHOPGAME_LEVEL_MODEL(CashierSpeedModel, float, Speed);
SHOPGAME_LEVEL_MODEL(VendingMachineCapacityModel, int, Capacity);

#undef SHOPGAME_LEVEL_MODEL

// ---- tables ----

namespace level_tables_detail {
// Logs that a price was asked for a level without a row.
void ReportMissingPrice(const std::string& table, int lvl);
}  // namespace level_tables_detail

// What every table shares: the texts and pictures the upgrade dialog shows (pictures by icon name), and the rows.
template <class Row, class ModelT, auto RowValue>
class LevelTableSO {
 public:
  std::string id;  // the asset's name in the data file (for messages)
  std::string Name;
  std::string Icon;
  std::string Currency;
  std::string AdSp;
  std::string AdTxt;
  std::vector<Row> list;

  // The row for that level, or null.
  const Row* GetDataInList(int lvl) const {
    for (const Row& r : list)
      if (r.level == lvl) return &r;
    return nullptr;
  }

 protected:
  int NotFoundLevel() const { return static_cast<int>(list.size()) + 1; }
  ModelT ModelAt(int maxLevel, int lvl, int notFoundLevel) const {
    if (const Row* r = GetDataInList(lvl))
      return ModelT(maxLevel, Name, Icon, Currency, AdSp, AdTxt, r->level, r->*RowValue, r->NextPrice);
    using Value = std::remove_cvref_t<decltype(std::declval<Row>().*RowValue)>;
    return ModelT(maxLevel, Name, Icon, Currency, AdSp, AdTxt, notFoundLevel, static_cast<Value>(-1), -1);
  }
  int PriceAt(int lvl) const {
    if (const Row* r = GetDataInList(lvl)) return r->NextPrice;
    level_tables_detail::ReportMissingPrice(id, lvl);
    return -1;
  }
};

class ManagerSpeedModelSO
    : public LevelTableSO<ManagerSpeedListModel, ManagerSpeedModel, &ManagerSpeedListModel::Speed> {
 public:
  int maxLevel = 0;
  ManagerSpeedModel GetSpeedModel(int lvl) const { return ModelAt(maxLevel, lvl, NotFoundLevel()); }
  int GetSpeedPrice(int lvl) const { return PriceAt(lvl); }
};

class ManagerCapacityModelSO
    : public LevelTableSO<ManagerCapacityListModel, ManagerCapacityModel, &ManagerCapacityListModel::Capacity> {
 public:
  int MaxLevel = 0;
  ManagerCapacityModel GetCapacityModel(int lvl) const { return ModelAt(MaxLevel, lvl, NotFoundLevel()); }
  int GetCapacityPrice(int lvl) const { return PriceAt(lvl); }
};

class WorkerHrModelSO : public LevelTableSO<WorkerHRListModel, WorkerHRModel, &WorkerHRListModel::HrCount> {
 public:
  int MxLevel = 0;
  WorkerHRModel GetHrModel(int lvl) const { return ModelAt(MxLevel, lvl, NotFoundLevel()); }
  int GetHrPrice(int lvl) const { return PriceAt(lvl); }
};

class WorkerSpeedModelSO
    : public LevelTableSO<WorkerSpeedListModel, WprkerSpeedyModel, &WorkerSpeedListModel::Speed> {
 public:
  int maxLevel = 0;
  WprkerSpeedyModel GetSpeedModel(int lvl) const { return ModelAt(maxLevel, lvl, NotFoundLevel()); }
  int GetSpeedPrice(int lvl) const { return PriceAt(lvl); }
};

class WorkerCapacityModelSO
    : public LevelTableSO<HelperCapacityListModel, WorkerCapacityModel, &HelperCapacityListModel::Capacity> {
 public:
  int MaxLevel = 0;
  WorkerCapacityModel GetCapacityModel(int lvl) const { return ModelAt(MaxLevel, lvl, NotFoundLevel()); }
  int GetCapacityPrice(int lvl) const { return PriceAt(lvl); }
};

class CashierSpeedModelSO
    : public LevelTableSO<CashierSpeedListModel, CashierSpeedModel, &CashierSpeedListModel::Speed> {
 public:
  int maxLevel = 0;
  CashierSpeedModel GetSpeedModel(int lvl) const { return ModelAt(maxLevel, lvl, NotFoundLevel()); }
  int GetSpeedPrice(int lvl) const { return PriceAt(lvl); }
};

class VendingMachineCapacityModelSO
    : public LevelTableSO<VendingMachineCapacityListModel, VendingMachineCapacityModel,
                          &VendingMachineCapacityListModel::Capacity> {
 public:
  int MaxLevel = 0;
  // Not found: Level = MaxLevel + 1.
  VendingMachineCapacityModel GetCapacityModel(int lvl) const { return ModelAt(MaxLevel, lvl, MaxLevel + 1); }
};

// ---- composites ----

struct ManagerModel {
  ManagerModel() = default;
  ManagerModel(ManagerSpeedModel speed, ManagerCapacityModel capacity)
      : Speed(std::move(speed)), Capacity(std::move(capacity)) {}
  std::optional<ManagerSpeedModel> Speed;
  std::optional<ManagerCapacityModel> Capacity;
  std::optional<CashierSpeedModel> CashierSpeed;  // never filled
};

struct WorkerModel {
  WorkerModel() = default;
  WorkerModel(WorkerHRModel hr, WprkerSpeedyModel speed, WorkerCapacityModel capacity, CashierSpeedModel cashierSpeed)
      : Hr(std::move(hr)), Speed(std::move(speed)), Capacity(std::move(capacity)),
        CashierSpeed(std::move(cashierSpeed)) {}
  std::optional<WorkerHRModel> Hr;
  std::optional<WprkerSpeedyModel> Speed;
  std::optional<WorkerCapacityModel> Capacity;
  std::optional<CashierSpeedModel> CashierSpeed;
};

struct VendingMachineModel {
  VendingMachineModel() = default;
  explicit VendingMachineModel(VendingMachineCapacityModel capacity) : Capacity(std::move(capacity)) {}
  std::optional<VendingMachineCapacityModel> Capacity;
};

// The player's tables, at the player's saved levels (PlayerSpeedLevel, PlayerCapacityLevel).
class ManagerModelSO {
 public:
  std::shared_ptr<ManagerSpeedModelSO> managerSpeedModelSO;
  std::shared_ptr<ManagerCapacityModelSO> managerCapacityModelSO;
  // None when a table is missing.
  std::optional<ManagerModel> GetModel() const;
};

// The staff tables of a shop, at that office's saved levels. One asset serves both shops.
class WorkerModelSO {
 public:
  std::shared_ptr<WorkerHrModelSO> workerHrModelSo;
  std::shared_ptr<WorkerSpeedModelSO> workerSpeedModelSo;
  std::shared_ptr<WorkerCapacityModelSO> workerCapacityModelSo;
  std::shared_ptr<CashierSpeedModelSO> workerSpeedModelSO;  // the cashier's speed table
  // None when a table is missing.
  std::optional<WorkerModel> GetModel(int officeIndex) const;
};

class VendingMachinSO {
 public:
  std::shared_ptr<VendingMachineCapacityModelSO> vendingMachineCapacitModelSO;
  // Always an empty capacity model: the table is not consulted.
  VendingMachineModel GetModel() const { return VendingMachineModel(VendingMachineCapacityModel()); }
};

// ---- data records: the values in force, shared by reference between the upgrade systems and the actors ----

struct PlayerData {
  float speed = 0.0f;  // the player's speed factor: x 0.02 s gives scene units per second
  int capacity = 0;    // boxes
};
struct CustomerData {
  float speed = 0.0f;  // scene units per second
  int capacity = 0;    // the most goods one customer wants (each wants 1..capacity)
};
struct WorkerData {
  float moveSpeed = 0.0f;  // scene units per second
  int capacity = 0;        // boxes
};
struct CashierData {
  float speed = 0.0f;    // seconds of waiting before the bags become money
  int Amount = 0;        // money tokens per checkout
  float paytime = 0.0f;  // seconds; no reader
};
struct VendingMachineData {
  int capacity = 0;
};

// ---- the data file ----

// Every asset of the upgrade data file, by its Id. The file has four lists, each entry with "Id" and "Type":
// "tables" (level tables), "composites" (ManagerModelSO, WorkerModelSO, VendingMachinSO, naming their tables),
// "records" (data records) and "systems" (the upgrade systems, naming their records and composites).
// Members not listed for an entry's Type are refused (a typo must not leave a member unread); keys starting with
// '_' are notes.
class UpgradeAssets {
 public:
  static constexpr const char* kAddress = "upgrade_tables";

  // Throws engine::DataError for anything malformed, in the data reader's words
  // ("<file>: table 'X': level N: field \"Speed\": expected a number above 0, got 0", and the like).
  static UpgradeAssets Load(std::string_view address = kAddress);
  static UpgradeAssets FromJson(const nlohmann::json& root, const std::string& file);

  // Null when there is no asset of that type under that id.
  template <class T>
  std::shared_ptr<T> Find(std::string_view id) const {
    auto it = assets_.find(id);
    if (it == assets_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
    return std::static_pointer_cast<T>(it->second.ptr);
  }
  // Throws engine::DataError naming the file when it is missing.
  template <class T>
  std::shared_ptr<T> Get(std::string_view id) const {
    if (auto p = Find<T>(id)) return p;
    ThrowMissing(id);
  }
  const std::string& file() const { return file_; }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> ptr;
  };
  [[noreturn]] void ThrowMissing(std::string_view id) const;
  friend class UpgradeAssetsLoader;
  std::string file_;
  std::map<std::string, Entry, std::less<>> assets_;
};
