// Data assets by address: paths, JSON loading and the errors a data author sees.
#include "engine/core/assets.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/temp_dir.h"

namespace engine {
namespace {

class AssetsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Assets::ResetRegistrations();
    Assets::SetDataRoot({});
  }
  fixtures::TempDir dir_{"assets-test"};
};

TEST_F(AssetsTest, AddressesMapUnderTheRootUnlessRegistered) {
  Assets::SetDataRoot(dir_.Path());
  EXPECT_EQ(Assets::PathOf("EconomyConfiguraion"), dir_ / "EconomyConfiguraion.json");
  EXPECT_FALSE(Assets::Exists("EconomyConfiguraion"));
  fixtures::WriteBytes(dir_ / "EconomyConfiguraion.json", R"({"currencies": []})");
  EXPECT_TRUE(Assets::Exists("EconomyConfiguraion"));
  EXPECT_TRUE(Assets::LoadJson("EconomyConfiguraion")["currencies"].is_array());

  fixtures::WriteBytes(dir_ / "elsewhere.txt",
                       "// units: seconds\n{\"delay\": 0.8 /* per box, > 0 */, \"name\": \"shelf\"}\n");
  Assets::Register("Shelf", dir_ / "elsewhere.txt");
  EXPECT_EQ(Assets::PathOf("Shelf"), dir_ / "elsewhere.txt");
  const nlohmann::json j = Assets::LoadJson("Shelf");
  EXPECT_DOUBLE_EQ(j["delay"].get<double>(), 0.8);
  EXPECT_EQ(j["name"], "shelf");

  Assets::ResetRegistrations();
  EXPECT_EQ(Assets::PathOf("Shelf"), dir_ / "Shelf.json");
}

TEST_F(AssetsTest, DataRootComesFromTheEnvironmentElseTheSourceTree) {
  const char* old = std::getenv("SHOPGAME_DATA");
  const std::string saved = old ? old : "";
  setenv("SHOPGAME_DATA", "/some/data", 1);
  EXPECT_EQ(Assets::DataRoot(), "/some/data");
  unsetenv("SHOPGAME_DATA");
  EXPECT_EQ(Assets::DataRoot(), SHOPGAME_DATA_ROOT);
  if (old) setenv("SHOPGAME_DATA", saved.c_str(), 1);
}

TEST_F(AssetsTest, MissingFileIsNamed) {
  Assets::Register("Levels", dir_ / "levels.json");
  try {
    Assets::LoadJson("Levels");
    FAIL() << "expected DataError";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()), (dir_ / "levels.json").string() + ": not found");
  }
}

TEST_F(AssetsTest, BadJsonNamesFileLineAndColumn) {
  struct Case {
    const char* text;
    const char* place;   // ":line:column:" expected after the file name
    const char* reason;  // part of the parser's explanation
  } cases[] = {
      {"{\n  \"a\": 1,\n  \"b\": }\n", ":3:8:", "unexpected '}'"},
      {"{\"a\": [1, 2", ":1:12:", "end of input"},
      {"", ":1:1:", "end of input"},
      {"{\"a\": 1}\n{\"b\": 2}", ":2:1:", "expected end of input"},
  };
  Assets::Register("Bad", dir_ / "bad.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fixtures::WriteBytes(dir_ / "bad.json", c.text);
    try {
      Assets::LoadJson("Bad");
      FAIL() << "parsed bad JSON";
    } catch (const DataError& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind((dir_ / "bad.json").string() + c.place, 0), 0u) << msg;
      EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
      EXPECT_EQ(msg.find("json.exception"), std::string::npos) << msg;
    }
  }
}

}  // namespace
}  // namespace engine
