// The saved game: the exact file of a first start, later starts, the keyed and office operations, partial files,
// and recovery from damaged or missing saves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
  fixtures::WriteBytes(File(), R"({"marketData":[]})");
  Restart();
  DataManager::Initialized();
  engine::LogCapture log;
  EXPECT_EQ(DataManager::GetOfficeInt(1, MarketDataName::HelperHireLevel), -1);
  DataManager::SetOffice(1, MarketDataName::HelperHireLevel, 2);
  EXPECT_EQ(*DataManager::GetClassData(1), MarketData(1, 2, 1, 1, 1, 1));
  EXPECT_TRUE(log.Contains("office 1 had no record", engine::LogLevel::Warning));
}

TEST_F(DataManagerTest, PartialFilesChangeOnlyWhatTheyHold) {
  DataManager::Initialized();
  DataManager::Set(DataName::PlayerSpeedLevel, 1.5f);
  // An empty text changes nothing.
  fixtures::WriteBytes(File(), "");
  DataManager::Load();
  EXPECT_EQ(DataManager::Current().marketData.size(), 5u);
  // No listFloat: the float in memory stays; unknown members are ignored; missing numbers read 0.
  fixtures::WriteBytes(File(), R"({"listInt":[{"key":2}],"extra":{"x":1},"marketData":[{"shopIndex":1}]})");
  DataManager::Load();
  EXPECT_EQ(DataManager::GetFloat(DataName::PlayerSpeedLevel), 1.5f);
  EXPECT_EQ(DataManager::GetInt(DataName::TutorialStep), 0);
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), -1);
  ASSERT_EQ(DataManager::Current().marketData.size(), 1u);
  EXPECT_EQ(DataManager::Current().marketData[0], MarketData(1, 0, 0, 0, 0, 0));
}

// A damaged save is kept aside and the last good copy is loaded in its place.
TEST_F(DataManagerTest, DamagedSaveIsKeptAsideAndTheBackupLoaded) {
  struct Case {
    const char* name;
    const char* bytes;
    const char* problem;
  };
  const Case cases[] = {
      {"not JSON", "{\"marketData\":[{\"shopIndex\":0,", "not valid JSON"},
      {"text for a level", R"({"marketData":[{"shopIndex":0,"helperHireLevel":"two"}]})",
       "marketData[0].helperHireLevel: expected a whole number"},
      {"fraction for an int", R"({"listInt":[{"key":0,"value":1.5}]})",
       "listInt[0].value: expected a whole number (32-bit), found the number 1.5"},
      {"list is an object", R"({"listInt":{"key":0}})", "listInt: expected a list"},
      {"top is a list", R"([1,2])", "expected a record at the top"},
      {"duplicate office", R"({"marketData":[{"shopIndex":1},{"shopIndex":1}]})", "second record for shopIndex 1"},
      {"duplicate key", R"({"listInt":[{"key":0,"value":1},{"key":0,"value":2}]})", "second entry for key 0"},
      {"level out of range", R"({"marketData":[{"shopIndex":0,"helperHireLevel":99999999999}]})",
       "helperHireLevel"},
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
    EXPECT_TRUE(log.Contains(File().string(), engine::LogLevel::Error));
    EXPECT_TRUE(log.Contains(c.problem, engine::LogLevel::Error)) << (log.Lines().empty() ? "" : log.Lines()[0].text);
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
