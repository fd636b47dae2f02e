// The level tables: lookups and their not-found models, the composites reading the saved levels, the upgrade
// system's start-up refresh, and the checks that refuse a malformed data file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/temp_dir.h"
#include "game/core/data_manager.h"
#include "game/progression/level_tables.h"
#include "game/progression/upgrade_system.h"

namespace {

using nlohmann::json;

// Fills a table in memory without the checks made at load, so a test may give it any rows.
// `maxLevel` counts the levels that can be bought; a complete table has one row more, for the
// value reached by the last purchase.
ManagerSpeedModelSO SpeedTable(int maxLevel, std::vector<ManagerSpeedListModel> rows) {
  ManagerSpeedModelSO t;
  t.id = "speed";
  t.maxLevel = maxLevel;
  t.Name = "Speed";
  t.Icon = "icon";
  t.Currency = "money";
  t.AdSp = "ad";
  t.AdTxt = "FREE";
  t.list = std::move(rows);
  return t;
}

TEST(LevelTable, LookupsAndTheNotFoundModel) {
  // Each row is level, speed and the price of the next level. With a max level of 2 there are
  // three rows, and the last has price 0 because nothing follows it.
  const ManagerSpeedModelSO t = SpeedTable(2, {{1, 4.0f, 100}, {2, 5.0f, 200}, {3, 6.0f, 0}});
  const ManagerSpeedModel l1 = t.GetSpeedModel(1);
  EXPECT_EQ(l1.MaxLevel, 2);
  EXPECT_EQ(l1.Name, "Speed");
  EXPECT_EQ(l1.AdTxt, "FREE");
  EXPECT_EQ(l1.Level, 1);
  EXPECT_EQ(l1.Speed, 4.0f);
  EXPECT_EQ(l1.NextPrice, 100);
  EXPECT_EQ(t.GetSpeedPrice(1), 100);
  const ManagerSpeedModel l3 = t.GetSpeedModel(3);  // the final value, above the max level: fully upgraded
  EXPECT_EQ(l3.Level, 3);
  EXPECT_EQ(l3.Speed, 6.0f);
  EXPECT_GT(l3.Level, l3.MaxLevel);
  // Gives a pointer to the row itself, or null when no row has that level, so a caller must test
  // it before reading.
  ASSERT_NE(t.GetDataInList(2), nullptr);
  EXPECT_EQ(t.GetDataInList(2)->Speed, 5.0f);
  EXPECT_EQ(t.GetDataInList(4), nullptr);

  engine::LogCapture log;
  // Level 4 has no row. The answer is still a model, with -1 for the values, so a caller has to
  // recognise -1 and must not use it as a speed.
  const ManagerSpeedModel l4 = t.GetSpeedModel(4);
  EXPECT_EQ(l4.Level, 4);  // rows + 1
  EXPECT_EQ(l4.Speed, -1.0f);
  EXPECT_EQ(l4.NextPrice, -1);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);  // a model lookup never logs
  // The price lookup logs an error for a missing row, unlike the model lookup. That is why the
  // count of 0 errors is checked before this call.
  EXPECT_EQ(t.GetSpeedPrice(4), -1);
  EXPECT_TRUE(log.Contains("no row for level 4", engine::LogLevel::Error));
  EXPECT_EQ(t.GetSpeedModel(-1).Speed, -1.0f);  // a lost saved level finds no row
}

TEST(LevelTable, EmptyTableAndTheVendingMachineRule) {
  // With no rows, the not-found level is 0 + 1 = 1 whichever level was asked for. Level 1 in a
  // model is therefore no proof that a row was found; the capacity of -1 is.
  const ManagerCapacityModelSO empty;
  EXPECT_EQ(empty.GetCapacityModel(1).Level, 1);
  EXPECT_EQ(empty.GetCapacityModel(3).Level, 1);
  EXPECT_EQ(empty.GetCapacityModel(3).Capacity, -1);
  EXPECT_EQ(empty.GetCapacityPrice(1), -1);

  VendingMachineCapacityModelSO vending;
  // Chosen to tell the two rules apart: with one row, rows + 1 would give 2, while max level + 1
  // gives 5.
  vending.MaxLevel = 4;
  vending.list = {{1, 10, 5}};
  EXPECT_EQ(vending.GetCapacityModel(1).Capacity, 10);
  EXPECT_EQ(vending.GetCapacityModel(2).Level, 5);  // max level + 1, not rows + 1
  VendingMachinSO composite;
  // The composite is given a filled table on purpose. Its level 1 row holds capacity 10, so the 0
  // expected below shows that the model did not come from the table.
  composite.vendingMachineCapacitModelSO = std::make_shared<VendingMachineCapacityModelSO>(vending);
  const VendingMachineModel m = composite.GetModel();
  ASSERT_TRUE(m.Capacity.has_value());
  EXPECT_EQ(m.Capacity->Level, 0);  // an empty model: the table is not consulted
  EXPECT_EQ(m.Capacity->Capacity, 0);
}

// A saved game in a temp directory, set to known levels.
class SavedLevels : public ::testing::Test {
 protected:
  // The data directory and the preferences are pointed at the temp directory before DataManager
  // starts. In the other order it would start without this test's storage in place. The reset
  // first drops what an earlier test may have left in its static state.
  SavedLevels() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    DataManager::ResetForTests();
    DataManager::Initialized();
  }
  // Undone in reverse: DataManager is reset while the preferences are still open, then they are
  // closed, then the directory setting is restored. Members are destroyed after this body, so
  // `dir` outlives the open database.
  ~SavedLevels() override {
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }
  fixtures::TempDir dir{"tables-test"};
};

TEST_F(SavedLevels, CompositesReadTheirOwnLevels) {
  const UpgradeAssets assets = UpgradeAssets::Load();
  auto staff = assets.Get<WorkerModelSO>("WorkerModel");
  // The first argument is the office, here 1, followed by the levels for hire, move speed,
  // capacity and cashier speed. They are all different (2, 3, 4, 5), so a composite that read the
  // wrong one would show.
  DataManager::SetOffice(MarketData(1, 2, 3, 4, 5, 1));
  const WorkerModel shoe = *staff->GetModel(1);
  // Office 0 was not written, so its levels must still be 1. This catches a composite that ignores
  // the office it is asked for.
  const WorkerModel toy = *staff->GetModel(0);
  EXPECT_EQ(shoe.Hr->Level, 2);
  EXPECT_EQ(shoe.Speed->Level, 3);
  EXPECT_EQ(shoe.Capacity->Level, 4);
  EXPECT_EQ(shoe.CashierSpeed->Level, 5);
  EXPECT_EQ(toy.Hr->Level, 1);
  EXPECT_EQ(toy.CashierSpeed->Level, 1);
  // Compares the value as well as the level, so that taking the cashier's row from the workers'
  // speed table would be noticed.
  EXPECT_EQ(shoe.CashierSpeed->Speed, assets.Get<CashierSpeedModelSO>("CashierSpeed")->GetSpeedModel(5).Speed);

  // The player's levels are saved under their own keys, apart from the offices. Only speed is
  // raised here, and capacity has to stay at 1.
  DataManager::Set(DataName::PlayerSpeedLevel, 3);
  const ManagerModel player = *assets.Get<ManagerModelSO>("ManagerModel")->GetModel();
  EXPECT_EQ(player.Speed->Level, 3);
  EXPECT_EQ(player.Capacity->Level, 1);
  EXPECT_FALSE(player.CashierSpeed.has_value());
}

TEST_F(SavedLevels, UpgradeSystemWritesThePlayersValues) {
  const UpgradeAssets assets = UpgradeAssets::Load();
  auto system = assets.Get<UpgradeSystem>("UpgradeSystem");
  auto speed = assets.Get<ManagerSpeedModelSO>("ManagerSpeed");
  auto capacity = assets.Get<ManagerCapacityModelSO>("ManagerCapacity");
  // Raises one of the two levels, so the refresh has to look each one up separately: speed from
  // row 1, capacity from row 4.
  DataManager::Set(DataName::PlayerCapacityLevel, 4);
  system->SetAllData(1);
  EXPECT_EQ(system->_officeIndex, 1);
  // The expected values come from the tables and not from literals, so rebalancing the data file
  // does not break this test.
  EXPECT_EQ(system->playerData->speed, speed->GetSpeedModel(1).Speed);
  EXPECT_EQ(system->playerData->capacity, capacity->GetCapacityModel(4).Capacity);
  // Compares pointers. Whoever holds the PlayerData record sees a refresh at once, which would be
  // lost if the system kept its own copy.
  EXPECT_EQ(system->playerData, assets.Get<PlayerData>("PlayerData"));  // shared, not copied

  // A system with a player record but no tables behind it. The refresh must log an error and
  // return, leaving the record's 7 in place.
  UpgradeSystem bare;
  bare.playerData = std::make_shared<PlayerData>(PlayerData{2.0f, 7});
  engine::LogCapture log;
  bare.SetAllData(1);
  EXPECT_TRUE(log.Contains("lvl is not defined", engine::LogLevel::Error));
  EXPECT_FALSE(bare.GetManagerModel().has_value());
  EXPECT_EQ(bare.playerData->capacity, 7);
}

// A saved level that no row covers (a hand-edited or damaged save) must not hand the player the not-found value -1
// as its speed or capacity: the player keeps what it has, and the log names the level and the table.
TEST_F(SavedLevels, ASavedLevelWithoutARowLeavesThePlayersValuesAlone) {
  // Runs the refresh twice with the damage on alternate sides, first speed and then capacity, to
  // show that one bad level does not stop the other from being applied.
  const UpgradeAssets assets = UpgradeAssets::Load();
  auto system = assets.Get<UpgradeSystem>("UpgradeSystem");
  auto capacity = assets.Get<ManagerCapacityModelSO>("ManagerCapacity");
  // Written straight into the record, so the check below can see that the refresh left this very
  // value alone.
  system->playerData->speed = 3.5f;
  // The shipped speed table has a max level of 5 and so rows 1 to 6, which leaves 99 without one.
  DataManager::Set(DataName::PlayerSpeedLevel, 99);
  DataManager::Set(DataName::PlayerCapacityLevel, 2);
  engine::LogCapture log;
  system->SetAllData(1);
  EXPECT_EQ(system->playerData->speed, 3.5f);
  EXPECT_EQ(system->playerData->capacity, capacity->GetCapacityModel(2).Capacity);  // the good level still applies
  EXPECT_TRUE(log.Contains("level 99", engine::LogLevel::Error));

  DataManager::Set(DataName::PlayerSpeedLevel, 1);
  DataManager::Set(DataName::PlayerCapacityLevel, 0);  // a level below every row
  // Holds the capacity that level 2 gave in the first refresh. The second refresh finds no row for
  // level 0 and has to leave it.
  const int kept = system->playerData->capacity;
  system->SetAllData(1);
  EXPECT_GT(system->playerData->speed, 0.0f);
  EXPECT_EQ(system->playerData->capacity, kept);
  // The same capture is still open and also holds the earlier message, but "level 99" does not
  // contain "level 0", so this must come from the second refresh.
  EXPECT_TRUE(log.Contains("level 0", engine::LogLevel::Error));
}

// The shipped data: every table loads, and the money follows the level plan (five purchasable levels, doubling
// from 200 over the first three; the last two are the late game's rungs, a minute or two of its income each; the
// first hire cheaper).
TEST(UpgradeData, ShippedFileLoads) {
  // Loads the data file the game itself uses, so a mistake in it fails here before it can fail at
  // start-up.
  const UpgradeAssets assets = UpgradeAssets::Load();
  auto speed = assets.Get<ManagerSpeedModelSO>("ManagerSpeed");
  EXPECT_EQ(speed->maxLevel, 5);
  // Indexed by level - 1: the price at level 3 is prices[2] = 800, which is what moving from level
  // 3 to 4 costs. A change to the price plan has to be made here too.
  const int prices[] = {200, 400, 800, 2400, 4800};
  for (int level = 1; level <= 5; ++level) EXPECT_EQ(speed->GetSpeedPrice(level), prices[level - 1]) << level;
  EXPECT_EQ(assets.Get<WorkerHrModelSO>("WorkerHire")->GetHrPrice(1), 100);
  auto cashier = assets.Get<CashierSpeedModelSO>("CashierSpeed");
  // The comparison runs downwards: the cashier's number falls as the level rises, unlike a moving
  // speed.
  EXPECT_LT(cashier->GetSpeedModel(6).Speed, cashier->GetSpeedModel(1).Speed);  // upgrades make it faster
  EXPECT_NE(assets.Find<WorkerData>("ToyWorkerData"), nullptr);
  EXPECT_NE(assets.Find<CashierData>("ShoeCashierData"), nullptr);
  EXPECT_EQ(assets.Find<WorkerData>("ToyCashierData"), nullptr);  // wrong kind
  // Get throws where Find answers with null, so Get suits assets the game cannot do without and
  // Find suits a question that may be answered no.
  EXPECT_THROW(assets.Get<PlayerData>("Nope"), engine::DataError);
}

// ---- the checks at load ----

json ValidDocument() {
  // The cases below reach into this document by index, so moving an entry changes what they
  // damage. Table 0 is Speed and table 1 is Capacity, whose rows stand in the order 2, 1 to show
  // that row order is free. The speed of 5 shows that a whole number is accepted where a fraction
  // is allowed.
  return json::parse(R"({
    "tables": [
      {"Id": "Speed", "Type": "ManagerSpeedModelSO", "maxLevel": 2, "Name": "Speed", "Icon": "i", "Currency": "c",
       "AdSp": "a", "AdTxt": "t",
       "list": [{"level": 1, "Speed": 4.0, "NextPrice": 200}, {"level": 2, "Speed": 5, "NextPrice": 400},
                {"level": 3, "Speed": 6.0, "NextPrice": 0}]},
      {"Id": "Capacity", "Type": "ManagerCapacityModelSO", "MaxLevel": 1, "Name": "Capacity", "Icon": "i",
       "Currency": "c", "AdSp": "a", "AdTxt": "t",
       "list": [{"level": 2, "Capacity": 4, "NextPrice": 0}, {"level": 1, "Capacity": 3, "NextPrice": 200}]}
    ],
    "composites": [
      {"Id": "Player", "Type": "ManagerModelSO", "managerSpeedModelSO": "Speed", "managerCapacityModelSO": "Capacity"}
    ],
    "records": [{"Id": "PlayerData", "Type": "PlayerData", "speed": 4.0, "capacity": 3}]
  })");
}

// Makes one change per case to a valid document and expects a DataError whose text leads to the
// spot. The messages are part of what is tested, so rewording one in the loader means changing it
// here.
TEST(UpgradeData, MalformedFilesAreRefusedNamingTheFileTableAndLevel) {
  struct Case {
    const char* name;
    std::function<void(json&)> damage;
    // A part of the expected text. Most cases leave out the "tables.json: " prefix, which the loop
    // checks separately for each of them.
    const char* message;
  };
  // Some changes break two rules at once, and the message fixes which one is reported. Turning
  // level 3 into 7 also leaves level 3 without a row, yet the row outside 1 to 3 has to be named.
  // An entry whose level or Id cannot be read is named by its position, counted from 1: "row 1",
  // "table 2 of 'tables'".
  const Case cases[] = {
      {"a level missing", [](json& d) { d["tables"][0]["list"].erase(1); },
       "tables.json: table 'Speed': level 2: no row (rows must cover every level from 1 to maxLevel + 1 = 3)"},
      {"the final row missing", [](json& d) { d["tables"][0]["maxLevel"] = 3; },
       "table 'Speed': level 4: no row"},
      {"a duplicate level", [](json& d) { d["tables"][1]["list"][1]["level"] = 2; },
       "tables.json: table 'Capacity': level 2: a second row for this level"},
      {"a level above max + 1", [](json& d) { d["tables"][0]["list"][2]["level"] = 7; },
       "table 'Speed': level 7: outside the table's levels 1 to 3"},
      {"a text for a speed", [](json& d) { d["tables"][0]["list"][1]["Speed"] = "fast"; },
       "table 'Speed': level 2: field \"Speed\": expected a number above 0, got \"fast\""},
      {"a fraction for a capacity", [](json& d) { d["tables"][1]["list"][0]["Capacity"] = 4.5; },
       "table 'Capacity': level 2: field \"Capacity\": expected a whole number in 1..2147483647, got 4.5"},
      {"a negative price", [](json& d) { d["tables"][0]["list"][0]["NextPrice"] = -5; },
       "table 'Speed': level 1: field \"NextPrice\": expected a whole number in 0..2147483647, got -5"},
      {"a missing value", [](json& d) { d["tables"][0]["list"][0].erase("Speed"); },
       "table 'Speed': level 1: field \"Speed\": missing"},
      {"a text for a level", [](json& d) { d["tables"][0]["list"][0]["level"] = "one"; },
       "table 'Speed': row 1: field \"level\": expected a whole number"},
      {"the wrong max-level member", [](json& d) {
         // The spelling depends on the table type: maxLevel for the speed table, MaxLevel for the
         // capacity table. After this swap the right member is missing too, but the message must
         // name the unknown one, which points at the mistake.
         d["tables"][1].erase("MaxLevel");
         d["tables"][1]["maxLevel"] = 1;
       },
       "table 'Capacity': field \"maxLevel\": unknown field (a typo?)"},
      {"the max-level member missing", [](json& d) { d["tables"][1].erase("MaxLevel"); },
       "table 'Capacity': field \"MaxLevel\": missing"},
      {"an unknown table type", [](json& d) { d["tables"][0]["Type"] = "SpeedTable"; },
       "table 'Speed': field \"Type\": unknown table Type \"SpeedTable\""},
      {"rows not a list", [](json& d) { d["tables"][0]["list"] = json::object(); },
       "table 'Speed': field \"list\": expected a list, got {}"},
      {"a composite naming nothing", [](json& d) { d["composites"][0]["managerSpeedModelSO"] = "Speeed"; },
       "composite 'Player': field \"managerSpeedModelSO\": names \"Speeed\", which is no ManagerSpeedModelSO table"},
      {"a composite naming the wrong kind", [](json& d) { d["composites"][0]["managerSpeedModelSO"] = "Capacity"; },
       "composite 'Player': field \"managerSpeedModelSO\": names \"Capacity\""},
      {"a record of the wrong type", [](json& d) { d["records"][0]["capacity"] = "three"; },
       "record 'PlayerData': field \"capacity\": expected a whole number in 0..2147483647, got \"three\""},
      {"a duplicate id", [](json& d) { d["records"][0]["Id"] = "Speed"; },
       "record 'Speed': field \"Id\": a second asset with this Id"},
      {"no id", [](json& d) { d["tables"][1].erase("Id"); }, "table 2 of 'tables': field \"Id\": missing"},
      {"a misspelt member", [](json& d) { d["tables"][0]["Icn"] = "i"; },
       "table 'Speed': field \"Icn\": unknown field (a typo?)"},
      {"a misspelt row member", [](json& d) { d["tables"][0]["list"][0]["Sped"] = 1.0; },
       "table 'Speed': level 1: field \"Sped\": unknown field (a typo?)"},
      {"a misspelt section", [](json& d) { d["record"] = json::array(); },
       "the top level: field \"record\": unknown field (a typo?)"},
      {"a section not a list", [](json& d) { d["records"] = 3; },
       "the top level: field \"records\": expected a list, got 3"},
      {"an entry not an object", [](json& d) { d["records"][0] = "PlayerData"; },
       "record 1 of 'records': expected an object, got \"PlayerData\""},
      {"a speed too large for a float", [](json& d) { d["records"][0]["speed"] = 1e39; },
       "record 'PlayerData': field \"speed\": expected a number from 0, got 1e+39"},
  };
  // The undamaged document has to load first. If it did not, the refusals below could come from a
  // fault they all share.
  EXPECT_NO_THROW(UpgradeAssets::FromJson(ValidDocument(), "tables.json"));
  {
    json notes = ValidDocument();  // keys starting with '_' are notes, at every level
    notes["_comment"] = "x";
    notes["tables"][0]["_units"] = "x";
    // A number this time: a note may hold any of these value types, since the leading underscore
    // alone exempts it from the unknown-field check that catches "Sped" and "Icn".
    notes["tables"][0]["list"][0]["_why"] = 1;
    EXPECT_NO_THROW(UpgradeAssets::FromJson(notes, "tables.json"));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new document for each case, so that one case's damage does not carry over into the next.
    json doc = ValidDocument();
    c.damage(doc);
    try {
      // Only engine::DataError is caught below. An exception of the JSON library that got through
      // the loader would escape and fail the test, so the loader has to turn such errors into its
      // own.
      UpgradeAssets::FromJson(doc, "tables.json");
      // Reached only when nothing was thrown. It records the failure and lets the loop go on to
      // the remaining cases.
      ADD_FAILURE() << "accepted";
    } catch (const engine::DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // rfind with position 0 can match only at the very start, so a result of 0 means that the
      // text begins with the file's name.
      EXPECT_EQ(std::string(e.what()).rfind("tables.json: ", 0), 0u) << e.what();
    }
  }
}

TEST(UpgradeData, BadJsonNamesTheFile) {
  fixtures::TempDir dir("tables-json");
  // Cut off with the list and the object still open, so the parser itself fails before any check
  // of the tables can run.
  fixtures::WriteBytes(dir / "broken.json", "{\"tables\": [");
  // Ties an asset name to the broken file, because Load takes a name and not a path. The two
  // differ, so finding "broken.json" in the message proves that the file was named and not just
  // the asset.
  engine::Assets::Register("broken_tables", dir / "broken.json");
  try {
    UpgradeAssets::Load("broken_tables");
    ADD_FAILURE() << "accepted";
  } catch (const engine::DataError& e) {
    EXPECT_NE(std::string(e.what()).find("broken.json"), std::string::npos) << e.what();
  }
  // Registrations are shared by the whole process. This line is reached whether the load threw a
  // DataError or was accepted, so later tests do not find a name that leads into a removed
  // directory.
  engine::Assets::ResetRegistrations();
}

}  // namespace
