#pragma once
// The static facade through which the game changes money and ownership. Each purchase is validated against the
// catalogue, applied to the shared balances and inventory (taken from the library's registry on first use), and
// its outcome reported to an optional callback as (Result, message) instead of letting validation failures escape.
// The two store events are republished as the process-wide onBalanceUpdated and onPlayersInventoryItemUpdated.
//
// The callback is called exactly once per operation, after the purchase: with the operation's success text when
// the rule succeeded, or with the failure message when it failed. An exception thrown by the callback itself
// reaches the caller, like any failure that is not an EconomyException.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "game/economy/economy_exception.h"
#include "game/economy/model.h"
#include "game/economy/player_balances.h"
#include "game/economy/player_inventory.h"

namespace Nubra::Economy {

class Economy {
 public:
  enum class Result { Successful = 0, Fail = 1 };
  using ResultCallback = std::function<void(Result result, const std::string& message)>;

  // Raised after every balance change, with the live entry.
  static inline engine::Event<Model::CurrencyBalancePtr> onBalanceUpdated;
  // Raised after every ownership change, with the item.
  static inline engine::Event<Model::PlayerInventoryItemPtr> onPlayersInventoryItemUpdated;

  // Success text "OK" (by id) and "Ok" (by object).
  static void GiveReward(std::string_view rewardItemId, const ResultCallback& onResult = {});
  static void GiveReward(const Model::RewardPtr& reward, const ResultCallback& onResult = {});
  static void IncrementBalance(std::string_view currencyExchangeItemId, const ResultCallback& onResult = {});
  static void IncrementBalance(const Model::CurrencyExchangeItemPtr& currencyExchangeItem,
                               const ResultCallback& onResult = {});
  static void DecrementBalance(const Model::CurrencyExchangeItemPtr& currencyExchangeItem,
                               const ResultCallback& onResult = {});
  static void DecrementBalance(std::string_view currencyExchangeItemId, const ResultCallback& onResult = {});
  // By id: always checks the balance.
  static void BuyInventoryItem(std::string_view playerInventoryItemId, const ResultCallback& onResult = {});
  static void BuyInventoryItem(const Model::PlayerInventoryItemPtr& playerInventoryItem, const ResultCallback& onResult,
                               bool checkBaklance);

  // The balance of that currency, or nothing. Two entries with the id throw std::logic_error.
  static Model::CurrencyBalancePtr GetPlayerBalance(std::string_view id);
  // A run-time exchange item (not in the catalogue) for an amount computed at run time; its Id is "ce".
  static Model::CurrencyExchangeItemPtr CreateCurrencyInstance(const Model::CurrencyDefinitionPtr& currencyDefinition,
                                                               int32_t amount);
  // The live balances, one entry per currency.
  static std::vector<Model::CurrencyBalancePtr>& PlayerBalances();
  // A fresh list of the owned items.
  static std::vector<Model::PlayerInventoryItemPtr> PlayerInventories();

  // Tests: unsubscribes from the stores, clears both events and empties the library's registry, so that the next
  // use sets everything up again from the preference store and catalogue then in place.
  static void ResetForTests();

 private:
  struct State;
  static State& Setup();
  static std::unique_ptr<State>& StateSlot();

  static Result VirtualPurchase(const std::vector<Model::RewardPtr>& rewards);
  static Result VirtualPurchase(bool increment, const std::vector<Model::CurrencyExchangeItemPtr>& currencyExchanges);
  static Result VirtualPurchase(bool checkBalance,
                                const std::vector<Model::PlayerInventoryItemPtr>& playerInventoryItems);

  template <class Rule>
  static void Report(const ResultCallback& onResult, const char* successText, Rule&& rule);
};

}  // namespace Nubra::Economy
