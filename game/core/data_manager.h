#pragma once
// The saved game: the player's speed and capacity levels, the tutorial step, and the staff levels of each shop.
// Held in memory by the static store DataManager and mirrored whole in the file "Data" of the data directory,
// compact JSON of the Data record with its members in declaration order:
//
//   {"marketData":[{"shopIndex":0,"helperHireLevel":1,...}],"listInt":[{"key":1,"value":1}],"listFloat":[],
//    "listString":[]}
//
// Every write (Set, SetOffice) saves the whole file, atomically; the previous good file is kept as "Data.bak". The
// bytes are handed to the storage thread (engine/storage/storage_thread.h) when it runs, so the frame never waits
// for the disk; Load, Initialized and Flush wait (bounded) for what was handed over. Reads are answered from memory.
//
// Preference keys owned here: "Initialized" (1 once the complete first-run save is on disk). Others, kept elsewhere:
// "first_interaction_of_the_game" (the game controller), "<item id>Paid" (unlock zones), currency and item ids
// (the economy), a tutorial's id (read only).
//
// Every record is read whole: all four lists, every member of every record, each of its type and range (levels,
// steps and shop indices 0..2^31-1, keys 0..2, floats finite), nothing unknown. The writer refuses (logs, and keeps
// memory and file as they were) a negative level and a non-finite float, so that everything it writes reads back;
// any finite float round-trips, FLT_MAX included.
// A damaged save (not JSON, a member missing, of the wrong type or out of range, duplicate records) is never used
// and never silently dropped: the error names the file and the problem, the file is kept aside as "Data.corrupt" (or
// "Data.corrupt.2", ...), and the last good copy "Data.bak" is loaded; only without a usable copy do the first-run
// defaults come back. A write that fails is logged with the file and the reason; memory stays the truth and the
// next write tries again.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class DataName : int32_t { PlayerSpeedLevel = 0, PlayerCapacityLevel = 1, TutorialStep = 2 };

enum class MarketDataName : int32_t {
  HelperHireLevel = 0,
  HelperMoveSpeedLevel = 1,
  HelperCapacityLevel = 2,
  WorkerSpeedLevel = 3,
  vendingMachineLevel = 4,
};

// The value kinds of the keyed lists; no operation takes it.
enum class DataType : int32_t { Int = 0, Float = 1, String = 2 };

// The levels of one office (shop); shopIndex is the shop's ShopType value (Toy 0, Shoe 1).
struct MarketData {
  MarketData() = default;
  MarketData(int32_t _shopIndex, int32_t _helperHireLevel, int32_t _helperMoveSpeedLevel,
             int32_t _helperCapacityLevel, int32_t _workerSpeedLevel, int32_t _vendingMachineLevel)
      : shopIndex(_shopIndex),
        helperHireLevel(_helperHireLevel),
        helperMoveSpeedLevel(_helperMoveSpeedLevel),
        helperCapacityLevel(_helperCapacityLevel),
        workerSpeedLevel(_workerSpeedLevel),
        vendingMachineLevel(_vendingMachineLevel) {}

  int32_t shopIndex = 0;
  int32_t helperHireLevel = 0;
  int32_t helperMoveSpeedLevel = 0;
  int32_t helperCapacityLevel = 0;
  int32_t workerSpeedLevel = 0;      // the cashier's speed level
  int32_t vendingMachineLevel = 0;   // written with the defaults, read by nobody

  friend bool operator==(const MarketData&, const MarketData&) = default;
};

template <class T>
struct DictionaryData {
  DictionaryData() = default;
  DictionaryData(DataName k, T v) : key(k), value(std::move(v)) {}
  DataName key = DataName::PlayerSpeedLevel;
  T value{};
};

struct Data {
  std::vector<MarketData> marketData;
  std::vector<DictionaryData<int32_t>> listInt;
  std::vector<DictionaryData<float>> listFloat;
  std::vector<DictionaryData<std::string>> listString;
};

class DataManager {
 public:
  // At every start of the game scene: the first-run defaults on the very first start, else the file. A start
  // without the "Initialized" flag that finds a complete save (Data, else Data.bak) loads it, says so and sets
  // the flag: a lost or replaced preference store never costs the shop. The flag is committed only after the
  // complete first-run save is on disk, so a first start cut short is made again, never loaded half-written.
  static void Initialized();
  // Reads the file into memory, replacing it whole; a damaged file is refused (see above).
  static void Load();
  static void Save();
  // Waits (bounded) for the saves handed over, then writes the data again when the last save of it failed (the
  // app is going away: a full disk may have room by now); nothing when the file already holds it. Never writes
  // before the data was first saved or loaded.
  static void Flush();
  static std::string GetMainPath();

  // -1, -1.0 or "" when the key was never set.
  static int GetInt(DataName name);
  static float GetFloat(DataName name);
  static std::string GetString(DataName name);
  // Store under the key (an existing entry keeps its place), then save. A negative int or a non-finite float is
  // refused with an error: the reader would refuse the file.
  static void Set(DataName key, int value);
  static void Set(DataName key, float value);
  static void Set(DataName key, std::string value);
  static void Set(DataName key, const char* value) { Set(key, std::string(value)); }

  // Puts a whole office record (replacing the one with the same shopIndex in place), then saves; a record with a
  // negative index or level is refused with an error.
  static void SetOffice(const MarketData& data);
  // Sets one level of an office, then saves.
  static void SetOffice(int officeIndex, MarketDataName key, int value);
  // That level of that office; -1 for a key outside the five levels or an office without a record.
  static int GetOfficeInt(int officeIndex, MarketDataName key);
  static float GetOfficeFloat(int officeIndex, MarketDataName key);
  // Writes the named level into the record last taken by an office operation; other keys change nothing.
  static void SetClassField(MarketDataName key, int value);
  static bool HasInList(int officeIndex);
  static const MarketData* GetClassData(int officeIndex);
  static int GetIndex(int officeIndex);

  template <class T>
  static bool HasInList(const std::vector<DictionaryData<T>>& list, DataName name) {
    return GetIndex(list, name) >= 0;
  }
  template <class T>
  static const DictionaryData<T>* Get(const std::vector<DictionaryData<T>>& list, DataName name) {
    const int i = GetIndex(list, name);
    return i < 0 ? nullptr : &list[static_cast<size_t>(i)];
  }
  template <class T>
  static int GetIndex(const std::vector<DictionaryData<T>>& list, DataName name) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].key == name) return static_cast<int>(i);
    return -1;
  }

  // The compact JSON of a Data record, exactly as the file holds it.
  static std::string ToJson(const Data& data);
  // Reads the text of a save into `out`; empty when it is a whole, good record, else the problem
  // ("marketData[0]: field \"helperHireLevel\": missing") and `out` is untouched.
  static std::string FromJson(const std::string& text, Data& out);
  // The in-memory data (read only), for tests and tools.
  static const Data& Current();
  static std::filesystem::path FilePath();
  // Forgets everything in memory (the next use starts a fresh store at the current data directory).
  static void ResetForTests();
};
