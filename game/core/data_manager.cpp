#include "game/core/data_manager.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "engine/core/data_reader.h"
#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/storage/storage_thread.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kInitializedKey = "Initialized";
constexpr int kOffices = 5;  // office records made on the first start (indices 0..4; the game uses 0 and 1)

struct Store {
  Data _data;
  std::string _name = "/Data";
  std::optional<fs::path> _path;  // taken once, at first use
  // Scratch: the records the last operation of each kind made or found.
  DictionaryData<int32_t> tempInt;
  DictionaryData<float> tempFlaot;
  DictionaryData<std::string> tempString;
  MarketData _tempMarketData;
  bool saved = false;  // a Save was handed over since the last reset (Flush writes nothing before that)
};

Store& S() {
  static Store store;
  return store;
}

const fs::path& Dir() {
  Store& s = S();
  if (!s._path) s._path = engine::DataDir::Get();
  return *s._path;
}

// ---- writing ----

void AppendString(std::string& out, const std::string& text) {
  out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

void AppendFloat(std::string& out, float v) {
  // The shortest text that reads back as the same float.
  out += fmt::format("{}", v);
}

// ---- reading ----

// Every record of the file is whole: each member present, of its type and range, nothing unknown. A record with
// a member missing (a cut or bit-flipped file) is refused rather than read as level 0.
constexpr int32_t kMaxValue = std::numeric_limits<int32_t>::max();
constexpr int32_t kLastKey = int32_t(DataName::TutorialStep);  // keys are DataName values, 0..kLastKey

// The largest magnitude that still rounds to a finite float: the writer's shortest text of FLT_MAX
// ("3.4028235e+38") reads as a double a little above FLT_MAX, and must load as FLT_MAX. Halfway to the next
// power of two (FLT_MAX + half an ulp) would round to infinity.
const double kFloatReadLimit =
    double(std::numeric_limits<float>::max()) + std::ldexp(1.0, std::numeric_limits<float>::max_exponent - 25);

float ReadFloat(const engine::DataPlace& at, const json& v, std::string_view field) {
  if (v.is_number()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && std::fabs(d) < kFloatReadLimit)
      return float(std::clamp(d, -double(std::numeric_limits<float>::max()),
                              double(std::numeric_limits<float>::max())));
  }
  at.Fail(field, fmt::format("expected a number that fits a float, got {}", engine::DescribeData(v)));
}

template <class T, class ReadValue>
std::vector<DictionaryData<T>> ReadKeyed(const engine::DataObject& root, const char* name, ReadValue readValue) {
  std::vector<DictionaryData<T>> out;
  const json& list = root.List(name);
  for (size_t i = 0; i < list.size(); ++i) {
    const engine::DataObject rec(list[i], root.file(), fmt::format("{}[{}]", name, i));
    rec.OnlyKeys({"key", "value"});
    const int32_t key = rec.Int32("key", 0, kLastKey);
    DictionaryData<T> entry;
    entry.key = static_cast<DataName>(key);
    entry.value = readValue(rec);
    for (const auto& e : out)
      if (e.key == entry.key) rec.Fail("key", fmt::format("a second entry for key {}", key));
    out.push_back(std::move(entry));
  }
  return out;
}

// The whole record in the text. Throws DataReadError (or json::exception for bad syntax).
Data Read(const std::string& text) {
  const json rootJson = json::parse(text);
  const engine::DataObject root = engine::DataObject::Root(rootJson, "Data");
  root.OnlyKeys({"marketData", "listInt", "listFloat", "listString"});
  Data next;
  const json& list = root.List("marketData");
  for (size_t i = 0; i < list.size(); ++i) {
    const engine::DataObject rec(list[i], root.file(), fmt::format("marketData[{}]", i));
    rec.OnlyKeys({"shopIndex", "helperHireLevel", "helperMoveSpeedLevel", "helperCapacityLevel", "workerSpeedLevel",
                  "vendingMachineLevel"});
    MarketData m;
    m.shopIndex = rec.Int32("shopIndex", 0, kMaxValue);
    m.helperHireLevel = rec.Int32("helperHireLevel", 0, kMaxValue);
    m.helperMoveSpeedLevel = rec.Int32("helperMoveSpeedLevel", 0, kMaxValue);
    m.helperCapacityLevel = rec.Int32("helperCapacityLevel", 0, kMaxValue);
    m.workerSpeedLevel = rec.Int32("workerSpeedLevel", 0, kMaxValue);
    m.vendingMachineLevel = rec.Int32("vendingMachineLevel", 0, kMaxValue);
    for (const auto& r : next.marketData)
      if (r.shopIndex == m.shopIndex)
        rec.Fail("shopIndex", fmt::format("a second record for shopIndex {}", m.shopIndex));
    next.marketData.push_back(m);
  }
  next.listInt = ReadKeyed<int32_t>(root, "listInt", [](const engine::DataObject& rec) {
    return rec.Int32("value", 0, kMaxValue);
  });
  next.listFloat = ReadKeyed<float>(root, "listFloat", [](const engine::DataObject& rec) {
    return ReadFloat(rec, rec.Get("value"), "value");
  });
  next.listString = ReadKeyed<std::string>(root, "listString", [](const engine::DataObject& rec) {
    return rec.Text("value");
  });
  return next;
}

// Empty when the text is usable (and then in `data`); otherwise why not, and `data` is untouched.
std::string TryApply(const std::string& text, Data& data) {
  try {
    data = Read(text);
    return {};
  } catch (const engine::DataReadError& e) {
    return e.WithoutFile();
  } catch (const json::parse_error& e) {
    // nlohmann's text is "[json.exception.parse_error.101] parse error at line 1, column 2: <reason>".
    std::string what = e.what();
    const size_t at = what.find("parse error");
    if (at != std::string::npos) what = what.substr(at);
    return fmt::format("not valid JSON: {}", what);
  } catch (const json::exception& e) {
    return e.what();
  }
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// Renames a bad file out of the way, to the first free "<file>.corrupt", "<file>.corrupt.2", ...
void MoveAside(const fs::path& file) {
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    fs::path target = file.string() + (n == 1 ? ".corrupt" : fmt::format(".corrupt.{}", n));
    if (fs::exists(target, ec)) continue;
    fs::rename(file, target, ec);
    if (ec) {
      engine::Log::Error("{}: cannot keep the damaged file aside as {}: {}", file.string(), target.string(),
                         ec.message());
    } else {
      engine::Log::Warning("{}: the damaged file is kept as {}", file.string(), target.string());
    }
    return;
  }
  engine::Log::Error("{}: cannot keep the damaged file aside: too many earlier copies", file.string());
}

std::optional<std::string> ReadOrReport(const fs::path& file, bool& failed) {
  failed = false;
  try {
    return engine::ReadFile(file);
  } catch (const engine::StorageError& e) {
    engine::Log::Error("{}", e.what());
    failed = true;
    return std::nullopt;
  }
}

// Waits (bounded) for the saves handed over so far; true when the last of them is on disk.
bool SavedToDisk() {
  const bool done = engine::StorageThread::Wait(engine::kStorageFlushLimit);
  return done && engine::StorageThread::LastFileError(DataManager::FilePath()).empty();
}

// The first-run defaults: five offices with every level 1, the player's levels 1 and tutorial step 0, each saved
// as it is set, and then "Initialized". The flag is committed only once the complete save is on disk: a start
// killed (or failing on a full disk) part-way through leaves no flag, and the next start makes the defaults again
// instead of loading a partial file whose missing levels read as -1.
void CreateDefaults() {
  S()._data = Data{};
  for (int i = 0; i < kOffices; ++i) DataManager::SetOffice(MarketData(i, 1, 1, 1, 1, 1));
  DataManager::Set(DataName::PlayerCapacityLevel, 1);
  DataManager::Set(DataName::PlayerSpeedLevel, 1);
  DataManager::Set(DataName::TutorialStep, 0);
  DataManager::Save();
  if (!SavedToDisk()) {
    engine::Log::Error("{}: the first-run save could not be written; the next start makes it again",
                       DataManager::FilePath().string());
    return;
  }
  engine::Preferences& prefs = engine::Preferences::Instance();
  prefs.SetInt(kInitializedKey, 1);
  try {
    prefs.Flush();
  } catch (const engine::StorageError& e) {
    // Still pending: the next commit (about a second later) or the exit flush tries again.
    engine::Log::Error("{}", e.what());
  }
}

// A save holds everything a first start writes: the five offices and the player's three values. Only a first
// start cut short leaves a file without them; every later save rewrites the whole record.
bool IsComplete(const Data& data) {
  for (int i = 0; i < kOffices; ++i) {
    bool found = false;
    for (const MarketData& m : data.marketData) found = found || m.shopIndex == i;
    if (!found) return false;
  }
  for (DataName key : {DataName::PlayerSpeedLevel, DataName::PlayerCapacityLevel, DataName::TutorialStep})
    if (!DataManager::HasInList(data.listInt, key)) return false;
  return true;
}

// The parsed content of a save file when it is complete; why not otherwise (empty text: the file is missing).
std::optional<Data> ReadComplete(const fs::path& file, std::string& why, bool& damaged) {
  damaged = false;
  bool failed = false;
  std::optional<std::string> text = ReadOrReport(file, failed);
  if (failed) {
    why = "unreadable";
    damaged = true;
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  if (IsBlank(*text)) {
    why = "empty";
    return std::nullopt;
  }
  Data data;
  if (std::string problem = TryApply(*text, data); !problem.empty()) {
    why = "damaged: " + problem;
    damaged = true;
    return std::nullopt;
  }
  if (!IsComplete(data)) {
    why = "incomplete (a first start cut short)";
    return std::nullopt;
  }
  return data;
}

// No "Initialized" flag although a saved game may exist: the preference store was lost, emptied, replaced after
// damage, or the flag's commit never happened. A complete Data (else Data.bak) is the player's shop: load it and
// set the flag, instead of overwriting it (and, save by save, its backup) with the first-run defaults. False when
// neither file holds a complete save.
bool AdoptExistingSave() {
  const fs::path file = DataManager::FilePath();
  const fs::path bak = engine::BackupPath(file);
  std::string why, bakWhy;
  bool damaged = false, bakDamaged = false;
  std::optional<Data> data = ReadComplete(file, why, damaged);
  bool fromBackup = false;
  if (!data) {
    data = ReadComplete(bak, bakWhy, bakDamaged);
    fromBackup = data.has_value();
  }
  if (!data) {
    if (!why.empty())
      engine::Log::Warning("{}: no first start is recorded in the preferences and the saved game is {}{}", file.string(),
                           why, bakWhy.empty() ? "" : fmt::format(" (the copy {} is {})", bak.string(), bakWhy));
    // A file that fails to parse may still be worth something to the player: keep it aside before the first-run
    // save replaces it.
    if (damaged) MoveAside(file);
    if (bakDamaged) MoveAside(bak);
    return false;
  }
  S()._data = std::move(*data);
  engine::Preferences& prefs = engine::Preferences::Instance();
  if (fromBackup) {
    engine::Log::Warning(
        "{}: no first start is recorded in the preferences ({}); the saved game is {}, so its last good copy {} was "
        "loaded instead of starting again",
        prefs.File().string(), kInitializedKey, why.empty() ? "missing" : why, bak.string());
    // The unusable main file goes aside first, so that writing the copy back does not make it the new backup.
    if (damaged || !why.empty()) MoveAside(file);
    DataManager::Save();
  } else {
    engine::Log::Warning(
        "{}: no first start is recorded in the preferences ({}); the saved game {} was loaded instead of starting "
        "again",
        prefs.File().string(), kInitializedKey, file.string());
  }
  prefs.SetInt(kInitializedKey, 1);
  try {
    prefs.Flush();
  } catch (const engine::StorageError& e) {
    engine::Log::Error("{}", e.what());
  }
  return true;
}

// Loads "Data.bak" in place of the main file and writes it back as the main file. False when there is no usable
// copy (a damaged copy is kept aside too).
bool RestoreFromBackup() {
  const fs::path file = DataManager::FilePath();
  const fs::path bak = engine::BackupPath(file);
  bool failed = false;
  std::optional<std::string> text = ReadOrReport(bak, failed);
  if (!text || IsBlank(*text)) return false;
  Data fresh;
  if (std::string problem = TryApply(*text, fresh); !problem.empty()) {
    engine::Log::Error("{}: the last good copy is damaged too: {}", bak.string(), problem);
    MoveAside(bak);
    return false;
  }
  S()._data = std::move(fresh);
  engine::Log::Warning("{}: loaded the last good copy {}", file.string(), bak.string());
  DataManager::Save();
  return true;
}

void Recover(const fs::path& file) {
  if (RestoreFromBackup()) return;
  engine::Log::Error("{}: no usable copy of the saved game; starting again from the first-run defaults",
                     file.string());
  CreateDefaults();
}

template <class T>
void Put(std::vector<DictionaryData<T>>& list, DictionaryData<T> entry) {
  const int i = DataManager::GetIndex(list, entry.key);
  if (i >= 0) {
    list[static_cast<size_t>(i)] = std::move(entry);
  } else {
    list.push_back(std::move(entry));
  }
}

int32_t* Field(MarketData& m, MarketDataName key) {
  switch (key) {
    case MarketDataName::HelperHireLevel: return &m.helperHireLevel;
    case MarketDataName::HelperMoveSpeedLevel: return &m.helperMoveSpeedLevel;
    case MarketDataName::HelperCapacityLevel: return &m.helperCapacityLevel;
    case MarketDataName::WorkerSpeedLevel: return &m.workerSpeedLevel;
    case MarketDataName::vendingMachineLevel: return &m.vendingMachineLevel;
  }
  return nullptr;
}

}  // namespace

// ---- file ----

fs::path DataManager::FilePath() { return fs::path(Dir().string() + S()._name); }

std::string DataManager::GetMainPath() { return Dir().string(); }

const Data& DataManager::Current() { return S()._data; }

void DataManager::ResetForTests() { S() = Store{}; }

std::string DataManager::FromJson(const std::string& text, Data& out) { return TryApply(text, out); }

std::string DataManager::ToJson(const Data& data) {
  std::string out;
  out.reserve(512);
  out += "{\"marketData\":[";
  for (size_t i = 0; i < data.marketData.size(); ++i) {
    const MarketData& m = data.marketData[i];
    if (i) out += ',';
    out += fmt::format(
        "{{\"shopIndex\":{},\"helperHireLevel\":{},\"helperMoveSpeedLevel\":{},\"helperCapacityLevel\":{},"
        "\"workerSpeedLevel\":{},\"vendingMachineLevel\":{}}}",
        m.shopIndex, m.helperHireLevel, m.helperMoveSpeedLevel, m.helperCapacityLevel, m.workerSpeedLevel,
        m.vendingMachineLevel);
  }
  out += "],\"listInt\":[";
  for (size_t i = 0; i < data.listInt.size(); ++i) {
    if (i) out += ',';
    out += fmt::format("{{\"key\":{},\"value\":{}}}", int32_t(data.listInt[i].key), data.listInt[i].value);
  }
  out += "],\"listFloat\":[";
  for (size_t i = 0; i < data.listFloat.size(); ++i) {
    if (i) out += ',';
    out += fmt::format("{{\"key\":{},\"value\":", int32_t(data.listFloat[i].key));
    AppendFloat(out, data.listFloat[i].value);
    out += '}';
  }
  out += "],\"listString\":[";
  for (size_t i = 0; i < data.listString.size(); ++i) {
    if (i) out += ',';
    out += fmt::format("{{\"key\":{},\"value\":", int32_t(data.listString[i].key));
    AppendString(out, data.listString[i].value);
    out += '}';
  }
  out += "]}";
  return out;
}

void DataManager::Save() {
  S().saved = true;
  // The bytes are handed over; the storage thread writes them (after the preferences), so the frame never waits.
  engine::StorageThread::WriteFile(FilePath(), ToJson(S()._data), [](const std::string& error) {
    // The file on disk is still the previous good one; memory stays the truth and the next write retries.
    engine::Log::Error("The game could not be saved: {}", error);
  });
}

void DataManager::Flush() {
  if (!S().saved) return;
  if (SavedToDisk()) return;
  if (!engine::StorageThread::LastFileError(FilePath()).empty()) {
    Save();
    SavedToDisk();
  }
}

void DataManager::Load() {
  // What is still queued for the file goes first: reading an older copy would take back what memory holds.
  engine::StorageThread::Wait(engine::kStorageFlushLimit);
  const fs::path file = FilePath();
  bool failed = false;
  std::optional<std::string> text = ReadOrReport(file, failed);
  if (failed) {
    MoveAside(file);
    Recover(file);
    return;
  }
  if (!text) {
    // No file: write what memory holds, and read that back.
    Save();
    SavedToDisk();
    text = ReadOrReport(file, failed);
    if (!text) return;
  }
  if (IsBlank(*text)) return;  // an empty text changes nothing
  if (std::string problem = TryApply(*text, S()._data); !problem.empty()) {
    engine::Log::Error("{}: the saved game is damaged: {}", file.string(), problem);
    MoveAside(file);
    Recover(file);
  }
}

void DataManager::Initialized() {
  engine::StorageThread::Wait(engine::kStorageFlushLimit);  // a scene started again reads what was handed over
  if (engine::Preferences::Instance().GetInt(kInitializedKey, 0) == 0) {
    if (!AdoptExistingSave()) CreateDefaults();
    return;
  }
  const fs::path file = FilePath();
  bool failed = false;
  std::optional<std::string> text = ReadOrReport(file, failed);
  if (!failed && text && !IsBlank(*text)) {
    Load();
    return;
  }
  // The defaults were made on an earlier start, but their file is gone (or empty, or unreadable): running on
  // would leave every level at -1.
  engine::Log::Error("{}: the saved game is {} although it was created on an earlier start", file.string(),
                     failed ? "unreadable" : (text ? "empty" : "missing"));
  if (text || failed) MoveAside(file);
  Recover(file);
}

// ---- keyed values ----

int DataManager::GetInt(DataName name) {
  const auto* e = Get(S()._data.listInt, name);
  return e ? e->value : -1;
}

float DataManager::GetFloat(DataName name) {
  const auto* e = Get(S()._data.listFloat, name);
  return e ? e->value : -1.0f;
}

std::string DataManager::GetString(DataName name) {
  const auto* e = Get(S()._data.listString, name);
  return e ? e->value : std::string();
}

void DataManager::Set(DataName key, int value) {
  if (value < 0) {
    engine::Log::Error("DataManager: {} is not a level or step that can be saved (key {})", value, int32_t(key));
    return;
  }
  Store& s = S();
  s.tempInt = DictionaryData<int32_t>(key, value);
  Put(s._data.listInt, s.tempInt);
  Save();
}

void DataManager::Set(DataName key, float value) {
  if (!std::isfinite(value)) {
    engine::Log::Error("DataManager: {} is not a number that can be saved (key {})", value, int32_t(key));
    return;
  }
  Store& s = S();
  s.tempFlaot = DictionaryData<float>(key, value);
  Put(s._data.listFloat, s.tempFlaot);
  Save();
}

void DataManager::Set(DataName key, std::string value) {
  Store& s = S();
  s.tempString = DictionaryData<std::string>(key, std::move(value));
  Put(s._data.listString, s.tempString);
  Save();
}

// ---- offices ----

int DataManager::GetIndex(int officeIndex) {
  const auto& list = S()._data.marketData;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].shopIndex == officeIndex) return static_cast<int>(i);
  return -1;
}

bool DataManager::HasInList(int officeIndex) { return GetIndex(officeIndex) >= 0; }

const MarketData* DataManager::GetClassData(int officeIndex) {
  const int i = GetIndex(officeIndex);
  return i < 0 ? nullptr : &S()._data.marketData[static_cast<size_t>(i)];
}

void DataManager::SetOffice(const MarketData& data) {
  if (std::min({data.shopIndex, data.helperHireLevel, data.helperMoveSpeedLevel, data.helperCapacityLevel,
                data.workerSpeedLevel, data.vendingMachineLevel}) < 0) {
    engine::Log::Error("DataManager: office {} has a negative level, which cannot be saved", data.shopIndex);
    return;
  }
  Store& s = S();
  const int i = GetIndex(data.shopIndex);
  if (i >= 0) {
    s._data.marketData[static_cast<size_t>(i)] = data;
  } else {
    s._data.marketData.push_back(data);
  }
  Save();
}

void DataManager::SetClassField(MarketDataName key, int value) {
  if (int32_t* f = Field(S()._tempMarketData, key)) *f = value;
}

void DataManager::SetOffice(int officeIndex, MarketDataName key, int value) {
  if (officeIndex < 0 || value < 0) {
    engine::Log::Error("DataManager: level {} of office {} cannot be saved (negative)", value, officeIndex);
    return;
  }
  Store& s = S();
  int i = GetIndex(officeIndex);
  if (i < 0) {
    // Only a lost or hand-edited file lacks an office; give it the first-run levels rather than dropping the
    // write (which would keep every later read of this office at -1).
    engine::Log::Warning("DataManager: office {} had no record; made one with every level 1", officeIndex);
    s._data.marketData.push_back(MarketData(officeIndex, 1, 1, 1, 1, 1));
    i = static_cast<int>(s._data.marketData.size()) - 1;
  }
  s._tempMarketData = s._data.marketData[static_cast<size_t>(i)];
  SetClassField(key, value);
  s._data.marketData[static_cast<size_t>(i)] = s._tempMarketData;
  Save();
}

int DataManager::GetOfficeInt(int officeIndex, MarketDataName key) {
  Store& s = S();
  const int i = GetIndex(officeIndex);
  if (i < 0) return -1;
  s._tempMarketData = s._data.marketData[static_cast<size_t>(i)];
  const int32_t* f = Field(s._tempMarketData, key);
  return f ? *f : -1;
}

float DataManager::GetOfficeFloat(int officeIndex, MarketDataName key) {
  return static_cast<float>(GetOfficeInt(officeIndex, key));
}
