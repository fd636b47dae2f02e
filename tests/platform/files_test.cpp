// The platform's files: SDL_RWops reads what a folder reader would and tells missing from unreadable, and the data
// folder search lets a developer's SHOPGAME_DATA win, refuses one that is not a folder, and names what it looked at
// when nothing is found. (The folder beside the executable is what every run of build/*/shopgame uses; the
// install prefix is covered by the installed-copy test.)
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixtures/temp_dir.h"

namespace {

// Sets or clears SHOPGAME_DATA for one test and puts the old value back.
class DataOverride {
 public:
  explicit DataOverride(const char* value) {
    if (const char* old = std::getenv("SHOPGAME_DATA")) old_ = old, had_ = true;
    if (value) setenv("SHOPGAME_DATA", value, 1);
    else unsetenv("SHOPGAME_DATA");
  }
  ~DataOverride() {
    if (had_) setenv("SHOPGAME_DATA", old_.c_str(), 1);
    else unsetenv("SHOPGAME_DATA");
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(RwopsSource, ReadsWholeFilesAndTellsMissingFromUnreadable) {
  fixtures::TempDir dir("rwops-test");
  std::string big(100000, 'x');
  big[99999] = '!';
  fixtures::WriteBytes(dir / "big.json", big);
  std::filesystem::create_directories(dir / "fonts");
  fixtures::WriteBytes(dir / "fonts" / "empty.ttf", "");
  const platform::RwopsSource source(dir.Path().string() + "/");
  EXPECT_EQ(source.Read("big.json"), big);
  EXPECT_EQ(source.Read("fonts/empty.ttf"), std::string());
  EXPECT_EQ(source.Read("absent.json"), std::nullopt);
  EXPECT_EQ(source.Where("fonts/empty.ttf"), (dir / "fonts" / "empty.ttf").string());
  EXPECT_THROW(source.Read("fonts"), engine::DataError);
  if (geteuid() != 0) {  // root reads anything
    fixtures::WriteBytes(dir / "locked.json", "{}");
    chmod((dir / "locked.json").c_str(), 0);
    try {
      source.Read("locked.json");
      ADD_FAILURE() << "read a file without permission";
    } catch (const engine::DataError& e) {
      EXPECT_EQ(std::string(e.what()).rfind((dir / "locked.json").string() + ": cannot open", 0), 0u) << e.what();
    }
  }
}

TEST(DataFolder, TheDevelopersOverrideWinsAndMustBeAFolder) {
  fixtures::TempDir dir("data-folder-test");
  fixtures::WriteBytes(dir / "file", "x");
  struct Case {
    const char* name;
    std::string value;  // SHOPGAME_DATA; "<unset>" clears it
    bool found;
    std::string folderOrError;
    bool badInput;
  } cases[] = {
      {"a folder", dir.Path().string(), true, dir.Path().string(), false},
      {"a file", (dir / "file").string(), false,
       "SHOPGAME_DATA=" + (dir / "file").string() + ": not a folder (unset it to use the game's own data)", true},
      {"nothing there", (dir / "none").string(), false,
       "SHOPGAME_DATA=" + (dir / "none").string() + ": not a folder (unset it to use the game's own data)", true},
      // The test program has no data beside it or in a prefix: both places are named.
      {"unset", "<unset>", false, "cannot find the game's data: neither ", false},
      {"empty counts as unset", "", false, "cannot find the game's data: neither ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataOverride env(c.value == "<unset>" ? nullptr : c.value.c_str());
    std::string error;
    bool badInput = true;
    const auto found = platform::FindDataFolder(error, badInput);
    ASSERT_EQ(found.has_value(), c.found) << error;
    EXPECT_EQ(badInput, c.badInput);
    if (found) {
      EXPECT_EQ(found->folder, c.folderOrError);
      EXPECT_EQ(found->foundBy, "SHOPGAME_DATA");
    } else {
      EXPECT_EQ(error.rfind(c.folderOrError, 0), 0u) << error;
    }
    if (!found && !c.badInput) {
      EXPECT_NE(error.find("/data nor "), std::string::npos) << error;
      EXPECT_NE(error.find("share/shopgame is a folder"), std::string::npos) << error;
    }
  }
}

}  // namespace
