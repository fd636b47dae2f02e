// The purchase facade: each rule's checks in order with their messages, the single report per operation, and the
// order of the change events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "economy_fixture.h"

namespace {

using namespace Nubra::Economy;
using namespace Nubra::Economy::Model;
using economy_testing::EconomyFixture;
using Result = Economy::Result;
using Callback = Economy::ResultCallback;

// Fetches the current catalogue at each call instead of keeping a reference. The functions in the
// rule table call it while a test runs, when the fixture's catalogue is in place.
Configuration& Cat() { return Configuration::Load(); }
// Builds an amount of gold that needs no entry in the catalogue, so a case can choose numbers
// right at a limit, such as 100 and 101 against a balance of 100.
CurrencyExchangeItemPtr Gold(int32_t amount) {
  return Economy::CreateCurrencyInstance(Cat().GetCurrency("gold"), amount);
}
// Accepts an empty id or a null currency on purpose: leaving out one part at a time lets a case
// reach one particular check of the currency rule.
CurrencyExchangeItemPtr Exchange(const char* id, CurrencyDefinitionPtr currency, int32_t amount) {
  auto e = std::make_shared<CurrencyExchangeItem>();
  e->Id = id;
  e->CurrenncyItem = std::move(currency);
  e->Amount = amount;
  return e;
}
// Price and definition may be null, for the same reason as in Exchange. The item is not added to
// the catalogue, yet its id can equal that of a catalogue item, which the ownership check case
// uses.
PlayerInventoryItemPtr Item(const char* id, CurrencyExchangeItemPtr price, InventoryItemDefinitionPtr definition) {
  auto i = std::make_shared<PlayerInventoryItem>();
  i->Id = id;
  i->Price = std::move(price);
  i->ItemDeifnition = std::move(definition);
  return i;
}
// Inventory stays empty, so such a reward can give currency and nothing else.
RewardPtr RewardOf(const char* id, std::vector<CurrencyExchangeItemPtr> currency) {
  auto r = std::make_shared<Reward>();
  r->Id = id;
  r->Currency = std::move(currency);
  return r;
}
// The setup steps are plain functions because the table stores function pointers, which cannot
// carry captured state.
void Nothing() {}
// Passing false skips both the balance check and the charge, so the cases that begin with an owned
// item still start from 100 gold.
void OwnA() { Economy::BuyInventoryItem(Cat().GetPlayerInventoryItem("item_a"), {}, false); }
void OwnB() { Economy::BuyInventoryItem(Cat().GetPlayerInventoryItem("item_b"), {}, false); }
// Uses up the whole starting balance, leaving 0 gold.
void Spend100() { Economy::DecrementBalance(Gold(100)); }

// One row of the rule table: a preparation, the operation under test, the report expected from it
// and the full state afterwards. Failing rows list the balances and items too, so a refused
// operation that changed something is noticed.
struct RuleCase {
  const char* name;
  // Runs before the reports are collected and passes no callback of its own, so it does not add to
  // the count.
  void (*setup)();
  // The operation must hand the given callback on to the facade, since the test learns the result
  // through it. A lambda in this place cannot capture anything.
  void (*call)(const Callback&);
  Result result;
  // Compared as a whole, including case and spelling, so changing a text in the facade means
  // changing it here.
  const char* message;
  int64_t gold;  // balances afterwards
  int64_t gems;
  // Ids in the order in which PlayerInventories returns the items.
  std::vector<std::string> owned;
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// EconomyFixture already brings in GoogleTest's Test class, so the parameter comes from
// WithParamInterface. TestWithParam would add a second Test base.
class FacadeRules : public EconomyFixture, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(FacadeRules, ReportOnceWithTheRulesResultAndMessage) {
  const RuleCase& c = GetParam();
  c.setup();
  // Collecting the reports in a list, rather than keeping the last one, makes a double report
  // visible as a size of 2.
  std::vector<std::pair<Result, std::string>> reports;
  c.call([&](Result r, const std::string& m) { reports.push_back({r, m}); });

  // Asserted, because the next lines read the first element.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, c.result);
  EXPECT_EQ(reports[0].second, c.message);
  EXPECT_EQ(Economy::GetPlayerBalance("gold")->Balance, c.gold);
  EXPECT_EQ(Economy::GetPlayerBalance("gems")->Balance, c.gems);
  std::vector<std::string> owned;
  for (auto& i : Economy::PlayerInventories()) owned.push_back(i->Id);
  EXPECT_EQ(owned, c.owned);
}

// Rows start with 100 gold and 5 gems, changed by the setup where there is one. Gold is capped:
// adding 5000 to 100 gives 1000 and still counts as success. Several rows fix the order of checks
// by breaking two things at once; with both id and currency absent, the missing id is reported. A
// reward hands out its first currency amount and no more, so reward_gold gives 10 gold and leaves
// the gems at 5. Success reads "OK" for a reward given by id and "Ok" for one given by object.
const RuleCase kRuleCases[] = {
    // Currency rule.
    {"IncrementById", Nothing, [](const Callback& cb) { Economy::IncrementBalance("gold_10", cb); },
     Result::Successful, "Ok", 110, 5, {}},
    {"IncrementUnknownId", Nothing, [](const Callback& cb) { Economy::IncrementBalance("nope", cb); }, Result::Fail,
     "Currency Exchnage Item is null", 100, 5, {}},
    {"IncrementAbsent", Nothing, [](const Callback& cb) { Economy::IncrementBalance(CurrencyExchangeItemPtr{}, cb); },
     Result::Fail, "Currency Exchnage Item is null", 100, 5, {}},
    {"IncrementWithoutId", Nothing,
     [](const Callback& cb) { Economy::IncrementBalance(Exchange("", Cat().GetCurrency("gold"), 1), cb); },
     Result::Fail, "Currency Exchnage Item has no Id", 100, 5, {}},
    {"IdIsCheckedBeforeCurrency", Nothing,
     [](const Callback& cb) { Economy::IncrementBalance(Exchange("", nullptr, 1), cb); }, Result::Fail,
     "Currency Exchnage Item has no Id", 100, 5, {}},
    {"IncrementWithoutCurrency", Nothing,
     [](const Callback& cb) { Economy::IncrementBalance(Exchange("x", nullptr, 1), cb); }, Result::Fail,
     "Currency Exchnage Item has no Currency Definition", 100, 5, {}},
    {"IncrementPastMaxStillSucceeds", Nothing, [](const Callback& cb) { Economy::IncrementBalance(Gold(5000), cb); },
     Result::Successful, "Ok", 1000, 5, {}},
    {"IncrementOfAnInfiniteCurrency", Nothing,
     [](const Callback& cb) {
       // Gems go from 5 to 105, and gold stays as it was.
       Economy::IncrementBalance(Economy::CreateCurrencyInstance(Cat().GetCurrency("gems"), 100), cb);
     },
     Result::Successful, "Ok", 100, 105, {}},
    {"DecrementTheWholeBalance", Nothing, [](const Callback& cb) { Economy::DecrementBalance(Gold(100), cb); },
     Result::Successful, "Ok", 0, 5, {}},
    {"DecrementOneMoreThanTheBalance", Nothing, [](const Callback& cb) { Economy::DecrementBalance(Gold(101), cb); },
     Result::Fail, "Currency Exchnage Item Balance is Not Enough", 100, 5, {}},
    {"DecrementById", Nothing, [](const Callback& cb) { Economy::DecrementBalance("gold_10", cb); },
     Result::Successful, "Ok", 90, 5, {}},
    {"DecrementUnknownId", Nothing, [](const Callback& cb) { Economy::DecrementBalance("nope", cb); }, Result::Fail,
     "Currency Exchnage Item is null", 100, 5, {}},
    {"CurrencyOutsideTheCatalogue", Nothing,
     [](const Callback& cb) {
       // The currency has an id, so the earlier checks pass and the refusal comes from the
       // catalogue not knowing "tickets".
       auto stranger = std::make_shared<CurrencyDefinition>();
       stranger->Id = "tickets";
       Economy::IncrementBalance(Exchange("t", stranger, 1), cb);
     },
     Result::Fail, "Currency \"tickets\" is not in the economy catalogue", 100, 5, {}},
    // Inventory rule.
    {"BuyById", Nothing, [](const Callback& cb) { Economy::BuyInventoryItem("item_a", cb); }, Result::Successful,
     "Ok", 0, 5, {"item_a"}},
    {"BuyByIdNotCovered", Nothing, [](const Callback& cb) { Economy::BuyInventoryItem("item_b", cb); }, Result::Fail,
     "Player Currency is not enough", 100, 5, {}},
    {"BuyUnknownId", Nothing, [](const Callback& cb) { Economy::BuyInventoryItem("nope", cb); }, Result::Fail,
     "Player Inventory Item is null", 100, 5, {}},
    {"BuyAbsent", Nothing, [](const Callback& cb) { Economy::BuyInventoryItem(PlayerInventoryItemPtr{}, cb, true); },
     Result::Fail, "Player Inventory Item is null", 100, 5, {}},
    {"BuyWithoutId", Nothing, [](const Callback& cb) { Economy::BuyInventoryItem(Item("", nullptr, nullptr), cb, true); },
     Result::Fail, "Player Inventory Item has no Id", 100, 5, {}},
    {"OwnedIsRefusedBeforeThePriceIsLookedAt", OwnA,
     [](const Callback& cb) { Economy::BuyInventoryItem(Item("item_a", nullptr, nullptr), cb, true); }, Result::Fail,
     "Player Already Has the item_a", 100, 5, {"item_a"}},
    {"BuyOwnedById", OwnA, [](const Callback& cb) { Economy::BuyInventoryItem("item_a", cb); }, Result::Fail,
     "Player Already Has the item_a", 100, 5, {"item_a"}},
    {"BuyWithoutPrice", Nothing,
     [](const Callback& cb) { Economy::BuyInventoryItem(Item("loose", nullptr, nullptr), cb, false); }, Result::Fail,
     "Player Inventory Item has no Price", 100, 5, {}},
    {"BuyWithoutDefinition", Nothing,
     [](const Callback& cb) {
       // The price is valid and covered by the 100 gold, so the missing definition is the sole
       // reason to refuse. Gold must still be 100 afterwards: nothing is charged before this
       // check.
       Economy::BuyInventoryItem(Item("loose", Cat().GetCurrencyExchangeItem("price_a"), nullptr), cb, true);
     },
     Result::Fail, "Player Inventory Item has no Inventory Item Definition", 100, 5, {}},
    {"BuyWithoutBalanceCheckAtZero", Spend100,
     [](const Callback& cb) { Economy::BuyInventoryItem(Cat().GetPlayerInventoryItem("item_b"), cb, false); },
     Result::Successful, "Ok", 0, 5, {"item_b"}},
    // Reward rule.
    {"RewardByIdGivesOnlyTheFirstCurrencyAmount", Nothing,
     [](const Callback& cb) { Economy::GiveReward("reward_gold", cb); }, Result::Successful, "OK", 110, 5, {}},
    {"RewardByObject", Nothing, [](const Callback& cb) { Economy::GiveReward(Cat().GetRewardItem("reward_gold"), cb); },
     Result::Successful, "Ok", 110, 5, {}},
    {"RewardWithoutCurrencyGivesTheFirstItemFree", Nothing,
     [](const Callback& cb) { Economy::GiveReward("reward_item", cb); }, Result::Successful, "OK", 100, 5, {"item_b"}},
    {"RewardUnknownId", Nothing, [](const Callback& cb) { Economy::GiveReward("nope", cb); }, Result::Fail,
     "Reward Item is null", 100, 5, {}},
    {"RewardAbsent", Nothing, [](const Callback& cb) { Economy::GiveReward(RewardPtr{}, cb); }, Result::Fail,
     "Reward Item is null", 100, 5, {}},
    {"RewardWithoutId", Nothing, [](const Callback& cb) { Economy::GiveReward(RewardOf("", {Gold(1)}), cb); },
     Result::Fail, "Reward Item is null", 100, 5, {}},
    {"RewardInnerFailurePassesThrough", Nothing,
     [](const Callback& cb) { Economy::GiveReward(RewardOf("bad", {Exchange("x", nullptr, 1)}), cb); }, Result::Fail,
     "Currency Exchnage Item has no Currency Definition", 100, 5, {}},
    {"RewardOfAnOwnedItem", OwnB, [](const Callback& cb) { Economy::GiveReward("reward_item", cb); }, Result::Fail,
     "Player Already Has the item_b", 100, 5, {"item_b"}},
    // A reward that holds nothing fails, reported with the operation's own text.
    {"RewardHoldingNothing", Nothing, [](const Callback& cb) { Economy::GiveReward("reward_empty", cb); }, Result::Fail,
     "OK", 100, 5, {}},
};

// Case names become test name suffixes, so they have to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, FacadeRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Events and reporting ----------------------------------------------------------------------------------------

class Facade : public EconomyFixture {};

// Both handlers write to the same list, which makes the order between the two events testable. A
// listener to the ownership event can rely on the price having been paid already.
TEST_F(Facade, ACheckedPurchaseAnnouncesTheBalanceBeforeTheOwnership) {
  std::vector<std::string> heard;
  Economy::onBalanceUpdated.Add([&](CurrencyBalancePtr b) {
    heard.push_back("balance " + b->CurrencyDefinition->Id + " " + std::to_string(b->Balance));
  });
  Economy::onPlayersInventoryItemUpdated.Add([&](PlayerInventoryItemPtr i) { heard.push_back("item " + i->Id); });

  Economy::BuyInventoryItem("item_a");
  EXPECT_EQ(heard, (std::vector<std::string>{"balance gold 0", "item item_a"}));

  heard.clear();
  Economy::BuyInventoryItem("item_b");  // not covered: nothing changes, nothing is announced
  // The purchase above left 0 gold, so even 1 is not covered.
  Economy::DecrementBalance(Gold(1));
  EXPECT_TRUE(heard.empty());
}

// The three operations take gold from 100 to 110, 90 and back to 100. The test keeps the pointers
// instead of the amounts: a listener receives the entry itself, so one that needs the balance as
// it was at the event has to copy the number.
TEST_F(Facade, EveryBalanceChangeRaisesTheEventOnceWithTheLiveEntry) {
  std::vector<CurrencyBalancePtr> heard;
  Economy::onBalanceUpdated.Add([&](CurrencyBalancePtr b) { heard.push_back(b); });
  Economy::IncrementBalance("gold_10");
  Economy::DecrementBalance(Gold(20));
  Economy::GiveReward("reward_gold");
  ASSERT_EQ(heard.size(), 3u);
  for (auto& b : heard) EXPECT_EQ(b, Economy::GetPlayerBalance("gold"));
  // Equal addresses mean that the accessor returns a reference to one list, unlike
  // PlayerInventories, which builds a new one.
  EXPECT_EQ(&Economy::PlayerBalances(), &Economy::PlayerBalances()) << "the live list";
}

// An exception from the callback must not be taken for a failure of the operation, since that
// would report a second time, with a different result. Both the success and the refusal path are
// tried.
TEST_F(Facade, ACallbackThatThrowsIsCalledOnceAndItsFailureReachesTheCaller) {
  int calls = 0;
  std::string lastMessage;
  auto throwing = [&](Result, const std::string& m) {
    // Counting and storing come before the throw, so they record the call even though it does not
    // return normally.
    ++calls;
    lastMessage = m;
    throw EconomyException("the callback broke");
  };
  EXPECT_THROW(Economy::IncrementBalance("gold_10", throwing), EconomyException);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastMessage, "Ok");
  EXPECT_EQ(Economy::GetPlayerBalance("gold")->Balance, 110) << "the purchase itself stands, applied once";

  calls = 0;
  // Gold is at 110 here, so taking 1000 is refused, and it is the callback's exception that
  // reaches the caller, not the refusal.
  EXPECT_THROW(Economy::DecrementBalance(Gold(1000), throwing), EconomyException);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastMessage, "Currency Exchnage Item Balance is Not Enough");
}

// A refusal is told through the callback alone. A caller that passes none gets neither an
// exception nor a return value to test, and has to look at the balance or the owned items.
TEST_F(Facade, WithoutACallbackFailuresAreSilent) {
  EXPECT_NO_THROW(Economy::BuyInventoryItem("nope"));
  EXPECT_NO_THROW(Economy::DecrementBalance(Gold(1000)));
  EXPECT_NO_THROW(Economy::GiveReward(RewardPtr{}));
  EXPECT_EQ(Economy::GetPlayerBalance("gold")->Balance, 100);
}

TEST_F(Facade, BalancesAreFoundByCurrencyIdAndTwoEntriesOfOneIdAreAnError) {
  // Both ids exist in the catalogue, but as an inventory item and an exchange item, so no balance
  // belongs to them.
  EXPECT_FALSE(Economy::GetPlayerBalance("stand"));
  EXPECT_FALSE(Economy::GetPlayerBalance("gold_10"));
  ASSERT_TRUE(Economy::GetPlayerBalance("gems"));

  // Built by hand, because loading a file with a repeated id is refused before any balance could
  // exist.
  auto twice = std::make_shared<Configuration>();
  for (int i = 0; i < 2; ++i) {
    auto c = std::make_shared<CurrencyDefinition>();
    c->Id = "twin";
    c->Max = 10;
    twice->EconomyItems.push_back(c);
  }
  Configuration::SetInstanceForTests(twice);
  // The facade is reset after the new catalogue is installed, so that its balances come from the
  // twins and not from the fixture's currencies.
  Economy::ResetForTests();
  EXPECT_THROW(Economy::GetPlayerBalance("twin"), std::logic_error);
}

// An instance made at run time carries the fixed id "ce" whatever its amount, so the id cannot be
// used to tell two of them apart or to look one up.
TEST_F(Facade, ARunTimeCurrencyInstanceIsNotPartOfTheCatalogue) {
  auto gold = Cat().GetCurrency("gold");
  auto item = Economy::CreateCurrencyInstance(gold, 250);
  EXPECT_EQ(item->Id, "ce");
  EXPECT_TRUE(item->Name.empty());
  EXPECT_EQ(item->CurrenncyItem, gold);
  EXPECT_EQ(item->Amount, 250);
  EXPECT_FALSE(Cat().GetCurrencyExchangeItem("ce"));
}

TEST_F(Facade, InventoriesIsAFreshListOfTheOwnedItems) {
  // Taken before the purchase and still empty after it, this list shows that a stored result does
  // not follow later changes. Callers have to ask again.
  auto before = Economy::PlayerInventories();
  Economy::BuyInventoryItem("item_a");
  EXPECT_TRUE(before.empty());
  ASSERT_EQ(Economy::PlayerInventories().size(), 1u);
  // The owned entry is the catalogue's own object, so it can be compared by pointer with the
  // result of a lookup.
  EXPECT_EQ(Economy::PlayerInventories()[0], Cat().GetPlayerInventoryItem("item_a"));
}

}  // namespace
