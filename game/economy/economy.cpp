/*
 * Applies purchases, grants and balance changes to the player's stores and reports each outcome
 * through a callback. The public operations look up an id when they are given one, then hand a
 * one-element list to a VirtualPurchase overload, all inside Report, which turns an
 * EconomyException into a Fail result. The first use that needs the stores fetches them from
 * Simulation and forwards their events to the facade's own static events. That shared state lasts
 * until ResetForTests drops it.
 */
#include "game/economy/economy.h"

#include <stdexcept>

#include "game/economy/configuration.h"
#include "game/economy/simulation.h"

namespace Nubra::Economy {

using Model::CurrencyBalancePtr;
using Model::CurrencyExchangeItemPtr;
using Model::PlayerInventoryItemPtr;
using Model::RewardPtr;
using Balances = ::Nubra::Economy::PlayerBalances;

// The subscriptions are declared after the stores, so they are destroyed first, while the stores
// are still held.
struct Economy::State {
  std::shared_ptr<Balances> playerBalances;
  std::shared_ptr<PlayerInventory> playerInventuries;
  engine::Subscription balanceForwarder;
  engine::Subscription inventoryForwarder;
};

// The facade's state, made by Setup and dropped by ResetForTests.
std::unique_ptr<Economy::State>& Economy::StateSlot() {
  static std::unique_ptr<State> state;
  return state;
}

// Builds the state in a local and stores it last, so a throw leaves the slot empty and the next
// call starts over.
Economy::State& Economy::Setup() {
  if (auto& existing = StateSlot()) return *existing;
  auto s = std::make_unique<State>();
  s->playerBalances = Simulation::GetModel<Balances>();
  s->playerInventuries = Simulation::GetModel<PlayerInventory>();
  if (!s->playerBalances || !s->playerInventuries)
    throw std::logic_error("Economy: the balances or inventory model was destroyed in the economy registry");
  s->balanceForwarder = s->playerBalances->BalanceUpdated.Subscribe([](CurrencyBalancePtr balance) {
    if (!onBalanceUpdated.Empty()) onBalanceUpdated.Invoke(balance);
  });
  s->inventoryForwarder = s->playerInventuries->PlayersInventoryItemUpdated.Subscribe([](PlayerInventoryItemPtr item) {
    if (!onPlayersInventoryItemUpdated.Empty()) onPlayersInventoryItemUpdated.Invoke(item);
  });
  StateSlot() = std::move(s);
  return *StateSlot();
}

// The state goes before the registry reset, so the forwarders are gone when Simulation is reset.
void Economy::ResetForTests() {
  StateSlot().reset();  // its forwarders end with it
  onBalanceUpdated.Clear();
  onPlayersInventoryItemUpdated.Clear();
  Simulation::ResetForTests();
}

// Runs one purchase rule and reports it once. The rule's EconomyException becomes (Fail, its message); the
// callback runs outside the guarded region, so that a failure inside it can neither be reported as the purchase's
// outcome nor make the callback run a second time.
template <class Rule>
void Economy::Report(const ResultCallback& onResult, const char* successText, Rule&& rule) {
  // Stays Fail if the rule throws, because the assignment below is then not reached.
  Result result = Result::Fail;
  try {
    result = rule();
  } catch (const EconomyException& e) {
    if (onResult) onResult(result, e.what());
    return;
  }
  if (onResult) onResult(result, successText);
}

// An unknown id gives an empty pointer, which the reward rule turns into the failure "Reward Item
// is null".
void Economy::GiveReward(std::string_view rewardItemId, const ResultCallback& onResult) {
  Report(onResult, "OK", [&] {
    Setup();
    return VirtualPurchase(std::vector<RewardPtr>{Configuration::Load().GetRewardItem(rewardItemId)});
  });
}

void Economy::GiveReward(const RewardPtr& reward, const ResultCallback& onResult) {
  Report(onResult, "Ok", [&] { return VirtualPurchase(std::vector<RewardPtr>{reward}); });
}

// The leading bool has two meanings: with a list of currency items it selects adding or taking,
// with a list of inventory items it selects whether the price is charged. The explicit vector type
// picks the overload.
void Economy::IncrementBalance(std::string_view currencyExchangeItemId, const ResultCallback& onResult) {
  Report(onResult, "Ok", [&] {
    Setup();
    return VirtualPurchase(true, std::vector<CurrencyExchangeItemPtr>{
                                     Configuration::Load().GetCurrencyExchangeItem(currencyExchangeItemId)});
  });
}

void Economy::IncrementBalance(const CurrencyExchangeItemPtr& currencyExchangeItem, const ResultCallback& onResult) {
  Report(onResult, "Ok",
         [&] { return VirtualPurchase(true, std::vector<CurrencyExchangeItemPtr>{currencyExchangeItem}); });
}

void Economy::DecrementBalance(const CurrencyExchangeItemPtr& currencyExchangeItem, const ResultCallback& onResult) {
  Report(onResult, "Ok",
         [&] { return VirtualPurchase(false, std::vector<CurrencyExchangeItemPtr>{currencyExchangeItem}); });
}

void Economy::DecrementBalance(std::string_view currencyExchangeItemId, const ResultCallback& onResult) {
  Report(onResult, "Ok", [&] {
    Setup();
    return VirtualPurchase(false, std::vector<CurrencyExchangeItemPtr>{
                                      Configuration::Load().GetCurrencyExchangeItem(currencyExchangeItemId)});
  });
}

void Economy::BuyInventoryItem(std::string_view playerInventoryItemId, const ResultCallback& onResult) {
  Report(onResult, "Ok", [&] {
    Setup();
    return VirtualPurchase(
        true, std::vector<PlayerInventoryItemPtr>{Configuration::Load().GetPlayerInventoryItem(playerInventoryItemId)});
  });
}

// With checkBaklance false the item is given without charging, yet it must still carry a Price and
// must not be owned already.
void Economy::BuyInventoryItem(const PlayerInventoryItemPtr& playerInventoryItem, const ResultCallback& onResult,
                               bool checkBaklance) {
  Report(onResult, "Ok",
         [&] { return VirtualPurchase(checkBaklance, std::vector<PlayerInventoryItemPtr>{playerInventoryItem}); });
}

// Keeps scanning after a match so that a second entry with the same id is noticed. Each entry must
// have a CurrencyDefinition, which is read without a test.
CurrencyBalancePtr Economy::GetPlayerBalance(std::string_view id) {
  CurrencyBalancePtr found;
  for (const auto& entry : PlayerBalances()) {
    if (entry->CurrencyDefinition->Id != id) continue;
    if (found)
      throw std::logic_error("Economy::GetPlayerBalance: more than one balance of the currency " + std::string(id));
    found = entry;
  }
  return found;
}

// The Id is not empty because the currency rule refuses an item without one. A missing definition
// is likewise refused there, not here.
CurrencyExchangeItemPtr Economy::CreateCurrencyInstance(const Model::CurrencyDefinitionPtr& currencyDefinition,
                                                        int32_t amount) {
  auto item = std::make_shared<Model::CurrencyExchangeItem>();
  item->Id = "ce";
  item->CurrenncyItem = currencyDefinition;
  item->Amount = amount;
  return item;
}

std::vector<CurrencyBalancePtr>& Economy::PlayerBalances() { return Setup().playerBalances->GetBalances(); }

std::vector<PlayerInventoryItemPtr> Economy::PlayerInventories() {
  return Setup().playerInventuries->GetPlayerInventoryItems();
}

// Reward rule: the first reward that holds anything decides, and it grants one thing only: the first amount of its
// Currency list, or, when that list is empty, the first item of its Inventory list, free.
Economy::Result Economy::VirtualPurchase(const std::vector<RewardPtr>& rewards) {
  if (rewards.empty()) return Result::Fail;
  // Rewards with both lists empty are passed over: given an empty reward and then one with
  // Currency, the second decides. A null reward or one without an Id throws when reached, even if
  // a later one could be granted.
  for (const auto& reward : rewards) {
    if (!reward || reward->Id.empty()) throw EconomyException("Reward Item is null");
    // With Currency amounts 50 and 20 and one inventory item, just the 50 is added.
    if (!reward->Currency.empty())
      return VirtualPurchase(true, std::vector<CurrencyExchangeItemPtr>{reward->Currency.front()});
    // Passing false skips the charge; an item the player already owns is still refused by the
    // inventory rule.
    if (!reward->Inventory.empty())
      return VirtualPurchase(false, std::vector<PlayerInventoryItemPtr>{reward->Inventory.front()});
  }
  return Result::Fail;
}

// Currency rule; only the first element is looked at.
Economy::Result Economy::VirtualPurchase(bool increment,
                                         const std::vector<CurrencyExchangeItemPtr>& currencyExchanges) {
  if (currencyExchanges.empty()) return Result::Fail;
  const CurrencyExchangeItemPtr& element = currencyExchanges.front();
  if (!element) throw EconomyException("Currency Exchnage Item is null");
  if (element->Id.empty()) throw EconomyException("Currency Exchnage Item has no Id");
  if (!element->CurrenncyItem) throw EconomyException("Currency Exchnage Item has no Currency Definition");
  // Fetched after the checks, so a malformed item is refused before the stores are touched.
  Balances& balances = *Setup().playerBalances;
  if (increment) {
    balances.IncrementBalance(element);
    return Result::Successful;
  }
  // The balance is clamped at 0, so without this test taking 50 from a balance of 30 would leave 0
  // and count as a success.
  if (!balances.CanEffort(element)) throw EconomyException("Currency Exchnage Item Balance is Not Enough");
  balances.DecrementBalance(element);
  return Result::Successful;
}

// Inventory rule; only the first element is looked at. An owned item is refused before its price is looked at,
// and the balance is charged before ownership is written, so the balance event comes first.
Economy::Result Economy::VirtualPurchase(bool checkBalance,
                                         const std::vector<PlayerInventoryItemPtr>& playerInventoryItems) {
  if (playerInventoryItems.empty()) return Result::Fail;
  const PlayerInventoryItemPtr& element = playerInventoryItems.front();
  State& state = Setup();
  if (!element) throw EconomyException("Player Inventory Item is null");
  if (element->Id.empty()) throw EconomyException("Player Inventory Item has no Id");
  if (state.playerInventuries->PlayerHasInventoryItem(element))
    throw EconomyException("Player Already Has the " + element->Id);
  // Both links are tested before any charge, so an incomplete item costs nothing.
  if (!element->Price) throw EconomyException("Player Inventory Item has no Price");
  if (!element->ItemDeifnition) throw EconomyException("Player Inventory Item has no Inventory Item Definition");
  if (checkBalance) {
    if (!state.playerBalances->CanEffort(element->Price)) throw EconomyException("Player Currency is not enough");
    state.playerBalances->DecrementBalance(element->Price);
  }
  state.playerInventuries->AddInventoryItem(element);
  return Result::Successful;
}

}  // namespace Nubra::Economy
