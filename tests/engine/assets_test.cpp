// Data assets by address: paths, JSON loading and the errors a data author sees.
#include "engine/core/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"

namespace engine {
namespace {

// Follows an address through Assets to a path, to file text and to parsed JSON, and pins the
// DataError wording at the points where that fails. Registrations, data root and installed source
// are static state shared by the tests. The fixture clears the first two after each test, while
// the one test that swaps the source puts it back itself. Files are written into a temporary
// folder owned by the fixture.
class AssetsTest : public ::testing::Test {
 protected:
  // Runs before dir_ is destroyed, so the data root no longer names the folder by then.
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
  // Written after the first Exists call, so the earlier miss must not be remembered.
  fixtures::WriteBytes(dir_ / "EconomyConfiguraion.json", R"({"currencies": []})");
  EXPECT_TRUE(Assets::Exists("EconomyConfiguraion"));
  EXPECT_TRUE(Assets::LoadJson("EconomyConfiguraion")["currencies"].is_array());

  // Both comment styles must be skipped by the parser. The .txt name shows that a registered path
  // is used whole, with no .json added.
  fixtures::WriteBytes(dir_ / "elsewhere.txt",
                       "// units: seconds\n{\"delay\": 0.8 /* per box, > 0 */, \"name\": \"shelf\"}\n");
  Assets::Register("Shelf", dir_ / "elsewhere.txt");
  EXPECT_EQ(Assets::PathOf("Shelf"), dir_ / "elsewhere.txt");
  const nlohmann::json j = Assets::LoadJson("Shelf");
  EXPECT_DOUBLE_EQ(j["delay"].get<double>(), 0.8);
  EXPECT_EQ(j["name"], "shelf");

  // Drops only the registrations: the data root stays, so the address maps under it again.
  Assets::ResetRegistrations();
  EXPECT_EQ(Assets::PathOf("Shelf"), dir_ / "Shelf.json");
}

// Every shipped file is read through the installed source: addresses, plain names (the fonts) and the names in
// messages all come from it, and a test's data root sits in front of it until it is cleared.
TEST_F(AssetsTest, ReadsGoThroughTheInstalledSource) {
  class Recording final : public AssetSource {
   public:
    std::optional<std::string> Read(std::string_view name) const override {
      // Logged before the lookup, so misses are recorded too; Read is const, hence the mutable
      // list.
      reads.emplace_back(name);
      if (name == "Table.json") return std::string(R"({"rows": 3})");
      // The length is given because the first byte is zero, which would end a plain C string at
      // once.
      if (name == "fonts/Face.ttf") return std::string("\x00\x01", 2);
      return std::nullopt;
    }
    std::string Where(std::string_view name) const override { return "pack:" + std::string(name); }
    mutable std::vector<std::string> reads;
  };
  const std::shared_ptr<const AssetSource> before = Assets::Source();
  auto source = std::make_shared<Recording>();
  Assets::SetSource(source);

  EXPECT_EQ(Assets::LoadJson("Table")["rows"], 3);
  EXPECT_EQ(Assets::PathOf("Table"), "pack:Table.json");
  EXPECT_TRUE(Assets::Exists("Table"));
  EXPECT_FALSE(Assets::Exists("Other"));
  EXPECT_EQ(Assets::ReadFile("fonts/Face.ttf"), std::string("\x00\x01", 2));
  EXPECT_EQ(Assets::ReadFile("fonts/None.ttf"), std::nullopt);
  try {
    Assets::LoadJson("Other");
    // Records the failure and carries on, where FAIL would return and leave this test's source
    // installed for later tests.
    ADD_FAILURE() << "expected DataError";
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "pack:Other.json: not found");
  }
  // PathOf adds no entry, since it needs only Where. Addresses arrive with .json appended,
  // ReadFile names unchanged.
  EXPECT_EQ(source->reads, (std::vector<std::string>{"Table.json", "Table.json", "Other.json", "fonts/Face.ttf",
                                                     "fonts/None.ttf", "Other.json"}));

  // A test's folder is read in front of the source, and clearing it goes back to the source.
  Assets::SetDataRoot(dir_.Path());
  EXPECT_EQ(Assets::PathOf("Table"), dir_ / "Table.json");
  // The folder hides the source completely: a name it lacks is not then looked up in the source.
  EXPECT_FALSE(Assets::Exists("Table"));
  Assets::SetDataRoot({});
  EXPECT_TRUE(Assets::Exists("Table"));

  Assets::SetSource(nullptr);
  try {
    Assets::LoadJson("Table");
    ADD_FAILURE() << "expected DataError";
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "Table.json: no data folder was found to read it from");
  }
  Assets::SetSource(before);
}

TEST_F(AssetsTest, FolderSourceTellsMissingFromUnreadable) {
  const FolderSource folder(dir_.Path());
  EXPECT_EQ(folder.Read("absent.json"), std::nullopt);
  std::filesystem::create_directories(dir_ / "sub");
  fixtures::WriteBytes(dir_ / "sub" / "here.json", "{}");
  EXPECT_EQ(folder.Read("sub/here.json"), "{}");
  EXPECT_EQ(folder.Where("sub/here.json"), (dir_ / "sub" / "here.json").string());
  try {
    folder.Read("sub");
    ADD_FAILURE() << "a folder read as a file";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()), (dir_ / "sub").string() + ": is a directory, not a file");
  }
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
  // Lines and columns count from 1. In the second text, 11 characters are read, so the unexpected
  // end is at column 12.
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
    // Overwrites the same file each round, so LoadJson has to read it afresh.
    fixtures::WriteBytes(dir_ / "bad.json", c.text);
    try {
      Assets::LoadJson("Bad");
      FAIL() << "parsed bad JSON";
    } catch (const DataError& e) {
      const std::string msg = e.what();
      // Searching backwards from position 0 can match only at the start, making this a prefix
      // test.
      EXPECT_EQ(msg.rfind((dir_ / "bad.json").string() + c.place, 0), 0u) << msg;
      EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
      // The JSON library's own exception tag must not reach the data author.
      EXPECT_EQ(msg.find("json.exception"), std::string::npos) << msg;
    }
  }
}

}  // namespace
}  // namespace engine
