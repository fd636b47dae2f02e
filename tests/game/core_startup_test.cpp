// The program's game scene, end to end: a first headless run in an empty data directory leaves the first-start
// save file and preference keys; a second run loads them and writes nothing; malformed level data stops the run
// with the file named.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/storage/preferences.h"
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
  const std::string backup = fixtures::ReadBytes(data / "Data.bak");
  ASSERT_EQ(RunGame(data, tmp / "second.txt"), 0) << fixtures::ReadBytes(tmp / "second.txt");
  EXPECT_EQ(Inode(data / "Data"), file);  // not rewritten: every save replaces the file
  EXPECT_EQ(fixtures::ReadBytes(data / "Data"), fixtures::kFirstRunSave);
  EXPECT_EQ(fixtures::ReadBytes(data / "Data.bak"), backup);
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

}  // namespace
