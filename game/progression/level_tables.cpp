#include "game/progression/level_tables.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "engine/core/assets.h"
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
  if (!managerSpeedModelSO || !managerCapacityModelSO) return std::nullopt;
  return ManagerModel(managerSpeedModelSO->GetSpeedModel(DataManager::GetInt(DataName::PlayerSpeedLevel)),
                      managerCapacityModelSO->GetCapacityModel(DataManager::GetInt(DataName::PlayerCapacityLevel)));
}

std::optional<WorkerModel> WorkerModelSO::GetModel(int officeIndex) const {
  if (!workerHrModelSo || !workerSpeedModelSo || !workerCapacityModelSo || !workerSpeedModelSO) return std::nullopt;
  auto hr = workerHrModelSo->GetHrModel(DataManager::GetOfficeInt(officeIndex, MarketDataName::HelperHireLevel));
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

// Where a problem is: "<file>: table 'X'" and so on; every error message starts with it.
struct Place {
  const std::string& file;
  std::string what;  // "table 'ManagerSpeed'"
  [[noreturn]] void Fail(const std::string& problem) const {
    throw engine::DataError(fmt::format("{}: {}: {}", file, what, problem));
  }
  [[noreturn]] void FailAtLevel(int level, const std::string& problem) const {
    Fail(fmt::format("level {}: {}", level, problem));
  }
};

std::string Found(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "a list";
    case json::value_t::string: return fmt::format("the text \"{}\"", v.get<std::string>());
    case json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    default: return v.dump();
  }
}

const json& Member(const json& obj, const char* name, const std::function<void(const std::string&)>& fail) {
  auto it = obj.find(name);
  if (it == obj.end()) fail(fmt::format("'{}' is missing", name));
  return *it;
}

int WholeNumber(const json& obj, const char* name, int min, int max,
                const std::function<void(const std::string&)>& fail) {
  const json& v = Member(obj, name, fail);
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u <= uint64_t(std::max(max, 0)) && int64_t(u) >= min) return int(u);
  } else if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i >= min && i <= max) return int(i);
  }
  fail(fmt::format("'{}' must be a whole number from {} to {}, not {}", name, min, max, Found(v)));
  return 0;
}

float Number(const json& obj, const char* name, float min, bool minInclusive,
             const std::function<void(const std::string&)>& fail) {
  const json& v = Member(obj, name, fail);
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d <= double(std::numeric_limits<float>::max()) && (minInclusive ? d >= min : d > min))
      return float(d);
  }
  fail(fmt::format("'{}' must be a number {} {}, not {}", name, minInclusive ? "from" : "above", min, Found(v)));
  return 0.0f;
}

std::string Text(const json& obj, const char* name, const std::function<void(const std::string&)>& fail) {
  const json& v = Member(obj, name, fail);
  if (!v.is_string()) fail(fmt::format("'{}' must be a text, not {}", name, Found(v)));
  return v.get<std::string>();
}

// How one kind of table is written: the name of its max-level member and of its value member, and the values
// allowed.
struct TableKind {
  const char* maxLevelField;
  const char* valueField;
  bool floatValue;
  float min;  // smallest value allowed
  bool minInclusive;
};

template <class Table>
void ReadTable(Table& table, int& maxLevel, const json& src, const TableKind& kind, const Place& at) {
  auto fail = [&](const std::string& p) { at.Fail(p); };
  maxLevel = WholeNumber(src, kind.maxLevelField, 0, kMaxLevelLimit, fail);
  table.Name = Text(src, "Name", fail);
  table.Icon = Text(src, "Icon", fail);
  table.Currency = Text(src, "Currency", fail);
  table.AdSp = Text(src, "AdSp", fail);
  table.AdTxt = Text(src, "AdTxt", fail);
  const json& rows = Member(src, "list", fail);
  if (!rows.is_array()) at.Fail(fmt::format("'list' must be a list of rows, not {}", Found(rows)));

  const int lastLevel = maxLevel + 1;  // the final value's row
  std::set<int> seen;
  for (size_t i = 0; i < rows.size(); ++i) {
    const json& r = rows[i];
    const std::string rowName = fmt::format("row {}", i + 1);
    if (!r.is_object()) at.Fail(fmt::format("{}: must be an object, not {}", rowName, Found(r)));
    auto rowFail = [&](const std::string& p) { at.Fail(fmt::format("{}: {}", rowName, p)); };
    constexpr int kAnyInt = std::numeric_limits<int>::max();
    const int level = WholeNumber(r, "level", -kAnyInt - 1, kAnyInt, rowFail);
    auto levelFail = [&](const std::string& p) { at.FailAtLevel(level, p); };
    if (level < 1 || level > lastLevel)
      levelFail(fmt::format("outside the table's levels 1 to {} ({} + 1)", lastLevel, kind.maxLevelField));
    if (!seen.insert(level).second) levelFail("a second row for this level");
    typename std::remove_cvref_t<decltype(table.list)>::value_type row;
    row.level = level;
    row.NextPrice = WholeNumber(r, "NextPrice", 0, std::numeric_limits<int>::max(), levelFail);
    if (kind.floatValue) {
      const float v = Number(r, kind.valueField, kind.min, kind.minInclusive, levelFail);
      if constexpr (requires { row.Speed; }) row.Speed = v;
    } else {
      const int v = WholeNumber(r, kind.valueField, int(kind.min), std::numeric_limits<int>::max(), levelFail);
      if constexpr (requires { row.Capacity; }) row.Capacity = v;
      if constexpr (requires { row.HrCount; }) row.HrCount = v;
    }
    table.list.push_back(row);
  }
  for (int level = 1; level <= lastLevel; ++level)
    if (!seen.count(level))
      at.FailAtLevel(level, fmt::format("no row (rows must cover every level from 1 to {} + 1 = {})",
                                        kind.maxLevelField, lastLevel));
}

}  // namespace

class UpgradeAssetsLoader {
 public:
  UpgradeAssetsLoader(UpgradeAssets& out, const std::string& file) : out_(out), file_(file) {}

  void Run(const json& root) {
    if (!root.is_object()) throw engine::DataError(fmt::format("{}: the top level must be an object", file_));
    ForEach(root, "tables", "table", [this](const std::string& id, const std::string& type, const json& e,
                                            const Place& at) { Table(id, type, e, at); });
    ForEach(root, "composites", "composite", [this](const std::string& id, const std::string& type, const json& e,
                                                    const Place& at) { Composite(id, type, e, at); });
    ForEach(root, "records", "record", [this](const std::string& id, const std::string& type, const json& e,
                                              const Place& at) { Record(id, type, e, at); });
    ForEach(root, "systems", "system", [this](const std::string& id, const std::string& type, const json& e,
                                              const Place& at) { System(id, type, e, at); });
  }

 private:
  using Handler = std::function<void(const std::string&, const std::string&, const json&, const Place&)>;

  void ForEach(const json& root, const char* section, const char* noun, const Handler& handle) {
    auto it = root.find(section);
    if (it == root.end()) return;
    if (!it->is_array()) throw engine::DataError(fmt::format("{}: '{}' must be a list", file_, section));
    for (size_t i = 0; i < it->size(); ++i) {
      const json& e = (*it)[i];
      Place entry{file_, fmt::format("{} {} of '{}'", noun, i + 1, section)};
      if (!e.is_object()) entry.Fail("must be an object");
      auto fail = [&](const std::string& p) { entry.Fail(p); };
      const std::string id = Text(e, "Id", fail);
      if (id.empty()) entry.Fail("'Id' must not be empty");
      Place at{file_, fmt::format("{} '{}'", noun, id)};
      if (out_.assets_.count(id)) at.Fail("a second asset with this Id");
      const std::string type = Text(e, "Type", [&](const std::string& p) { at.Fail(p); });
      handle(id, type, e, at);
    }
  }

  template <class T>
  void Add(const std::string& id, std::shared_ptr<T> p) {
    out_.assets_.emplace(id, UpgradeAssets::Entry{std::type_index(typeid(T)), std::move(p)});
  }

  template <class T>
  std::shared_ptr<T> Ref(const json& e, const char* field, const char* kindName, const Place& at) {
    const std::string name = Text(e, field, [&](const std::string& p) { at.Fail(p); });
    auto found = out_.Find<T>(name);
    if (!found) at.Fail(fmt::format("'{}' names \"{}\", which is no {} listed before it", field, name, kindName));
    return found;
  }

  template <class Table>
  void MakeTable(const std::string& id, const json& e, const Place& at, int Table::*maxLevel, const TableKind& kind) {
    auto t = std::make_shared<Table>();
    t->id = id;
    ReadTable(*t, (*t).*maxLevel, e, kind, at);
    Add(id, std::move(t));
  }

  void Table(const std::string& id, const std::string& type, const json& e, const Place& at) {
    // Speeds must be above 0; the cashier's waiting time may be 0; counts and capacities as stated.
    if (type == "ManagerSpeedModelSO") {
      MakeTable<ManagerSpeedModelSO>(id, e, at, &ManagerSpeedModelSO::maxLevel, {"maxLevel", "Speed", true, 0, false});
    } else if (type == "ManagerCapacityModelSO") {
      MakeTable<ManagerCapacityModelSO>(id, e, at, &ManagerCapacityModelSO::MaxLevel,
                                        {"MaxLevel", "Capacity", false, 1, true});
    } else if (type == "WorkerHrModelSO") {
      MakeTable<WorkerHrModelSO>(id, e, at, &WorkerHrModelSO::MxLevel, {"MxLevel", "HrCount", false, 0, true});
    } else if (type == "WorkerSpeedModelSO") {
      MakeTable<WorkerSpeedModelSO>(id, e, at, &WorkerSpeedModelSO::maxLevel, {"maxLevel", "Speed", true, 0, false});
    } else if (type == "WorkerCapacityModelSO") {
      MakeTable<WorkerCapacityModelSO>(id, e, at, &WorkerCapacityModelSO::MaxLevel,
                                       {"MaxLevel", "Capacity", false, 1, true});
    } else if (type == "CashierSpeedModelSO") {
      MakeTable<CashierSpeedModelSO>(id, e, at, &CashierSpeedModelSO::maxLevel, {"maxLevel", "Speed", true, 0, true});
    } else if (type == "VendingMachineCapacityModelSO") {
      MakeTable<VendingMachineCapacityModelSO>(id, e, at, &VendingMachineCapacityModelSO::MaxLevel,
                                               {"MaxLevel", "Capacity", false, 0, true});
    } else {
      at.Fail(fmt::format("unknown table Type \"{}\"", type));
    }
  }

  void Composite(const std::string& id, const std::string& type, const json& e, const Place& at) {
    if (type == "ManagerModelSO") {
      auto c = std::make_shared<ManagerModelSO>();
      c->managerSpeedModelSO = Ref<ManagerSpeedModelSO>(e, "managerSpeedModelSO", "ManagerSpeedModelSO table", at);
      c->managerCapacityModelSO =
          Ref<ManagerCapacityModelSO>(e, "managerCapacityModelSO", "ManagerCapacityModelSO table", at);
      Add(id, std::move(c));
    } else if (type == "WorkerModelSO") {
      auto c = std::make_shared<WorkerModelSO>();
      c->workerHrModelSo = Ref<WorkerHrModelSO>(e, "workerHrModelSo", "WorkerHrModelSO table", at);
      c->workerSpeedModelSo = Ref<WorkerSpeedModelSO>(e, "workerSpeedModelSo", "WorkerSpeedModelSO table", at);
      c->workerCapacityModelSo =
          Ref<WorkerCapacityModelSO>(e, "workerCapacityModelSo", "WorkerCapacityModelSO table", at);
      c->workerSpeedModelSO = Ref<CashierSpeedModelSO>(e, "workerSpeedModelSO", "CashierSpeedModelSO table", at);
      Add(id, std::move(c));
    } else if (type == "VendingMachinSO") {
      auto c = std::make_shared<VendingMachinSO>();
      c->vendingMachineCapacitModelSO = Ref<VendingMachineCapacityModelSO>(
          e, "vendingMachineCapacitModelSO", "VendingMachineCapacityModelSO table", at);
      Add(id, std::move(c));
    } else {
      at.Fail(fmt::format("unknown composite Type \"{}\"", type));
    }
  }

  void Record(const std::string& id, const std::string& type, const json& e, const Place& at) {
    auto fail = [&](const std::string& p) { at.Fail(p); };
    constexpr int kMax = std::numeric_limits<int>::max();
    if (type == "PlayerData") {
      auto r = std::make_shared<PlayerData>();
      r->speed = Number(e, "speed", 0, true, fail);
      r->capacity = WholeNumber(e, "capacity", 0, kMax, fail);
      Add(id, std::move(r));
    } else if (type == "CustomerData") {
      auto r = std::make_shared<CustomerData>();
      r->speed = Number(e, "speed", 0, false, fail);
      r->capacity = WholeNumber(e, "capacity", 1, kMax, fail);
      Add(id, std::move(r));
    } else if (type == "WorkerData") {
      auto r = std::make_shared<WorkerData>();
      r->moveSpeed = Number(e, "moveSpeed", 0, true, fail);
      r->capacity = WholeNumber(e, "capacity", 0, kMax, fail);
      Add(id, std::move(r));
    } else if (type == "CashierData") {
      auto r = std::make_shared<CashierData>();
      r->speed = Number(e, "speed", 0, true, fail);
      r->Amount = WholeNumber(e, "Amount", 1, kMax, fail);
      r->paytime = Number(e, "paytime", 0, true, fail);
      Add(id, std::move(r));
    } else if (type == "VendingMachineData") {
      auto r = std::make_shared<VendingMachineData>();
      r->capacity = WholeNumber(e, "capacity", 0, kMax, fail);
      Add(id, std::move(r));
    } else {
      at.Fail(fmt::format("unknown record Type \"{}\"", type));
    }
  }

  void System(const std::string& id, const std::string& type, const json& e, const Place& at) {
    if (type == "UpgradeSystem") {
      auto s = std::make_shared<UpgradeSystem>();
      s->playerData = Ref<PlayerData>(e, "playerData", "PlayerData record", at);
      s->customerData = Ref<CustomerData>(e, "customerData", "CustomerData record", at);
      s->managerModelSO = Ref<ManagerModelSO>(e, "managerModelSO", "ManagerModelSO composite", at);
      Add(id, std::move(s));
    } else {
      at.Fail(fmt::format("unknown system Type \"{}\"", type));
    }
  }

  UpgradeAssets& out_;
  const std::string& file_;
};

UpgradeAssets UpgradeAssets::FromJson(const json& root, const std::string& file) {
  UpgradeAssets out;
  out.file_ = file;
  UpgradeAssetsLoader(out, out.file_).Run(root);
  return out;
}

UpgradeAssets UpgradeAssets::Load(std::string_view address) {
  const json root = engine::Assets::LoadJson(address);
  return FromJson(root, engine::Assets::PathOf(address).string());
}
