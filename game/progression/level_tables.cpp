/*
 * Turns the upgrade data file into typed, shared assets, stopping at the first fault, and reads
 * saved levels into composite models. FromJson hands an empty UpgradeAssets to an
 * UpgradeAssetsLoader, which walks tables, composites, records and systems in that order; each
 * finished asset joins one map keyed by Id. Later entries link to earlier ones by looking them up
 * in that map, so the order of sections and of entries matters. After loading, GetModel on a
 * manager or worker composite looks up the saved levels in the tables linked to it.
 */
#include "game/progression/level_tables.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "engine/core/assets.h"
#include "engine/core/data_reader.h"
#include "engine/core/log.h"
#include "game/core/data_manager.h"
#include "game/progression/upgrade_system.h"

using nlohmann::json;

namespace level_tables_detail {
void ReportMissingPrice(const std::string& table, int lvl) {
  engine::Log::Error("Level table '{}' has no row for level {}: no price", table, lvl);
}
}  // namespace level_tables_detail

// ---- composites ----

std::optional<ManagerModel> ManagerModelSO::GetModel() const {
  // Both tables must be present before a saved level is read. A saved level without a row still
  // yields a model: with rows 1 to 4, level 6 gives Level 5, value -1 and NextPrice -1, so callers
  // must expect that.
  if (!managerSpeedModelSO || !managerCapacityModelSO) return std::nullopt;
  return ManagerModel(managerSpeedModelSO->GetSpeedModel(DataManager::GetInt(DataName::PlayerSpeedLevel)),
                      managerCapacityModelSO->GetCapacityModel(DataManager::GetInt(DataName::PlayerCapacityLevel)));
}

std::optional<WorkerModel> WorkerModelSO::GetModel(int officeIndex) const {
  if (!workerHrModelSo || !workerSpeedModelSo || !workerCapacityModelSo || !workerSpeedModelSO) return std::nullopt;
  auto hr = workerHrModelSo->GetHrModel(DataManager::GetOfficeInt(officeIndex, MarketDataName::HelperHireLevel));
  // Two speed tables differ only in the case of their last letter: workerSpeedModelSo is read at
  // HelperMoveSpeedLevel, workerSpeedModelSO below at WorkerSpeedLevel. Their model types differ,
  // so swapping the results in the constructor call does not compile.
  auto speed =
      workerSpeedModelSo->GetSpeedModel(DataManager::GetOfficeInt(officeIndex, MarketDataName::HelperMoveSpeedLevel));
  auto capacity = workerCapacityModelSo->GetCapacityModel(
      DataManager::GetOfficeInt(officeIndex, MarketDataName::HelperCapacityLevel));
  auto cashier =
      workerSpeedModelSO->GetSpeedModel(DataManager::GetOfficeInt(officeIndex, MarketDataName::WorkerSpeedLevel));
  return WorkerModel(std::move(hr), std::move(speed), std::move(capacity), std::move(cashier));
}

// ---- loading ----

void UpgradeAssets::ThrowMissing(std::string_view id) const {
  throw engine::DataError(fmt::format("{}: no asset '{}' of the kind asked for", file_, id));
}

namespace {

constexpr int kMaxLevelLimit = 1000;  // highest max level a table may declare
// 64 bits wide to suit the range given to Whole, but holding the largest int, so casting an
// accepted count to int loses nothing.
constexpr int64_t kAnyCount = std::numeric_limits<int>::max();

using engine::DataObject;

// A number from `min` (or above it, when the bound itself is refused) to the largest float.
float NumberFrom(const DataObject& at, const char* field, float min, bool minInclusive) {
  const json& v = at.Get(field);
  if (v.is_number()) {
    const double d = v.get<double>();
    // Compared as double before narrowing: 1e39 is finite here but above the largest float, about
    // 3.4e38, so it is refused instead of becoming infinity.
    if (std::isfinite(d) && d <= double(std::numeric_limits<float>::max()) && (minInclusive ? d >= min : d > min))
      return float(d);
  }
  at.Fail(field, fmt::format("expected a number {} {}, got {}", minInclusive ? "from" : "above", min,
                             engine::DescribeData(v)));
}

// How one kind of table is written: the name of its max-level member and of its value member, and the values
// allowed.
struct TableKind {
  const char* maxLevelField;
  const char* valueField;
  // Chooses the branch in ReadTable and must match the row type: true for rows with Speed, false
  // for Capacity or HrCount. A mismatch would compile and leave the row's value at 0.
  bool floatValue;
  float min;  // smallest value allowed
  // Read just for float values; whole-number values accept min itself whatever this says.
  bool minInclusive;
};

// Fills the texts, the maximum and the rows, and throws on the first fault. The range, duplicate
// and gap checks together leave exactly maxLevel + 1 rows, one per level. They stay in file order,
// which is enough because lookups scan for the level.
template <class Table>
void ReadTable(Table& table, int& maxLevel, const DataObject& at, const TableKind& kind) {
  at.OnlyKeys({"Id", "Type", kind.maxLevelField, "Name", "Icon", "Currency", "AdSp", "AdTxt", "list"});
  maxLevel = int(at.Whole(kind.maxLevelField, 0, kMaxLevelLimit));
  table.Name = at.Text("Name");
  table.Icon = at.Text("Icon");
  table.Currency = at.Text("Currency");
  table.AdSp = at.Text("AdSp");
  table.AdTxt = at.Text("AdTxt");
  const json& rows = at.List("list");

  // A maximum of 3 needs rows 1 to 4, since the price in row 3 buys level 4, which must have a
  // value; a maximum of 0 still needs row 1.
  const int lastLevel = maxLevel + 1;  // the final value's row
  auto levelPlace = [&](int level) { return at.Inside(fmt::format(": level {}", level)); };
  std::set<int> seen;
  for (size_t i = 0; i < rows.size(); ++i) {
    const DataObject r(rows[i], at.file(), fmt::format("{}: row {}", at.place(), i + 1));
    // Accepts the whole int range so that a level such as 0 or -5 reaches the check below, whose
    // message names the levels the table allows.
    const int level = int(r.Whole("level", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    const DataObject lv(rows[i], at.file(), levelPlace(level).place());
    lv.OnlyKeys({"level", "NextPrice", kind.valueField});
    if (level < 1 || level > lastLevel)
      lv.FailHere(fmt::format("outside the table's levels 1 to {} ({} + 1)", lastLevel, kind.maxLevelField));
    if (!seen.insert(level).second) lv.FailHere("a second row for this level");
    typename std::remove_cvref_t<decltype(table.list)>::value_type row;
    row.level = level;
    row.NextPrice = int(lv.Whole("NextPrice", 0, kAnyCount));
    if (kind.floatValue) {
      const float v = NumberFrom(lv, kind.valueField, kind.min, kind.minInclusive);
      if constexpr (requires { row.Speed; }) row.Speed = v;
    } else {
      const int v = int(lv.Whole(kind.valueField, int64_t(kind.min), kAnyCount));
      if constexpr (requires { row.Capacity; }) row.Capacity = v;
      if constexpr (requires { row.HrCount; }) row.HrCount = v;
    }
    table.list.push_back(row);
  }
  for (int level = 1; level <= lastLevel; ++level)
    if (!seen.count(level))
      levelPlace(level).FailHere(fmt::format("no row (rows must cover every level from 1 to {} + 1 = {})",
                                             kind.maxLevelField, lastLevel));
}

}  // namespace

// Builds one UpgradeAssets from one parsed document, as the friend allowed to write its map. An
// exception leaves the target partly filled, and FromJson then never returns it.
class UpgradeAssetsLoader {
 public:
  UpgradeAssetsLoader(UpgradeAssets& out, const std::string& file) : out_(out), file_(file) {}

  // The section order is a rule: composites refer to tables, and systems to records and
  // composites, and a reference resolves only to what is already in the map.
  void Run(const json& rootJson) {
    const DataObject root = DataObject::Root(rootJson, file_);
    root.OnlyKeys({"tables", "composites", "records", "systems"});
    ForEach(root, "tables", "table", [this](const std::string& id, const std::string& type, const DataObject& at) {
      Table(id, type, at);
    });
    ForEach(root, "composites", "composite",
            [this](const std::string& id, const std::string& type, const DataObject& at) { Composite(id, type, at); });
    ForEach(root, "records", "record",
            [this](const std::string& id, const std::string& type, const DataObject& at) { Record(id, type, at); });
    ForEach(root, "systems", "system",
            [this](const std::string& id, const std::string& type, const DataObject& at) { System(id, type, at); });
  }

 private:
  using Handler = std::function<void(const std::string&, const std::string&, const DataObject&)>;

  // A section may be left out. The handler adds its asset before the next entry is read, so entry
  // 3 can refer to entries 1 and 2 but not to entry 4.
  void ForEach(const DataObject& root, const char* section, const char* noun, const Handler& handle) {
    if (!root.Has(section)) return;
    const json& list = root.List(section);
    for (size_t i = 0; i < list.size(); ++i) {
      const DataObject entry(list[i], file_, fmt::format("{} {} of '{}'", noun, i + 1, section));
      const std::string id = entry.NonEmptyText("Id");
      const DataObject at(list[i], file_, fmt::format("{} '{}'", noun, id));
      // The map is shared by all sections, so a record may not reuse the Id of a table either.
      if (out_.assets_.count(id)) at.Fail("Id", "a second asset with this Id");
      handle(id, at.Text("Type"), at);
    }
  }

  // Stores the exact type beside the untyped pointer. Find compares it before casting back, so T
  // must be the very class callers will ask for, not a base of it.
  template <class T>
  void Add(const std::string& id, std::shared_ptr<T> p) {
    out_.assets_.emplace(id, UpgradeAssets::Entry{std::type_index(typeid(T)), std::move(p)});
  }

  // Resolves a name to the shared asset itself, not a copy. An unknown name and an asset of
  // another type both come back from Find as null, and so give the same error.
  template <class T>
  std::shared_ptr<T> Ref(const DataObject& at, const char* field, const char* kindName) {
    const std::string name = at.Text(field);
    auto found = out_.Find<T>(name);
    if (!found) at.Fail(field, fmt::format("names \"{}\", which is no {} listed before it", name, kindName));
    return found;
  }

  // Takes the maximum by member pointer because the table classes spell it maxLevel, MaxLevel or
  // MxLevel. The table joins the map after ReadTable succeeds, so a rejected one can never be
  // found.
  template <class Table>
  void MakeTable(const std::string& id, const DataObject& at, int Table::*maxLevel, const TableKind& kind) {
    auto t = std::make_shared<Table>();
    t->id = id;
    ReadTable(*t, (*t).*maxLevel, at, kind);
    Add(id, std::move(t));
  }

  void Table(const std::string& id, const std::string& type, const DataObject& at) {
    // Speeds must be above 0; the cashier's waiting time may be 0; counts and capacities as stated.
    if (type == "ManagerSpeedModelSO") {
      MakeTable<ManagerSpeedModelSO>(id, at, &ManagerSpeedModelSO::maxLevel, {"maxLevel", "Speed", true, 0, false});
    } else if (type == "ManagerCapacityModelSO") {
      MakeTable<ManagerCapacityModelSO>(id, at, &ManagerCapacityModelSO::MaxLevel,
                                        {"MaxLevel", "Capacity", false, 1, true});
    } else if (type == "WorkerHrModelSO") {
      MakeTable<WorkerHrModelSO>(id, at, &WorkerHrModelSO::MxLevel, {"MxLevel", "HrCount", false, 0, true});
    } else if (type == "WorkerSpeedModelSO") {
      MakeTable<WorkerSpeedModelSO>(id, at, &WorkerSpeedModelSO::maxLevel, {"maxLevel", "Speed", true, 0, false});
    } else if (type == "WorkerCapacityModelSO") {
      MakeTable<WorkerCapacityModelSO>(id, at, &WorkerCapacityModelSO::MaxLevel,
                                       {"MaxLevel", "Capacity", false, 1, true});
    } else if (type == "CashierSpeedModelSO") {
      MakeTable<CashierSpeedModelSO>(id, at, &CashierSpeedModelSO::maxLevel, {"maxLevel", "Speed", true, 0, true});
    } else if (type == "VendingMachineCapacityModelSO") {
      MakeTable<VendingMachineCapacityModelSO>(id, at, &VendingMachineCapacityModelSO::MaxLevel,
                                               {"MaxLevel", "Capacity", false, 0, true});
    } else {
      at.Fail("Type", fmt::format("unknown table Type \"{}\"", type));
    }
  }

  // Ref throws on a broken link, so a loaded composite has all its tables; GetModel's empty result
  // concerns composites put together in code.
  void Composite(const std::string& id, const std::string& type, const DataObject& at) {
    if (type == "ManagerModelSO") {
      at.OnlyKeys({"Id", "Type", "managerSpeedModelSO", "managerCapacityModelSO"});
      auto c = std::make_shared<ManagerModelSO>();
      c->managerSpeedModelSO = Ref<ManagerSpeedModelSO>(at, "managerSpeedModelSO", "ManagerSpeedModelSO table");
      c->managerCapacityModelSO =
          Ref<ManagerCapacityModelSO>(at, "managerCapacityModelSO", "ManagerCapacityModelSO table");
      Add(id, std::move(c));
    } else if (type == "WorkerModelSO") {
      at.OnlyKeys(
          {"Id", "Type", "workerHrModelSo", "workerSpeedModelSo", "workerCapacityModelSo", "workerSpeedModelSO"});
      auto c = std::make_shared<WorkerModelSO>();
      c->workerHrModelSo = Ref<WorkerHrModelSO>(at, "workerHrModelSo", "WorkerHrModelSO table");
      c->workerSpeedModelSo = Ref<WorkerSpeedModelSO>(at, "workerSpeedModelSo", "WorkerSpeedModelSO table");
      c->workerCapacityModelSo = Ref<WorkerCapacityModelSO>(at, "workerCapacityModelSo", "WorkerCapacityModelSO table");
      c->workerSpeedModelSO = Ref<CashierSpeedModelSO>(at, "workerSpeedModelSO", "CashierSpeedModelSO table");
      Add(id, std::move(c));
    } else if (type == "VendingMachinSO") {
      at.OnlyKeys({"Id", "Type", "vendingMachineCapacitModelSO"});
      auto c = std::make_shared<VendingMachinSO>();
      c->vendingMachineCapacitModelSO = Ref<VendingMachineCapacityModelSO>(at, "vendingMachineCapacitModelSO",
                                                                           "VendingMachineCapacityModelSO table");
      Add(id, std::move(c));
    } else {
      at.Fail("Type", fmt::format("unknown composite Type \"{}\"", type));
    }
  }

  // Bounds differ by actor: a customer's speed must be above 0 and its capacity at least 1, which
  // keeps its range of 1 to capacity from being empty, while player and worker records may hold 0.
  void Record(const std::string& id, const std::string& type, const DataObject& at) {
    if (type == "PlayerData") {
      at.OnlyKeys({"Id", "Type", "speed", "capacity"});
      auto r = std::make_shared<PlayerData>();
      r->speed = NumberFrom(at, "speed", 0, true);
      r->capacity = int(at.Whole("capacity", 0, kAnyCount));
      Add(id, std::move(r));
    } else if (type == "CustomerData") {
      at.OnlyKeys({"Id", "Type", "speed", "capacity"});
      auto r = std::make_shared<CustomerData>();
      r->speed = NumberFrom(at, "speed", 0, false);
      r->capacity = int(at.Whole("capacity", 1, kAnyCount));
      Add(id, std::move(r));
    } else if (type == "WorkerData") {
      at.OnlyKeys({"Id", "Type", "moveSpeed", "capacity"});
      auto r = std::make_shared<WorkerData>();
      r->moveSpeed = NumberFrom(at, "moveSpeed", 0, true);
      r->capacity = int(at.Whole("capacity", 0, kAnyCount));
      Add(id, std::move(r));
    } else if (type == "CashierData") {
      at.OnlyKeys({"Id", "Type", "speed", "Amount", "paytime"});
      auto r = std::make_shared<CashierData>();
      r->speed = NumberFrom(at, "speed", 0, true);
      r->Amount = int(at.Whole("Amount", 1, kAnyCount));
      r->paytime = NumberFrom(at, "paytime", 0, true);
      Add(id, std::move(r));
    } else if (type == "VendingMachineData") {
      at.OnlyKeys({"Id", "Type", "capacity"});
      auto r = std::make_shared<VendingMachineData>();
      r->capacity = int(at.Whole("capacity", 0, kAnyCount));
      Add(id, std::move(r));
    } else {
      at.Fail("Type", fmt::format("unknown record Type \"{}\"", type));
    }
  }

  void System(const std::string& id, const std::string& type, const DataObject& at) {
    if (type == "UpgradeSystem") {
      at.OnlyKeys({"Id", "Type", "playerData", "customerData", "managerModelSO"});
      // The system holds the same record objects the map hands out, so a change made through it is
      // seen by whoever else found that record.
      auto s = std::make_shared<UpgradeSystem>();
      s->playerData = Ref<PlayerData>(at, "playerData", "PlayerData record");
      s->customerData = Ref<CustomerData>(at, "customerData", "CustomerData record");
      s->managerModelSO = Ref<ManagerModelSO>(at, "managerModelSO", "ManagerModelSO composite");
      Add(id, std::move(s));
    } else {
      at.Fail("Type", fmt::format("unknown system Type \"{}\"", type));
    }
  }

  UpgradeAssets& out_;
  const std::string& file_;
};

UpgradeAssets UpgradeAssets::FromJson(const json& root, const std::string& file) {
  UpgradeAssets out;
  out.file_ = file;
  // The loader keeps references to out and to its copy of the name; it lives for this one
  // statement, so both outlast it.
  UpgradeAssetsLoader(out, out.file_).Run(root);
  return out;
}

UpgradeAssets UpgradeAssets::Load(std::string_view address) {
  const json root = engine::Assets::LoadJson(address);
  return FromJson(root, engine::Assets::PathOf(address).string());
}
