// The program's game scene, end to end: a first headless run in an empty data directory leaves the first-start
// save file and preference keys; a second run loads them and writes nothing; malformed level data stops the run
// with the file named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/run_game.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;


// Runs the game headless for a second of game time; returns the exit status. Output goes to <dir>/out.txt.
int RunGame(const fs::path& dataDir, const fs::path& out, const std::string& env = "") {
  const std::string cmd = env + " " + SHOPGAME_BINARY + std::string(" --headless --data-dir '") + dataDir.string() +
                          "' --seconds 1 --fixed-dt 0.0166667 > '" + out.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ino_t Inode(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

int Pref(const fs::path& dataDir, const char* key) {
  engine::Preferences::Open(dataDir / "prefs.db");
  const int v = engine::Preferences::Instance().GetInt(key, -7);
  engine::Preferences::Close();
  return v;
}

TEST(GameStartup, FirstRunCreatesTheSaveAndASecondRunOnlyLoadsIt) {
  fixtures::TempDir tmp("startup-test");
  const fs::path data = tmp / "data";
  ASSERT_EQ(RunGame(data, tmp / "first.txt"), 0) << fixtures::ReadBytes(tmp / "first.txt");
  EXPECT_EQ(fixtures::ReadBytes(data / "Data"), fixtures::kFirstRunSave);
  EXPECT_EQ(Pref(data, "Initialized"), 1);
  EXPECT_EQ(Pref(data, "first_interaction_of_the_game"), 1);

  const ino_t file = Inode(data / "Data");
  // The first start's saves may reach the disk as one write (the storage thread coalesces them): then there is no
  // earlier copy to keep.
  const bool hadBackup = fs::exists(data / "Data.bak");
  const std::string backup = hadBackup ? fixtures::ReadBytes(data / "Data.bak") : std::string();
  ASSERT_EQ(RunGame(data, tmp / "second.txt"), 0) << fixtures::ReadBytes(tmp / "second.txt");
  EXPECT_EQ(Inode(data / "Data"), file);  // not rewritten: every save replaces the file
  EXPECT_EQ(fixtures::ReadBytes(data / "Data"), fixtures::kFirstRunSave);
  ASSERT_EQ(fs::exists(data / "Data.bak"), hadBackup);
  if (hadBackup) {
    EXPECT_EQ(fixtures::ReadBytes(data / "Data.bak"), backup);
  }
  const std::string log = fixtures::ReadBytes(tmp / "second.txt");
  EXPECT_EQ(log.find("saved game"), std::string::npos) << log;  // nothing recovered, nothing recreated
  EXPECT_EQ(log.find("could not be saved"), std::string::npos) << log;
}

TEST(GameStartup, MalformedLevelDataStopsTheRunNamingTheFile) {
  fixtures::TempDir tmp("startup-bad-data");
  fs::create_directories(tmp / "assets");
  fixtures::WriteBytes(tmp / "assets" / "upgrade_tables.json", R"({"tables": [{"Id": "X", "Type": "Nope"}]})");
  const int status = RunGame(tmp / "data", tmp / "out.txt", "SHOPGAME_DATA='" + (tmp / "assets").string() + "'");
  const std::string out = fixtures::ReadBytes(tmp / "out.txt");
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("upgrade_tables.json: table 'X': field \"Type\": unknown table Type \"Nope\""),
            std::string::npos)
      << out;
}

// A malformed economy catalogue is noticed before the saved game is touched: the run stops with the file named
// and a non-zero status, and the existing save and preference store are left byte for byte.
TEST(GameStartup, MalformedEconomyCatalogueStopsTheStartAndTouchesNoSave) {
  fixtures::TempDir tmp("startup-bad-catalogue");
  const fs::path data = tmp / "data";
  ASSERT_EQ(RunGame(data, tmp / "first.txt"), 0) << fixtures::ReadBytes(tmp / "first.txt");
  const std::string save = fixtures::ReadBytes(data / "Data");
  const bool hadBackup = fs::exists(data / "Data.bak");  // the first start's saves may have been one write
  const std::string backup = hadBackup ? fixtures::ReadBytes(data / "Data.bak") : std::string();
  const std::string prefs = fixtures::ReadBytes(data / "prefs.db");

  fs::copy(fs::path(SHOPGAME_SOURCE_DATA), tmp / "assets", fs::copy_options::recursive);
  fixtures::WriteBytes(tmp / "assets" / "EconomyConfiguraion.json", R"({"EconomyItems": [{"Type": "CURRENCY"}],)");
  const int status = RunGame(data, tmp / "out.txt", "SHOPGAME_DATA='" + (tmp / "assets").string() + "'");
  const std::string out = fixtures::ReadBytes(tmp / "out.txt");
  EXPECT_NE(status, 0) << out;
  EXPECT_NE(out.find("EconomyConfiguraion.json"), std::string::npos) << out;
  EXPECT_EQ(fixtures::ReadBytes(data / "Data"), save);
  ASSERT_EQ(fs::exists(data / "Data.bak"), hadBackup);
  if (hadBackup) {
    EXPECT_EQ(fixtures::ReadBytes(data / "Data.bak"), backup);
  }
  EXPECT_EQ(fixtures::ReadBytes(data / "prefs.db"), prefs);
}

// One copy of the game per data folder: a second one refuses with exit status 2 and says why.
TEST(GameStartup, ASecondCopyOnTheSameDataFolderRefuses) {
  fixtures::TempDir tmp("startup-lock");
  const fs::path data = tmp / "data";
  fs::create_directories(data);
  std::string error;
  auto held = engine::DataDirLock::Acquire(data, error);
  ASSERT_TRUE(held) << error;
  const int status = RunGame(data, tmp / "out.txt");
  const std::string out = fixtures::ReadBytes(tmp / "out.txt");
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("already using the data folder " + data.string()), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(data / "Data")) << "the refused copy wrote a save";
  held.reset();
  EXPECT_EQ(RunGame(data, tmp / "out2.txt"), 0) << fixtures::ReadBytes(tmp / "out2.txt");
}

// What a player tries first with a damaged store is deleting it; a store cut to one byte is what a full disk or a
// bad copy leaves. Neither may cost the shop: the save is loaded (and said), never replaced by the defaults.
TEST(GameStartup, ALostOrCutPreferenceStoreKeepsTheSavedShop) {
  for (const char* damage : {"deleted", "one byte"}) {
    SCOPED_TRACE(damage);
    fixtures::TempDir tmp("startup-lost-prefs");
    const fs::path data = tmp / "data";
    ASSERT_EQ(RunGame(data, tmp / "first.txt"), 0) << fixtures::ReadBytes(tmp / "first.txt");
    std::string saved = fixtures::kFirstRunSave;
    saved.replace(saved.find(R"({"key":0,"value":1})"), 19, R"({"key":0,"value":3})");
    fixtures::WriteBytes(data / "Data", saved);
    for (const char* f : {"prefs.db", "prefs.db-wal", "prefs.db-shm"}) fs::remove(data / f);
    if (std::string(damage) == "one byte") fixtures::WriteBytes(data / "prefs.db", "S");

    ASSERT_EQ(RunGame(data, tmp / "out.txt"), 0) << fixtures::ReadBytes(tmp / "out.txt");
    const std::string out = fixtures::ReadBytes(tmp / "out.txt");
    EXPECT_NE(out.find("was loaded instead of starting again"), std::string::npos) << out;
    EXPECT_EQ(fixtures::ReadBytes(data / "Data"), saved);
    EXPECT_EQ(Pref(data, "Initialized"), 1);
  }
}

}  // namespace
