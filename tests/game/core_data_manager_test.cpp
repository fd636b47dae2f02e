// The saved game: the exact file of a first start, later starts, the keyed and office operations, strict reading
// (whole records only, every finite float back as itself), and recovery from damaged or missing saves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/run_game.h"
#include "fixtures/temp_dir.h"
#include "game/core/data_manager.h"

namespace {

namespace fs = std::filesystem;


class DataManagerTest : public ::testing::Test {
 protected:
  DataManagerTest() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    DataManager::ResetForTests();
  }
  ~DataManagerTest() override {
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }
  // A new run of the game: memory and preference cache dropped, the store opened again.
  void Restart() {
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::Preferences::Open(dir / "prefs.db");
  }
  fs::path File() const { return dir / "Data"; }
  fs::path Backup() const { return dir / "Data.bak"; }
  static int Initialized() { return engine::Preferences::Instance().GetInt("Initialized", 0); }

  fixtures::TempDir dir{"data-manager-test"};
};

// What the app calls when it may be killed: it writes only what a failed save left unwritten, and never before the
// store has data of its own (an early flush would overwrite the player's file with an empty record).
TEST_F(DataManagerTest, FlushWritesOnlyWhatAFailedSaveLeftBehind) {
  fixtures::WriteBytes(File(), fixtures::kFirstRunSave);
  DataManager::Flush();  // nothing loaded yet
  EXPECT_EQ(fixtures::ReadBytes(File()), fixtures::kFirstRunSave);

  engine::Preferences::Instance().SetInt("Initialized", 1);
  DataManager::Initialized();
  engine::InjectWriteFault(engine::WriteFault::WriteTemp);
  DataManager::Set(DataName::TutorialStep, 3);  // fails: the file keeps step 0
  EXPECT_EQ(fixtures::ReadBytes(File()), fixtures::kFirstRunSave);
  DataManager::Flush();
  EXPECT_EQ(fixtures::ReadBytes(File()), DataManager::ToJson(DataManager::Current()));
  EXPECT_NE(fixtures::ReadBytes(File()).find(R"({"key":2,"value":3})"), std::string::npos);

  // Once on disk, a flush leaves the file alone (its backup too).
  const std::string backup = fixtures::ReadBytes(Backup());
  DataManager::Flush();
  EXPECT_EQ(fixtures::ReadBytes(Backup()), backup);
}

TEST_F(DataManagerTest, FirstStartWritesTheDefaultsExactly) {
  EXPECT_EQ(Initialized(), 0);
  DataManager::Initialized();
  EXPECT_EQ(Initialized(), 1);
  EXPECT_EQ(fixtures::ReadBytes(File()), fixtures::kFirstRunSave);
  EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), 0);
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 1);
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::vendingMachineLevel), 1);
  EXPECT_EQ(DataManager::GetOfficeInt(0, static_cast<MarketDataName>(5)), -1);
  EXPECT_EQ(DataManager::GetOfficeFloat(1, MarketDataName::HelperHireLevel), 1.0f);
  EXPECT_EQ(DataManager::GetOfficeFloat(1, static_cast<MarketDataName>(9)), -1.0f);
  EXPECT_EQ(DataManager::GetFloat(DataName::PlayerSpeedLevel), -1.0f);
  EXPECT_EQ(DataManager::GetString(DataName::TutorialStep), "");
  EXPECT_EQ(DataManager::GetMainPath(), dir.Path().string());
}

TEST_F(DataManagerTest, LaterStartLoadsTheFileAndCreatesNothing) {
  DataManager::Initialized();
  // What a later session left: speed level 3, toy shop hire level 2.
  const std::string saved = std::string(fixtures::kFirstRunSave)
                                .replace(std::string(fixtures::kFirstRunSave).find(R"({"key":0,"value":1})"), 19,
                                         R"({"key":0,"value":3})");
  fixtures::WriteBytes(File(), saved);
  const std::string backup = fixtures::ReadBytes(Backup());
  Restart();
  engine::LogCapture log;
  DataManager::Initialized();
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 3);
  EXPECT_EQ(fixtures::ReadBytes(File()), saved);
  EXPECT_EQ(fixtures::ReadBytes(Backup()), backup);
  EXPECT_EQ(log.Count(engine::LogLevel::Error) + log.Count(engine::LogLevel::Warning), 0u);
}

TEST_F(DataManagerTest, SetKeepsAnEntrysPlaceAndAppendsNewKeys) {
  DataManager::Initialized();
  DataManager::Set(DataName::PlayerSpeedLevel, 4);
  const Data& d = DataManager::Current();
  ASSERT_EQ(d.listInt.size(), 3u);
  EXPECT_EQ(d.listInt[1].key, DataName::PlayerSpeedLevel);
  EXPECT_EQ(d.listInt[1].value, 4);
  DataManager::Set(DataName::PlayerSpeedLevel, 0.5f);
  DataManager::Set(DataName::TutorialStep, 0.1f);
  DataManager::Set(DataName::PlayerSpeedLevel, 2.25f);
  ASSERT_EQ(d.listFloat.size(), 2u);
  EXPECT_EQ(DataManager::GetFloat(DataName::PlayerSpeedLevel), 2.25f);
  EXPECT_EQ(DataManager::GetFloat(DataName::TutorialStep), 0.1f);
  DataManager::Set(DataName::TutorialStep, "say \"hi\"\n");
  EXPECT_NE(fixtures::ReadBytes(File()).find(
                R"("listInt":[{"key":1,"value":1},{"key":0,"value":4},{"key":2,"value":0}],)"
                R"("listFloat":[{"key":0,"value":2.25},{"key":2,"value":0.1}],)"
                R"("listString":[{"key":2,"value":"say \"hi\"\n"}]})"),
            std::string::npos);
  // Every value comes back the same from the file.
  Restart();
  DataManager::Initialized();
  EXPECT_EQ(DataManager::GetFloat(DataName::TutorialStep), 0.1f);
  EXPECT_EQ(DataManager::GetString(DataName::TutorialStep), "say \"hi\"\n");
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 4);
}

TEST_F(DataManagerTest, OfficeOperations) {
  DataManager::Initialized();
  DataManager::SetOffice(MarketData(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(DataManager::Current().marketData.size(), 5u);
  EXPECT_EQ(DataManager::GetIndex(1), 1);
  EXPECT_EQ(*DataManager::GetClassData(1), MarketData(1, 2, 3, 4, 5, 6));
  DataManager::SetOffice(1, MarketDataName::HelperCapacityLevel, 9);
  EXPECT_EQ(DataManager::GetOfficeInt(1, MarketDataName::HelperCapacityLevel), 9);
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::HelperCapacityLevel), 1);
  DataManager::SetOffice(1, static_cast<MarketDataName>(7), 50);  // not a level: nothing changes
  EXPECT_EQ(*DataManager::GetClassData(1), MarketData(1, 2, 3, 9, 5, 6));
  EXPECT_FALSE(DataManager::HasInList(7));
  EXPECT_EQ(DataManager::GetClassData(7), nullptr);
  EXPECT_EQ(DataManager::GetOfficeInt(7, MarketDataName::HelperHireLevel), -1);
  Restart();
  DataManager::Initialized();
  EXPECT_EQ(DataManager::GetOfficeInt(1, MarketDataName::HelperCapacityLevel), 9);
}

TEST_F(DataManagerTest, WritingALevelOfAnOfficeWithoutARecordMakesOne) {
  DataManager::Initialized();
  fixtures::WriteBytes(File(), R"({"marketData":[],"listInt":[],"listFloat":[],"listString":[]})");
  Restart();
  DataManager::Initialized();
  engine::LogCapture log;
  EXPECT_EQ(DataManager::GetOfficeInt(1, MarketDataName::HelperHireLevel), -1);
  DataManager::SetOffice(1, MarketDataName::HelperHireLevel, 2);
  EXPECT_EQ(*DataManager::GetClassData(1), MarketData(1, 2, 1, 1, 1, 1));
  EXPECT_TRUE(log.Contains("office 1 had no record", engine::LogLevel::Warning));
}

TEST_F(DataManagerTest, AnEmptyTextChangesNothing) {
  DataManager::Initialized();
  DataManager::Set(DataName::PlayerSpeedLevel, 1.5f);
  fixtures::WriteBytes(File(), "");
  DataManager::Load();
  EXPECT_EQ(DataManager::Current().marketData.size(), 5u);
  EXPECT_EQ(DataManager::GetFloat(DataName::PlayerSpeedLevel), 1.5f);
}

// The file of a very first start reads back as exactly the defaults it was written from.
TEST_F(DataManagerTest, TheFirstRunSaveReadsBack) {
  Data read;
  ASSERT_EQ(DataManager::FromJson(fixtures::kFirstRunSave, read), "");
  DataManager::Initialized();
  EXPECT_EQ(DataManager::ToJson(read), fixtures::kFirstRunSave);
  EXPECT_EQ(read.marketData, DataManager::Current().marketData);
}

// Every single-bit flip of a first-run save is either refused or read as exactly what it says: what the reader
// takes, the writer gives back byte for byte, so no member was dropped, defaulted or reinterpreted on the way.
TEST_F(DataManagerTest, EveryBitFlipOfASaveIsRefusedOrReadAsWritten) {
  const std::string good = fixtures::kFirstRunSave;
  size_t refused = 0;
  for (size_t byte = 0; byte < good.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string flipped = good;
      flipped[byte] = char(flipped[byte] ^ (1 << bit));
      Data read;
      if (!DataManager::FromJson(flipped, read).empty()) {
        ++refused;
        continue;
      }
      EXPECT_EQ(DataManager::ToJson(read), flipped) << "byte " << byte << " bit " << bit;
    }
  }
  EXPECT_GT(refused, good.size() * 8 / 2);  // most flips break the syntax or a name
}

// Whatever finite float the game saves, its reader takes back as the same float; FLT_MAX, whose shortest text
// reads as a double just above it, included.
TEST_F(DataManagerTest, EveryFiniteFloatRoundTrips) {
  std::vector<float> values = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                               std::nextafter(std::numeric_limits<float>::max(), 0.0f), 0.1f, -0.0f, 16777217.0f,
                               1e38f, 3.0e38f};
  for (uint32_t bits = 0; bits < 0xFFFFFFFFu - 0x9E3779Bu; bits += 0x9E3779Bu) {  // a spread over all patterns
    float f;
    std::memcpy(&f, &bits, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
  }
  for (float v : values) {
    SCOPED_TRACE(fmt::format("{} ({:a})", v, v));
    Data d;
    d.listFloat.push_back(DictionaryData<float>(DataName::TutorialStep, v));
    Data back;
    ASSERT_EQ(DataManager::FromJson(DataManager::ToJson(d), back), "");
    ASSERT_EQ(back.listFloat.size(), 1u);
    EXPECT_EQ(back.listFloat[0].value, v);
  }
  // Past the last float (halfway to the next power of two and beyond) is refused, not read as infinity.
  Data back;
  EXPECT_NE(DataManager::FromJson(R"({"marketData":[],"listInt":[],"listFloat":[{"key":0,"value":3.4028236e38}],)"
                                  R"("listString":[]})",
                                  back),
            "");
}

// The game never writes what its reader would refuse: a negative level or a non-finite float is refused at the
// write, with an error, and memory and file stay as they were.
TEST_F(DataManagerTest, ValuesTheReaderRefusesAreNeverWritten) {
  DataManager::Initialized();
  const std::string before = fixtures::ReadBytes(File());
  engine::LogCapture log;
  DataManager::Set(DataName::PlayerSpeedLevel, -1);
  DataManager::Set(DataName::PlayerSpeedLevel, std::numeric_limits<float>::infinity());
  DataManager::SetOffice(MarketData(1, -2, 1, 1, 1, 1));
  DataManager::SetOffice(0, MarketDataName::HelperHireLevel, -5);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 4u);
  EXPECT_EQ(fixtures::ReadBytes(File()), before);
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 1);
  EXPECT_EQ(DataManager::GetOfficeInt(1, MarketDataName::HelperHireLevel), 1);
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::HelperHireLevel), 1);
}

// A damaged save is kept aside and the last good copy is loaded in its place. Damage that leaves valid JSON (a
// cut record, a flipped bit in a name or a digit) is refused like any other: a record is read whole or not at all.
TEST_F(DataManagerTest, DamagedSaveIsKeptAsideAndTheBackupLoaded) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* problem;
  };
  // The first-run save with one piece of it replaced.
  auto changed = [](std::string_view from, std::string_view to) {
    std::string s = fixtures::kFirstRunSave;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  const std::string office0 = R"({"shopIndex":0,"helperHireLevel":1,"helperMoveSpeedLevel":1,)"
                              R"("helperCapacityLevel":1,"workerSpeedLevel":1,"vendingMachineLevel":1})";
  const Case cases[] = {
      {"not JSON", "{\"marketData\":[{\"shopIndex\":0,", "not valid JSON"},
      {"top is a list", "[1,2]", "the top level: expected an object, got [1,2]"},
      {"an empty record", "{}", R"(the top level: field "marketData": missing)"},
      {"a list missing", changed(R"(,"listString":[])", ""), R"(the top level: field "listString": missing)"},
      {"a list that is an object", changed(R"("listFloat":[])", R"("listFloat":{"key":0})"),
       R"(the top level: field "listFloat": expected a list, got {"key":0})"},
      {"an unknown member", changed(R"("listFloat":[])", R"("listFloat":[],"extra":1)"),
       R"(the top level: field "extra": unknown field (a typo?))"},
      {"an empty office", changed(office0, "{}"), R"(marketData[0]: field "shopIndex": missing)"},
      {"a member missing", changed(R"("workerSpeedLevel":1,)", ""),
       R"(marketData[0]: field "workerSpeedLevel": missing)"},
      {"a flipped letter in a name", changed(R"("helperHireLevel")", R"("helperHireLevem")"),
       R"(marketData[0]: field "helperHireLevem": unknown field (a typo?))"},
      {"a negative level", changed(R"("helperHireLevel":1)", R"("helperHireLevel":-1)"),
       R"(marketData[0]: field "helperHireLevel": expected a whole number in 0..2147483647, got -1)"},
      {"text for a level", changed(R"("helperHireLevel":1)", R"("helperHireLevel":"two")"),
       R"(marketData[0]: field "helperHireLevel": expected a whole number in 0..2147483647, got "two")"},
      {"level out of range", changed(R"("helperHireLevel":1)", R"("helperHireLevel":99999999999)"),
       R"(marketData[0]: field "helperHireLevel": expected a whole number in 0..2147483647, got 99999999999)"},
      {"duplicate office", changed(R"("shopIndex":1)", R"("shopIndex":0)"),
       R"(marketData[1]: field "shopIndex": a second record for shopIndex 0)"},
      {"fraction for an int", changed(R"({"key":1,"value":1})", R"({"key":1,"value":1.5})"),
       R"(listInt[0]: field "value": expected a whole number in 0..2147483647, got 1.5)"},
      {"a negative step", changed(R"({"key":2,"value":0})", R"({"key":2,"value":-1})"),
       R"(listInt[2]: field "value": expected a whole number in 0..2147483647, got -1)"},
      {"a value missing", changed(R"({"key":2,"value":0})", R"({"key":2})"), R"(listInt[2]: field "value": missing)"},
      {"an unknown key", changed(R"({"key":2,"value":0})", R"({"key":6,"value":0})"),
       R"(listInt[2]: field "key": expected a whole number in 0..2, got 6)"},
      {"duplicate key", changed(R"({"key":2,"value":0})", R"({"key":0,"value":0})"),
       R"(listInt[2]: field "key": a second entry for key 0)"},
      {"a float past the last float", changed(R"("listFloat":[])", R"("listFloat":[{"key":0,"value":1e39}])"),
       R"(listFloat[0]: field "value": expected a number that fits a float, got 1e+39)"},
      {"a number for a text", changed(R"("listString":[])", R"("listString":[{"key":0,"value":5}])"),
       R"(listString[0]: field "value": expected a text, got 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.Path() / "Data");
    fs::remove_all(dir.Path() / "Data.bak");
    fs::remove_all(dir.Path() / "Data.corrupt");
    engine::Preferences::Instance().DeleteKey("Initialized");
    Restart();
    DataManager::Initialized();
    DataManager::Set(DataName::PlayerSpeedLevel, 2);  // Data.bak now holds the defaults, Data speed level 2
    DataManager::Set(DataName::PlayerSpeedLevel, 3);  // Data.bak: speed level 2
    const std::string lastGood = fixtures::ReadBytes(Backup());
    fixtures::WriteBytes(File(), c.bytes);
    Restart();
    engine::LogCapture log;
    DataManager::Initialized();
    const std::string expected = fmt::format("{}: the saved game is damaged: {}", File().string(), c.problem);
    EXPECT_TRUE(log.Contains(expected, engine::LogLevel::Error))
        << expected << "\n" << (log.Lines().empty() ? "" : log.Lines()[0].text);
    EXPECT_EQ(fixtures::ReadBytes(dir / "Data.corrupt"), c.bytes);
    EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 2);
    EXPECT_EQ(fixtures::ReadBytes(File()), lastGood);
    EXPECT_EQ(Initialized(), 1);
  }
}

TEST_F(DataManagerTest, DamagedSaveWithoutABackupStartsFromTheDefaults) {
  DataManager::Initialized();
  fs::remove(Backup());
  fixtures::WriteBytes(File(), "nonsense");
  fixtures::WriteBytes(dir / "Data.corrupt", "an older one");
  Restart();
  engine::LogCapture log;
  DataManager::Initialized();
  EXPECT_TRUE(log.Contains("first-run defaults", engine::LogLevel::Error));
  EXPECT_EQ(fixtures::ReadBytes(dir / "Data.corrupt"), "an older one");
  EXPECT_EQ(fixtures::ReadBytes(dir / "Data.corrupt.2"), "nonsense");
  EXPECT_EQ(fixtures::ReadBytes(File()), fixtures::kFirstRunSave);
}

TEST_F(DataManagerTest, DamagedBackupIsKeptAsideTooAndTheDefaultsReturn) {
  DataManager::Initialized();
  fixtures::WriteBytes(Backup(), "{\"listInt\":7}");
  fixtures::WriteBytes(File(), "{");
  Restart();
  engine::LogCapture log;
  DataManager::Initialized();
  EXPECT_TRUE(log.Contains("the last good copy is damaged too", engine::LogLevel::Error));
  EXPECT_EQ(fixtures::ReadBytes(dir / "Data.bak.corrupt"), "{\"listInt\":7}");
  EXPECT_EQ(fixtures::ReadBytes(File()), fixtures::kFirstRunSave);
}

TEST_F(DataManagerTest, MissingFileAfterAnEarlierStartIsRecovered) {
  DataManager::Initialized();
  DataManager::Set(DataName::TutorialStep, 4);  // backup: the defaults
  DataManager::Set(DataName::TutorialStep, 5);  // backup: step 4
  fs::remove(File());
  Restart();
  {
    engine::LogCapture log;
    DataManager::Initialized();
    EXPECT_TRUE(log.Contains("missing although it was created on an earlier start", engine::LogLevel::Error));
    EXPECT_TRUE(log.Contains("loaded the last good copy", engine::LogLevel::Warning));
    EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), 4);
    EXPECT_EQ(DataManager::GetOfficeInt(1, MarketDataName::WorkerSpeedLevel), 1);
  }
  // Neither the file nor a copy: the defaults, not a game full of -1 levels.
  fs::remove(File());
  fs::remove(Backup());
  Restart();
  engine::LogCapture log;
  DataManager::Initialized();
  EXPECT_TRUE(log.Contains("first-run defaults", engine::LogLevel::Error));
  EXPECT_EQ(fixtures::ReadBytes(File()), fixtures::kFirstRunSave);
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerCapacityLevel), 1);
}

TEST_F(DataManagerTest, LoadWithNoFileSavesWhatMemoryHoldsAndKeepsIt) {
  DataManager::Initialized();
  DataManager::Set(DataName::TutorialStep, 7);
  DataManager::SetOffice(1, MarketDataName::HelperCapacityLevel, 4);
  const std::string held = DataManager::ToJson(DataManager::Current());
  fs::remove(File());
  engine::LogCapture log;
  DataManager::Load();
  EXPECT_EQ(fixtures::ReadBytes(File()), held) << "the file is written before it is read back";
  EXPECT_EQ(DataManager::ToJson(DataManager::Current()), held);
  EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), 7);
  EXPECT_FALSE(log.Contains("damaged", engine::LogLevel::Error));
  EXPECT_FALSE(fs::exists(dir / "Data.corrupt"));
}

TEST_F(DataManagerTest, EmptyFileAfterAnEarlierStartIsRecovered) {
  DataManager::Initialized();
  DataManager::Set(DataName::TutorialStep, 3);
  DataManager::Set(DataName::TutorialStep, 6);
  fixtures::WriteBytes(File(), "");
  Restart();
  engine::LogCapture log;
  DataManager::Initialized();
  EXPECT_TRUE(log.Contains("empty although", engine::LogLevel::Error));
  EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), 3);
  EXPECT_TRUE(fs::exists(dir / "Data.corrupt"));
}

TEST_F(DataManagerTest, FailedWriteIsReportedAndTheOldFileStays) {
  DataManager::Initialized();
  engine::InjectWriteFault(engine::WriteFault::Rename);
  engine::LogCapture log;
  DataManager::Set(DataName::PlayerCapacityLevel, 5);
  EXPECT_TRUE(log.Contains("could not be saved", engine::LogLevel::Error));
  EXPECT_TRUE(log.Contains(File().string(), engine::LogLevel::Error));
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerCapacityLevel), 5);
  EXPECT_EQ(fixtures::ReadBytes(File()), fixtures::kFirstRunSave);
  // The next write carries the change.
  DataManager::Set(DataName::TutorialStep, 1);
  Restart();
  DataManager::Initialized();
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerCapacityLevel), 5);
}

// A start with no "Initialized" flag is not always a very first start: the preference store may have been deleted
// (what a player tries first when it is damaged), emptied, or lost the row. A complete save must then be loaded,
// never replaced by the defaults (which, save by save, would overwrite Data.bak too).
TEST_F(DataManagerTest, AStartWithoutTheFlagLoadsAnExistingSaveAndSaysSo) {
  struct Case {
    const char* name;
    bool emptyStore;   // else the store file is removed
    bool keepStore;    // only the flag's row goes
    const char* data;  // what becomes of Data: "keep", "remove", "damage"
    int expectedStep;  // 7 from Data, 6 from Data.bak
  } cases[] = {
      {"store deleted", false, false, "keep", 7},
      {"store emptied", true, false, "keep", 7},
      {"flag row lost", false, true, "keep", 7},
      {"store deleted, Data missing", false, false, "remove", 6},
      {"store deleted, Data damaged", false, false, "damage", 6},
      {"store deleted, Data cut short", false, false, "partial", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& e : fs::directory_iterator(dir.Path())) fs::remove_all(e.path());
    Restart();
    DataManager::Initialized();
    DataManager::Set(DataName::TutorialStep, 6);
    DataManager::Set(DataName::TutorialStep, 7);  // Data: step 7, Data.bak: step 6
    DataManager::ResetForTests();
    if (c.keepStore) {
      engine::Preferences::Instance().DeleteKey("Initialized");
      engine::Preferences::Close();
    } else {
      engine::Preferences::Close();
      for (const char* f : {"prefs.db", "prefs.db-wal", "prefs.db-shm"}) fs::remove(dir / f);
      if (c.emptyStore) fixtures::WriteBytes(dir / "prefs.db", "");
    }
    if (std::string(c.data) == "remove") fs::remove(File());
    if (std::string(c.data) == "damage") fixtures::WriteBytes(File(), "{\"marketData\":[{\"shopIndex\":0,");
    if (std::string(c.data) == "partial")
      fixtures::WriteBytes(File(), "{\"marketData\":[{\"shopIndex\":0,\"helperHireLevel\":1}],\"listInt\":[]}");
    engine::Preferences::Open(dir / "prefs.db");
    ASSERT_EQ(Initialized(), 0);

    engine::LogCapture log;
    DataManager::Initialized();
    EXPECT_TRUE(log.Contains("instead of starting again", engine::LogLevel::Warning));
    EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), c.expectedStep);
    EXPECT_EQ(Initialized(), 1);
    EXPECT_NE(fixtures::ReadBytes(File()), fixtures::kFirstRunSave);
    // What the next start sees: the same shop, with no further message.
    Restart();
    engine::LogCapture again;
    DataManager::Initialized();
    EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), c.expectedStep);
    EXPECT_EQ(again.Count(engine::LogLevel::Warning) + again.Count(engine::LogLevel::Error), 0u);
  }
}

// A first start cut short (killed, or a full disk) leaves a partial Data and, because the flag comes last, no
// flag: the next start makes the defaults again rather than loading levels that read as -1.
TEST_F(DataManagerTest, AFirstStartCutShortIsMadeAgain) {
  fixtures::WriteBytes(File(),
                       "{\"marketData\":[{\"shopIndex\":0,\"helperHireLevel\":1,\"helperMoveSpeedLevel\":1,"
                       "\"helperCapacityLevel\":1,\"workerSpeedLevel\":1,\"vendingMachineLevel\":1}],\"listInt\":[],"
                       "\"listFloat\":[],\"listString\":[]}");
  ASSERT_EQ(Initialized(), 0);
  DataManager::Initialized();
  EXPECT_EQ(fixtures::ReadBytes(File()), fixtures::kFirstRunSave);
  EXPECT_EQ(Initialized(), 1);
  EXPECT_EQ(DataManager::GetOfficeInt(4, MarketDataName::HelperHireLevel), 1);
  EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), 0);
  // The flag is committed, not only cached: a store opened afresh sees it.
  engine::Preferences::Close();
  engine::Preferences::Open(dir / "prefs.db");
  EXPECT_EQ(Initialized(), 1);
}

}  // namespace
