// Balances and ownership over the preference store: initial values, the clamp, persistence across a restart,
// the change events, and the developer balance tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "economy_fixture.h"
#include "engine/core/log.h"
#include "engine/core/assets.h"
#include "game/economy/player_balances.h"
#include "game/economy/player_inventory.h"
#include "game/economy/tools.h"

namespace {

using namespace Nubra::Economy;
using namespace Nubra::Economy::Model;
using economy_testing::EconomyFixture;
using engine::Preferences;

// Runs balances, item ownership and the balance tool against a real preference store, mostly
// checking three things at once: the entry handed back, the value stored under the currency's or
// item's Id, and the events raised. The balance list is built from catalogue and store on first
// use and then kept, so a test that seeds a balance must write the key before its first balance
// call. To see what was really saved, tests either read the key directly or build new store
// objects, with or without reopening the file.
std::vector<std::string> Ids(const std::vector<PlayerInventoryItemPtr>& list) {
  std::vector<std::string> ids;
  for (auto& e : list) ids.push_back(e->Id);
  return ids;
}

// A catalogue that cannot be loaded at the stores' first use must not leave them empty for the rest of the run:
// once a catalogue is there (Configuration::Load tries again on every call), they build their lists from it.
TEST_F(EconomyFixture, StoresBuiltWhileTheCatalogueFailedToLoadBuildAgainOnceItLoads) {
  // A second catalogue is parsed up front because the reset on the next line drops the fixture's
  // one; this copy is put back later to play the load that finally succeeds.
  auto keep = Configuration::FromJson(nlohmann::json::parse(economy_testing::kCatalogue), "test-catalogue.json");
  Configuration::ResetForTests();
  engine::Assets::SetDataRoot(dir / "no-data-here");
  PlayerBalances balances;
  PlayerInventory inventory;
  // These calls are the stores' first use, the moment at which a store could wrongly mark itself
  // as built. The exception must reach the caller and leave that state untouched.
  EXPECT_THROW(balances.GetBalances(), engine::DataError);
  EXPECT_THROW(inventory.GetPlayerInventoryItems(), engine::DataError);
  engine::Assets::SetDataRoot({});
  Configuration::SetInstanceForTests(keep);
  // The same two objects are asked again, not new ones, so three entries (gold, gems, big) prove
  // that the failed attempt was not remembered.
  ASSERT_EQ(balances.GetBalances().size(), 3u);
  EXPECT_EQ(balances.GetBalance("gold")->Balance, 100);
  inventory.AddInventoryItem(keep->GetPlayerInventoryItem("item_a"));
  EXPECT_EQ(Ids(inventory.GetPlayerInventoryItems()), (std::vector<std::string>{"item_a"}));
}

// ---- Balances ----------------------------------------------------------------------------------------------------

class Balances : public EconomyFixture {
 protected:
  // The base fixture is constructed before this member, so the preference file is open and the
  // catalogue installed by the time it exists.
  PlayerBalances balances;
};

TEST_F(Balances, AnEmptyStoreGivesEachInitialAndNothingIsWrittenUntilTheFirstChange) {
  auto& list = balances.GetBalances();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->CurrencyDefinition->Id, "gold");
  EXPECT_EQ(list[0]->Balance, 100);
  EXPECT_EQ(list[1]->Balance, 5);
  EXPECT_EQ(list[2]->Balance, 0);
  // Compares addresses, not contents: a rebuilt list would leave callers holding entries that no
  // longer follow the balance.
  EXPECT_EQ(&balances.GetBalances(), &list) << "built once";
  // Reading fell back to 100, 5 and 0 without saving them, so a currency that never changes keeps
  // following the catalogue's Initial.
  for (const char* id : {"gold", "gems", "big"}) EXPECT_FALSE(Preferences::Instance().HasKey(id)) << id;

  balances.IncrementBalance(Amount("gold", 1));
  EXPECT_EQ(Preferences::Instance().GetInt64("gold"), 101);
  EXPECT_FALSE(Preferences::Instance().HasKey("gems")) << "an untouched currency costs no entry";
}

TEST_F(Balances, AStoredMinusOneMeansNeverSavedButZeroIsABalance) {
  // Both keys are seeded before the first read. Gold's -1 falls back to Initial 100, while gems
  // keeps 0 and does not return to its Initial of 5.
  Preferences::Instance().SetInt64("gold", -1);
  Preferences::Instance().SetInt64("gems", 0);
  EXPECT_EQ(balances.GetBalance("gold")->Balance, 100);
  EXPECT_EQ(balances.GetBalance("gems")->Balance, 0);
  EXPECT_FALSE(balances.GetBalance("stand")) << "not a currency";
}

enum class Op { Increment, Decrement, Set };
// One row of the clamp table: the stored balance, the operation with its amount, and the result
// expected both in the live entry and in the store.
struct ClampCase {
  const char* name;
  const char* currency;
  int64_t stored;  // the balance found in the store at start
  Op op;
  int32_t amount;
  int64_t expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name where it
// would otherwise dump the struct's bytes.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.name; }

// Joins the Balances fixture with a parameter source, so each table row runs as its own test with
// a fresh fixture and temp directory.
class BalanceClamp : public Balances, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(BalanceClamp, ChangesExactlyAndStoresTheResult) {
  const ClampCase& c = GetParam();
  // Has to come before the first call on balances, which loads the list; a later write would not
  // reach the entry already in memory.
  Preferences::Instance().SetInt64(c.currency, c.stored);
  auto item = Amount(c.currency, c.amount);
  CurrencyBalancePtr entry = c.op == Op::Increment   ? balances.IncrementBalance(item)
                             : c.op == Op::Decrement ? balances.DecrementBalance(item)
                                                     : balances.SetBalance(item);
  // Pointer equality: the change must return the entry the list holds, not a copy that would go
  // stale.
  EXPECT_EQ(entry, balances.GetBalance(c.currency)) << "the live entry";
  EXPECT_EQ(entry->Balance, c.expected);
  EXPECT_EQ(Preferences::Instance().GetInt64(c.currency), c.expected);
}

// The largest amount an exchange item can carry. Added to a balance of 1000 it passes the 32-bit
// range, so the sum has to be made in a wider type before it is clamped.
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

// The operations clamp differently. An increment ignores Max for an Infinite currency (gems 45 +
// 10 = 55 despite Max 50), a decrement applies Max even there (80 - 1 = 79 becomes 50), and a set
// applies no bound at all. Gold stored as 5000 still ends at 1000 after adding 1. The last
// argument turns each name into part of the test name, so names must be unique and hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, BalanceClamp,
    ::testing::Values(
        ClampCase{"IncrementWithinRange", "gold", 100, Op::Increment, 10, 110},
        ClampCase{"IncrementStopsAtMax", "gold", 995, Op::Increment, 10, 1000},
        ClampCase{"HugeIncrementStopsAtMax", "gold", 1000, Op::Increment, kInt32Max, 1000},
        ClampCase{"IncrementFromAboveMaxComesDownToMax", "gold", 5000, Op::Increment, 1, 1000},
        ClampCase{"NegativeIncrementStopsAtZero", "gold", 5, Op::Increment, -10, 0},
        ClampCase{"InfiniteIncrementIsNotClamped", "gems", 45, Op::Increment, 10, 55},
        ClampCase{"InfiniteIncrementSaturatesAt64Bits", "gems", kInt64Max - 1, Op::Increment, 10, kInt64Max},
        ClampCase{"DecrementOfTheWholeBalanceLeavesZero", "gold", 100, Op::Decrement, 100, 0},
        ClampCase{"DecrementBelowZeroLeavesZero", "gold", 100, Op::Decrement, 150, 0},
        ClampCase{"InfiniteDecrementBelowZeroLeavesZero", "gems", 5, Op::Decrement, 10, 0},
        ClampCase{"InfiniteDecrementAboveMaxLeavesMax", "gems", 80, Op::Decrement, 1, 50},
        ClampCase{"SetAboveMaxIsStoredUnchanged", "gold", 100, Op::Set, 5000, 5000},
        ClampCase{"SetBelowZeroIsStoredUnchanged", "gold", 100, Op::Set, -7, -7},
        // Whole numbers above 2^24, where a single-precision clamp would round them.
        ClampCase{"ExactAboveTwentyMillion", "big", 20'000'001, Op::Increment, 2, 20'000'003},
        ClampCase{"ExactAtTwoToTheTwentyFour", "big", 16'777'216, Op::Increment, 1, 16'777'217},
        ClampCase{"ExactDecrementAboveTwoToTheTwentyFour", "big", 29'999'999, Op::Decrement, 2, 29'999'997},
        ClampCase{"ExactStopAtALargeMax", "big", 29'999'999, Op::Increment, 5, 30'000'000}),
    [](const auto& info) { return std::string(info.param.name); });

// A balance that no change of the game leaves behind (a store edited by hand or damaged) is clamped to the nearest
// balance in range when the store is read, with an error naming the store, the currency and both values.
TEST_F(Balances, AStoredBalanceOutOfRangeIsClampedAndSaidAtLoad) {
  // The value -1 is absent on purpose from these rows: it means never saved and would load as
  // Initial, whereas -100 is a real out-of-range balance and loads as 0.
  struct Case {
    const char* currency;
    int64_t stored;
    int64_t loaded;
  } cases[] = {
      {"gold", kInt64Max, 1000}, {"gold", -100, 0}, {"gold", std::numeric_limits<int64_t>::min(), 0},
      {"gems", kInt64Max, kInt64Max}, {"gems", -100, 0}, {"big", 30'000'001, 30'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.currency) + " " + std::to_string(c.stored));
    Preferences::Instance().SetInt64(c.currency, c.stored);
    // A new object for each row, since a list once built is not read from the store again. The log
    // capture only has to start before GetBalance, which triggers the load.
    PlayerBalances fresh;
    engine::LogCapture log;
    EXPECT_EQ(fresh.GetBalance(c.currency)->Balance, c.loaded);
    const bool outside = c.stored != c.loaded;
    // Matches the exact currency and stored value instead of counting errors, because keys written
    // by earlier rows are still in the store and may be reported too.
    EXPECT_EQ(log.Contains(fmt::format("the balance of '{}' is {}", c.currency, c.stored), engine::LogLevel::Error),
              outside);
    if (outside) {
      EXPECT_TRUE(log.Contains(PrefsFile().string(), engine::LogLevel::Error));
    }
  }
  // In range, nothing is said.
  Preferences::Instance().SetInt64("gold", 1000);
  // Far above the gems Max of 50, yet in range, because Infinite lifts the upper bound at load.
  Preferences::Instance().SetInt64("gems", 123456789012);
  // The last row above stored 30,000,001 here, one over Max, which would log an error and spoil
  // the count of zero.
  Preferences::Instance().DeleteKey("big");
  PlayerBalances fresh;
  engine::LogCapture log;
  EXPECT_EQ(fresh.GetBalance("gold")->Balance, 1000);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(Balances, BalancesAndOwnershipSurviveAReopenedStoreInFull64Bits) {
  balances.IncrementBalance(Amount("gold", 270));
  // An Infinite currency can pass 2^32: it must come back whole, not as its low 32 bits.
  balances.SetBalance(Amount("gems", 2'000'000'000));
  // One amount cannot exceed 2,147,483,647, so 6,000,000,000 is reached in three steps. Cut to its
  // low 32 bits it would come back as 1,705,032,704.
  balances.IncrementBalance(Amount("gems", 2'000'000'000));
  balances.IncrementBalance(Amount("gems", 2'000'000'000));
  PlayerInventory inventory;
  inventory.AddInventoryItem(Catalogue().GetPlayerInventoryItem("item_b"));

  Restart();
  // The fixture's own balances object outlives the restart with its values in memory, so only a
  // new one shows what the file holds.
  PlayerBalances reopened;
  EXPECT_EQ(reopened.GetBalance("gold")->Balance, 370);
  EXPECT_EQ(reopened.GetBalance("gems")->Balance, 6'000'000'000);
  EXPECT_EQ(reopened.GetBalance("big")->Balance, 0);
  PlayerInventory reopenedInventory;
  EXPECT_EQ(Ids(reopenedInventory.GetPlayerInventoryItems()), (std::vector<std::string>{"item_b"}));
}

TEST_F(Balances, EveryChangeAnnouncesTheLiveEntryOnceAndAKeptEntrySeesLaterChanges) {
  CurrencyBalancePtr kept = balances.GetBalance("gold");
  std::vector<std::pair<CurrencyBalancePtr, int64_t>> heard;
  // The value is copied at the time of the event. The pointer alone would not do, since by the end
  // it shows 42 for all three events.
  balances.BalanceUpdated.Add([&](CurrencyBalancePtr b) { heard.push_back({b, b->Balance}); });

  balances.IncrementBalance(Amount("gold", 5));
  balances.DecrementBalance(Amount("gold", 1));
  balances.SetBalance(Amount("gold", 42));
  ASSERT_EQ(heard.size(), 3u);
  for (auto& [b, value] : heard) EXPECT_EQ(b, kept);
  EXPECT_EQ(heard[0].second, 105);
  EXPECT_EQ(heard[1].second, 104);
  EXPECT_EQ(heard[2].second, 42);
  EXPECT_EQ(kept->Balance, 42);
}

TEST_F(Balances, CanEffortComparesWithoutChangingAnything) {
  // The limit is inclusive: with the initial 100 gold, a price of 100 can be paid and 101 cannot.
  EXPECT_TRUE(balances.CanEffort(Amount("gold", 100)));
  EXPECT_FALSE(balances.CanEffort(Amount("gold", 101)));
  EXPECT_EQ(balances.GetBalance("gold")->Balance, 100);
  EXPECT_FALSE(Preferences::Instance().HasKey("gold"));
}

TEST_F(Balances, ACurrencyOutsideTheCatalogueIsRefusedWithoutAnyWrite) {
  // Built by hand and never added to the catalogue. Its Max of 10 leaves room for the amount of 1,
  // so the clamp cannot be the reason for the refusal.
  auto stranger = std::make_shared<CurrencyDefinition>();
  stranger->Id = "tickets";
  stranger->Max = 10;
  auto item = Economy::CreateCurrencyInstance(stranger, 1);
  try {
    balances.IncrementBalance(item);
    FAIL() << "no exception";
  } catch (const EconomyException& e) {
    EXPECT_STREQ(e.what(), "Currency \"tickets\" is not in the economy catalogue");
  }
  // Even the read-only question throws for an unknown currency; it does not answer false.
  EXPECT_THROW(balances.CanEffort(item), EconomyException);
  EXPECT_FALSE(Preferences::Instance().HasKey("tickets"));
}

// ---- Inventory ---------------------------------------------------------------------------------------------------

class Inventory : public EconomyFixture {
 protected:
  PlayerInventory inventory;
  // Gives the catalogue's own pointer, so results can be compared by identity.
  PlayerInventoryItemPtr Item(const char* id) { return Catalogue().GetPlayerInventoryItem(id); }
};

TEST_F(Inventory, OwnedItemsAreListedInCatalogueOrderGroupedByDefinition) {
  EXPECT_TRUE(inventory.GetPlayerInventoryItems().empty());
  // The adding order b, c, a and the plain catalogue order a, b, c both differ from the expected
  // a, c, b, so only grouping by definition can pass.
  inventory.AddInventoryItem(Item("item_b"));
  inventory.AddInventoryItem(Item("item_c"));
  inventory.AddInventoryItem(Item("item_a"));
  // Definitions in order stand, room; within stand, catalogue order a then c.
  EXPECT_EQ(Ids(inventory.GetPlayerInventoryItems()), (std::vector<std::string>{"item_a", "item_c", "item_b"}));
}

TEST_F(Inventory, OnlyAStoredOneMeansOwnedAndEveryAddWritesAndAnnounces) {
  Preferences::Instance().SetInt("item_a", 2);
  EXPECT_FALSE(inventory.PlayerHasInventoryItem("item_a"));
  // A null item counts as not owned and raises no exception.
  EXPECT_FALSE(inventory.PlayerHasInventoryItem(PlayerInventoryItemPtr{}));

  std::vector<PlayerInventoryItemPtr> heard;
  inventory.PlayersInventoryItemUpdated.Add([&](PlayerInventoryItemPtr i) { heard.push_back(i); });
  EXPECT_EQ(inventory.AddInventoryItem(Item("item_a")), Item("item_a"));
  // Adding an item already owned is not skipped: it announces again, which makes two events for
  // one owned item.
  inventory.AddInventoryItem(Item("item_a"));
  EXPECT_EQ(Preferences::Instance().GetInt("item_a"), 1);
  EXPECT_TRUE(inventory.PlayerHasInventoryItem(Item("item_a")));
  EXPECT_TRUE(inventory.PlayerHasInventoryItem("item_a"));
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(Inventory, AnItemWhoseDefinitionIsNotInTheCatalogueIsOwnedButNeverListed) {
  auto orphan = std::make_shared<PlayerInventoryItem>();
  orphan->Id = "orphan";
  orphan->Price = Catalogue().GetCurrencyExchangeItem("price_a");
  orphan->ItemDeifnition = std::make_shared<InventoryItemDefinition>();
  orphan->ItemDeifnition->Id = "elsewhere";
  // Changes the shared catalogue, which is harmless to other tests because the fixture parses a
  // new one each time.
  Catalogue().AddExchangeItem(orphan);

  inventory.AddInventoryItem(orphan);
  // Ownership is answered from the stored key, while the list is gathered through the catalogue's
  // definitions, and none of them is "elsewhere".
  EXPECT_TRUE(inventory.PlayerHasInventoryItem("orphan"));
  EXPECT_TRUE(inventory.GetPlayerInventoryItems().empty());
}

TEST_F(Inventory, DeletingIsNotSupportedAndChangesNothing) {
  inventory.AddInventoryItem(Item("item_a"));
  EXPECT_THROW(inventory.DeletePlayersInventoryItem(Item("item_a")), std::logic_error);
  EXPECT_TRUE(inventory.PlayerHasInventoryItem("item_a"));
}

// ---- The balance tool --------------------------------------------------------------------------------------------

class BalanceTool : public EconomyFixture {};

TEST_F(BalanceTool, WritesTheStoreButTheRunningGamesBalancesKeepTheirValueUntilARestart) {
  // Fetched before the tool runs, so the running game has already loaded 100 and has something to
  // keep.
  CurrencyBalancePtr shared = Economy::GetPlayerBalance("gold");
  int events = 0;
  Economy::onBalanceUpdated.Add([&](CurrencyBalancePtr) { ++events; });

  Tools::PlayerBalancesHelper set(Tools::CurrencyAction::Set, Catalogue().GetCurrency("gold"), 777);
  set.Invoke();
  ASSERT_TRUE(set._exchangeItem);
  EXPECT_EQ(set._exchangeItem->Amount, 777);
  // The tool makes its own exchange item for the amount, so it carries no catalogue Id.
  EXPECT_TRUE(set._exchangeItem->Id.empty());
  EXPECT_EQ(Preferences::Instance().GetInt64("gold"), 777);
  EXPECT_EQ(shared->Balance, 100);
  EXPECT_EQ(events, 0);

  // Increment and decrement start from the stored value and clamp as the game does.
  Tools::PlayerBalancesHelper(Tools::CurrencyAction::Increment, Catalogue().GetCurrency("gold"), 500).Invoke();
  // 777 + 500 = 1277 stops at Max 1000. Starting from the running game's 100 would have given 600.
  EXPECT_EQ(Preferences::Instance().GetInt64("gold"), 1000);
  Tools::PlayerBalancesHelper(Tools::CurrencyAction::Decrement, Catalogue().GetCurrency("gold"), 1).Invoke();
  EXPECT_EQ(Preferences::Instance().GetInt64("gold"), 999);

  Restart();
  // The restart dropped the cached entry, so this call loads the tool's last stored value.
  EXPECT_EQ(Economy::GetPlayerBalance("gold")->Balance, 999);
}

TEST_F(BalanceTool, WithoutACurrencyItRefuses) {
  Tools::PlayerBalancesHelper helper;
  try {
    helper.Invoke();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Currency is null");
  }
  // The refusal comes before an exchange item is made, so a failed call leaves none behind.
  EXPECT_FALSE(helper._exchangeItem);
}

}  // namespace
