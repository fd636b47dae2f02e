// The economy catalogue: the game's own catalogue file, lookups by kind and id, the library's model registry, and
// the refusal of malformed catalogue files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "economy_fixture.h"
#include "engine/core/assets.h"
#include "game/economy/simulation.h"

namespace {

namespace fs = std::filesystem;
using namespace Nubra::Economy;
using namespace Nubra::Economy::Model;
using economy_testing::EconomyFixture;

// Turns a list into its ids in the same order, so one comparison checks both content and order. A
// null entry becomes "<empty>" instead of being dereferenced.
template <class T>
std::vector<std::string> Ids(const std::vector<std::shared_ptr<T>>& list) {
  std::vector<std::string> ids;
  for (auto& e : list) ids.push_back(e ? e->Id : "<empty>");
  return ids;
}

// ---- The game's catalogue ----------------------------------------------------------------------------------------

TEST(GameCatalogue, HoldsTheMoneyCurrencyTheTokenAndOneItemPerUnlockZone) {
  // The loaded catalogue is shared state. Resetting it first makes Load read the game's own file
  // rather than hand back what an earlier test left behind.
  Configuration::ResetForTests();
  Configuration& c = Configuration::Load();  // data/EconomyConfiguraion.json

  auto money = c.GetCurrency("moneycurrency");
  ASSERT_TRUE(money);
  EXPECT_EQ(money->Initial, 200);
  EXPECT_FALSE(money->Infinite);
  EXPECT_GE(money->Max, 1'000'000);

  auto token = c.GetCurrencyExchangeItem("money_token");
  ASSERT_TRUE(token);
  // Comparing shared pointers compares addresses, so this proves that the token refers to the
  // loaded currency itself and not to an equal copy.
  EXPECT_EQ(token->CurrenncyItem, money);
  EXPECT_EQ(token->Amount, 50);

  // The zones of the level and their prices, as tuned with the autoplay bot (the shoe shop at about eleven minutes).
  const std::map<std::string, int> expected = {
      {"toy_circle_stand", 100},    {"toy_cashier", 100},          {"toy_cross_stand", 500},
      {"toy_straight_stand_x", 800}, {"toy_cashier_worker", 1500}, {"toy_straight_stand_z", 2000},
      {"manager_room", 5000},       {"shoeshopzone", 9000},        {"shoe_girl_stand", 3000},
      {"shoe_boy_stand", 6000},     {"shoe_cashier", 1500},        {"shoe_cashier_worker", 4500}};
  for (auto& [id, price] : expected) {
    auto item = c.GetPlayerInventoryItem(id);
    ASSERT_TRUE(item) << id;
    // Both references must be present before the price is read on the next line. The assertion
    // ends the test here instead of letting it dereference null.
    ASSERT_TRUE(item->Price && item->ItemDeifnition) << id;
    EXPECT_EQ(item->Price->Amount, price) << id;
  }
  int scenery = 0;
  for (auto& item : c.GetPlayerInventoryItems()) {
    EXPECT_FALSE(item->Name.empty()) << item->Id;
    EXPECT_EQ(item->Price->CurrenncyItem, money) << item->Id;
    EXPECT_GE(item->Price->Amount, 20) << item->Id;
    // With the prices in the table above, a scenery item has to cost at least 800 and less than
    // 5000.
    if (item->ItemDeifnition->Id == "scenery") {
      ++scenery;
      // Decoration for the second half of the game, a rung of its ladder of purchases: dearer than the first
      // stands, cheaper than the manager's room at the top (each rung is a few minutes of income at most).
      EXPECT_GE(item->Price->Amount, c.GetPlayerInventoryItem("toy_straight_stand_x")->Price->Amount) << item->Id;
      EXPECT_LT(item->Price->Amount, c.GetPlayerInventoryItem("manager_room")->Price->Amount) << item->Id;
    }
  }
  // Without a minimum count, the range checks in the loop would also pass for a catalogue that
  // holds no scenery.
  EXPECT_GE(scenery, 2);
  // The starting money buys the first stand and the first cashier, which the tutorial leads to.
  EXPECT_EQ(c.GetPlayerInventoryItem("toy_circle_stand")->Price->Amount +
                c.GetPlayerInventoryItem("toy_cashier")->Price->Amount,
            money->Initial);
  // Drops the game's catalogue so that a later test does not start with it.
  Configuration::ResetForTests();
}

// ---- Lookups -----------------------------------------------------------------------------------------------------

class CatalogueLookups : public EconomyFixture {};

// The id lists are compared in full, so an entry that is missing, added or moved within the
// fixture's catalogue fails here. The checks after them compare pointers, because code that holds
// a definition relies on references leading to the same object a lookup returns.
TEST_F(CatalogueLookups, FilterByKindInAuthoredOrderAndResolveReferencesToTheSameObjects) {
  Configuration& c = Catalogue();
  EXPECT_EQ(Ids(c.GetCurrencies()), (std::vector<std::string>{"gold", "gems", "big"}));
  EXPECT_EQ(Ids(c.GetInventoryItems()), (std::vector<std::string>{"stand", "room"}));
  EXPECT_EQ(Ids(c.GetCurrencyExchangeItems()), (std::vector<std::string>{"gold_10", "gems_2", "price_a", "price_b"}));
  EXPECT_EQ(Ids(c.GetPlayerInventoryItems()), (std::vector<std::string>{"item_a", "item_b", "item_c"}));
  EXPECT_EQ(Ids(c.GetRewardItems()), (std::vector<std::string>{"reward_gold", "reward_item", "reward_empty"}));

  auto a = c.GetPlayerInventoryItem("item_a");
  EXPECT_EQ(a->Price, c.GetCurrencyExchangeItem("price_a"));
  EXPECT_EQ(a->ItemDeifnition, c.GetInventoryItem("stand"));
  EXPECT_EQ(a->Price->CurrenncyItem, c.GetCurrency("gold"));
  EXPECT_EQ(c.GetPlayerInventoryItem("item_c")->Price, a->Price) << "two items may share one price entry";
  auto gift = c.GetRewardItem("reward_gold");
  EXPECT_EQ(Ids(gift->Currency), (std::vector<std::string>{"gold_10", "gems_2"}));
  EXPECT_EQ(gift->Inventory.at(0), c.GetPlayerInventoryItem("item_b"));

  // This goes from a definition back to the items that refer to it. Nothing has been bought in
  // this test, so the result covers catalogue items, owned or not; item_b is left out because its
  // definition is another one.
  EXPECT_EQ(Ids(c.GetInventoryItem("stand")->GetAllPlayersInventoryItems()),
            (std::vector<std::string>{"item_a", "item_c"}));
}

// The ids in the first five checks do exist in the fixture's catalogue, but under another kind. A
// lookup therefore has to match the kind as well as the id, and it answers with null rather than
// an object of the wrong class.
TEST_F(CatalogueLookups, AnIdOfAnotherKindFindsNothing) {
  Configuration& c = Catalogue();
  EXPECT_FALSE(c.GetCurrencyExchangeItem("gold"));
  EXPECT_FALSE(c.GetCurrency("gold_10"));
  EXPECT_FALSE(c.GetPlayerInventoryItem("price_a"));
  EXPECT_FALSE(c.GetInventoryItem("item_a"));
  EXPECT_FALSE(c.GetRewardItem("item_b"));
  EXPECT_FALSE(c.GetCurrency("Gold")) << "ids compare case-sensitively";
  EXPECT_FALSE(c.GetCurrency(""));
}

// A class that reports a kind text without being of the class that goes with it.
class Impostor : public ExchangeItemDefinition {
 public:
  // Returning the text of CurrencyExchangeItem while deriving from the base class alone makes the
  // kind filter accept an object that cannot be converted to that class.
  std::string_view Type() const override { return kCurrencyExchangeItemType; }
};

TEST_F(CatalogueLookups, AddedItemsShowUpUnderTheirKindAndTheFirstOfTwoEqualIdsWins) {
  // A configuration built directly is separate from the one the fixture loads, so it starts with
  // no entries and changes to it do not reach the shared catalogue.
  Configuration c;
  EXPECT_TRUE(c.GetCurrencies().empty());
  EXPECT_TRUE(c.GetRewardItems().empty());

  auto first = std::make_shared<CurrencyExchangeItem>();
  first->Id = "twin";
  first->Amount = 1;
  auto second = std::make_shared<CurrencyExchangeItem>();
  second->Id = "twin";
  second->Amount = 2;
  auto item = std::make_shared<PlayerInventoryItem>();
  item->Id = "thing";
  auto reward = std::make_shared<Reward>();
  reward->Id = "gift";
  // The items are added through base pointers, so their kind has to come from the objects
  // themselves when the getters filter them.
  for (auto e : std::vector<std::shared_ptr<ExchangeItemDefinition>>{first, second, item, reward})
    c.AddExchangeItem(e);

  // AddExchangeItem accepts a repeated id, while loading a file refuses one (see the DuplicateId
  // case). Both twins stay in the list, and the lookup returns the one added first, with Amount 1.
  EXPECT_EQ(c.GetCurrencyExchangeItem("twin"), first);
  EXPECT_EQ(c.GetCurrencyExchangeItems().size(), 2u);
  EXPECT_EQ(c.GetPlayerInventoryItem("thing"), item);
  EXPECT_EQ(c.GetRewardItem("gift"), reward);

  // Right kind text, wrong class: an empty entry in the filtered list, and no lookup trips over it.
  auto impostor = std::make_shared<Impostor>();
  impostor->Id = "fake";
  c.AddExchangeItem(impostor);
  auto list = c.GetCurrencyExchangeItems();
  // The size is asserted because the next line reads index 2: the two twins come first and the
  // impostor third.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2], nullptr);
  // The search passes over the null entry on its way, so it must test each entry before reading
  // its id.
  EXPECT_FALSE(c.GetCurrencyExchangeItem("fake"));
}

// ---- The library's registry --------------------------------------------------------------------------------------

struct Counter {
  // The default of 0 tells a newly made instance from the one that the test sets to 7.
  int value = 0;
};

// Walks a registry slot through its states. The first request creates the instance and later ones
// share it. After DestroyModel the slot stays empty, and a request does not refill it; SetModel
// does. ResetForTests returns the slot to its unused state, where the next request creates an
// instance again.
TEST(EconomyRegistry, MakesOnFirstUseAndStaysEmptyAfterDestroyUntilSet) {
  Simulation::ResetForTests();
  auto made = Simulation::GetModel<Counter>();
  ASSERT_TRUE(made);
  made->value = 7;
  EXPECT_EQ(Simulation::GetModel<Counter>(), made) << "one instance per type";

  Simulation::DestroyModel<Counter>();
  EXPECT_FALSE(Simulation::GetModel<Counter>());
  // Asking a second time shows that the first failed request did not itself bring the creation on
  // first use back.
  EXPECT_FALSE(Simulation::GetModel<Counter>()) << "no new instance after DestroyModel";

  auto replacement = std::make_shared<Counter>();
  Simulation::SetModel(replacement);
  EXPECT_EQ(Simulation::GetModel<Counter>(), replacement);

  Simulation::ResetForTests();
  // The test still holds replacement, so a new instance cannot reuse its address, and unequal
  // pointers do mean another object.
  EXPECT_NE(Simulation::GetModel<Counter>(), replacement) << "reset forgets the slot";
  EXPECT_EQ(Simulation::GetModel<Counter>()->value, 0);
  Simulation::ResetForTests();
}

// ---- Malformed catalogue files -----------------------------------------------------------------------------------

constexpr const char* kValidFile = R"({
  "_comment": "notes are allowed anywhere as keys starting with an underscore",
  "EconomyItems": [
    {"Type": "CURRENCY", "Id": "gold", "Name": "Gold", "Initial": 1, "Max": 10, "Infinite": false},
    {"Type": "INVENTORY_ITEM", "Id": "stand", "Name": "Stand", "_note": "kind of the stands"}
  ],
  "EconomyExchangeItems": [
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "price", "Name": "Price", "CurrenncyItem": "gold", "Amount": 5},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "item", "Name": "Item", "Price": "price", "ItemDeifnition": "stand"},
    {"Type": "REWARD", "Id": "gift", "Name": "Gift", "Currency": ["price"], "Inventory": ["item"]}
  ]
})";

// One way to break the valid file: a single text substitution, and the parts that the resulting
// error message must contain. Keeping each case to one edit ties the error to one cause.
struct BadFileCase {
  const char* name;
  const char* from;  // replaced once in kValidFile
  // May be empty, in which case the matched text is simply removed, as in MissingField.
  const char* to;
  std::vector<std::string> mustSay;  // parts of the message besides the file name
};
// GoogleTest finds this function by argument lookup and uses it to print the parameter. Without
// it, the struct would be shown as raw bytes.
void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

// Each case starts and ends with no loaded catalogue and leaves no asset registration behind. The
// directory is a member, so it lasts until after TearDown has removed the registration that points
// into it.
class MalformedCatalogue : public ::testing::TestWithParam<BadFileCase> {
 protected:
  void SetUp() override { Configuration::ResetForTests(); }
  void TearDown() override {
    Configuration::ResetForTests();
    engine::Assets::ResetRegistrations();
  }
  fixtures::TempDir dir{"catalogue-test"};
};

// Checks the starting point of the cases below. If the unedited text were refused too, a case
// could fail to load for a reason that has nothing to do with its edit.
TEST(MalformedCatalogueBase, TheUnchangedBaseFileLoads) {
  fixtures::TempDir dir{"catalogue-test"};
  fixtures::WriteBytes(dir / "catalogue.json", kValidFile);
  // The address has to be registered before Load, which finds the file through it, and the reset
  // that follows makes sure that Load reads this file.
  engine::Assets::Register(Configuration::kAddress, dir / "catalogue.json");
  Configuration::ResetForTests();
  EXPECT_EQ(Configuration::Load().GetPlayerInventoryItem("item")->Price->Amount, 5);
  Configuration::ResetForTests();
  engine::Assets::ResetRegistrations();
}

// Applies the case's edit, registers the broken file under the catalogue's address and expects
// Load to throw a DataError whose message leads to the mistake. Afterwards it checks that loading
// has changed neither the file nor its directory.
TEST_P(MalformedCatalogue, IsRefusedNamingFileEntryAndFieldAndTheFileIsLeftAsItWas) {
  const BadFileCase& c = GetParam();
  std::string text = kValidFile;
  const size_t at = text.find(c.from);
  // Stops the case when its search text no longer occurs in the base file. Otherwise an edit to
  // that file could leave a case testing nothing. Just the first occurrence is replaced, so the
  // search text must single out the intended place.
  ASSERT_NE(at, std::string::npos) << c.from;
  text.replace(at, std::string(c.from).size(), c.to);
  const fs::path file = dir / "EconomyConfiguraion.json";
  fixtures::WriteBytes(file, text);
  // Taken after the write and compared at the end, the time can reveal a rewrite that puts back
  // identical text, which comparing the bytes would miss.
  const auto writtenAt = fs::last_write_time(file);
  engine::Assets::Register(Configuration::kAddress, file);

  try {
    Configuration::Load();
    // Reached when Load returns normally. An exception of another type is not caught below, and
    // GoogleTest reports it as a failure.
    FAIL() << "the malformed catalogue was accepted";
  } catch (const engine::DataError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(file.string()), std::string::npos) << msg;
    // Parts are looked for separately, so wording between them may change, but each must occur
    // exactly as written. On failure both the part and the whole message are printed.
    for (const std::string& part : c.mustSay) EXPECT_NE(msg.find(part), std::string::npos) << part << "\n" << msg;
  }
  // Refused every time, not half-loaded.
  EXPECT_THROW(Configuration::Load(), engine::DataError);

  EXPECT_EQ(fixtures::ReadBytes(file), text);
  EXPECT_EQ(fs::last_write_time(file), writtenAt);
  // The one entry allowed is the file this test wrote.
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 1) << "no backup, temp or rewritten copy beside it";
}

// Some cases depend on rules that span entries. DuplicateId renames "price" to "gold", which
// clashes with a currency in the other list, so ids are unique across both lists. FreeItem sets
// Amount to 0, which the number range 0..2147483647 allows; the error therefore belongs to the
// item using it as a price, entry 1, and not to the price entry. NotJson removes a comma on the
// fifth line of the text, hence ":5:". The closing lambda turns the case name into the test's
// suffix, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedCatalogue,
    ::testing::Values(
        BadFileCase{"DanglingReference", R"("Price": "price")", R"("Price": "nowhere")",
                    {R"(EconomyExchangeItems[1] "item")", R"(field "Price")", R"("nowhere")", "no entry"}},
        BadFileCase{"DanglingReferenceInAList", R"("Inventory": ["item"])", R"("Inventory": ["item", "ghost"])",
                    {R"(EconomyExchangeItems[2] "gift")", R"(field "Inventory[1]")", R"("ghost")"}},
        BadFileCase{"ReferenceToTheWrongKind", R"("ItemDeifnition": "stand")", R"("ItemDeifnition": "gold")",
                    {R"("item")", R"(field "ItemDeifnition")", "kind CURRENCY", "expected kind INVENTORY_ITEM"}},
        BadFileCase{"DuplicateId", R"("Id": "price")", R"("Id": "gold")",
                    {R"(EconomyExchangeItems[0] "gold")", R"(field "Id")", R"(duplicate id "gold")",
                     "EconomyItems[0]"}},
        BadFileCase{"MissingField", R"("Max": 10, )", "", {R"(EconomyItems[0] "gold")", R"(field "Max": missing)"}},
        BadFileCase{"MissingId", R"("Id": "stand", )", "", {"EconomyItems[1]", R"(field "Id": missing)"}},
        BadFileCase{"TextForANumber", R"("Amount": 5)", R"("Amount": "5")",
                    {R"("price")", R"(field "Amount": expected a whole number in 0..2147483647, got "5")"}},
        BadFileCase{"FractionForAWholeNumber", R"("Amount": 5)", R"("Amount": 2.5)",
                    {R"(field "Amount": expected a whole number in 0..2147483647, got 2.5)"}},
        BadFileCase{"NumberForAFlag", R"("Infinite": false)", R"("Infinite": 0)",
                    {R"(field "Infinite": expected true or false, got 0)"}},
        BadFileCase{"TooBigForThirtyTwoBits", R"("Max": 10)", R"("Max": 3000000000)",
                    {R"(field "Max": expected a whole number in 0..2147483647, got 3000000000)"}},
        BadFileCase{"NegativePrice", R"("Amount": 5)", R"("Amount": -5)",
                    {R"(field "Amount": expected a whole number in 0..2147483647, got -5)"}},
        BadFileCase{"FreeItem", R"("Amount": 5)", R"("Amount": 0)",
                    {R"(EconomyExchangeItems[1] "item")", R"(field "Price")", R"("price")", "0 is below 1"}},
        BadFileCase{"InitialAboveMax", R"("Initial": 1)", R"("Initial": 11)",
                    {R"(field "Initial": 11 is above Max (10))"}},
        BadFileCase{"UnknownKind", R"("Type": "REWARD")", R"("Type": "COST")",
                    {R"(EconomyExchangeItems[2] "gift")", R"(field "Type")", R"(unknown kind "COST")"}},
        BadFileCase{"KindInTheWrongList", R"("Type": "INVENTORY_ITEM")", R"("Type": "REWARD")",
                    {R"(EconomyItems[1] "stand")", R"(unknown kind "REWARD")"}},
        BadFileCase{"MisspeltField", R"("ItemDeifnition": "stand")", R"("ItemDefinition": "stand")",
                    {R"(field "ItemDefinition": unknown field (a typo?))"}},
        BadFileCase{"EntryIsNoObject", R"({"Type": "INVENTORY_ITEM", "Id": "stand", "Name": "Stand", "_note": "kind of the stands"})",
                    R"("stand")", {R"(EconomyItems[1]: expected an object, got "stand")"}},
        BadFileCase{"MissingList", R"("EconomyExchangeItems": [)", R"("ExchangeItems": [)",
                    {R"(the top level: field "ExchangeItems": unknown field (a typo?))"}},
        BadFileCase{"NotJson", R"("Name": "Stand", )", R"("Name": "Stand" )", {":5:", "expected"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
