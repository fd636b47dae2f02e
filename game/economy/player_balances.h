#pragma once
// The player's balance of every catalogue currency, kept in the engine's preference store under the currency id
// (a 64-bit integer, no prefix). A missing entry, or a stored -1, means "never saved": the balance is then the
// currency's Initial. Nothing is written until the first change. A stored balance outside 0..Max (0 and up for
// an Infinite currency) was edited or damaged: it is read as the nearest value in range, with an error logged.
//
// The list of balances is built from the catalogue on first use and is the truth for the rest of the object's
// life: the store is only written, never read again, so a change made behind its back is seen after a restart.
// Every change announces the live entry through BalanceUpdated.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "game/economy/model.h"

namespace Nubra::Economy {

class IPlayerBalances {
 public:
  virtual ~IPlayerBalances() = default;

  engine::Event<Model::CurrencyBalancePtr> BalanceUpdated;

  virtual std::vector<Model::CurrencyBalancePtr>& GetBalances() = 0;
  virtual Model::CurrencyBalancePtr IncrementBalance(const Model::CurrencyExchangeItemPtr& exchangeItem) = 0;
  virtual Model::CurrencyBalancePtr DecrementBalance(const Model::CurrencyExchangeItemPtr& exchangeItem) = 0;
  virtual Model::CurrencyBalancePtr SetBalance(const Model::CurrencyExchangeItemPtr& exchangeItem) = 0;
};

class PlayerBalances : public IPlayerBalances {
 public:
  // One entry per catalogue currency, in catalogue order; the same live objects on every call.
  std::vector<Model::CurrencyBalancePtr>& GetBalances() override;
  // Adds Amount; the result is clamped to 0..Max unless the currency is Infinite.
  Model::CurrencyBalancePtr IncrementBalance(const Model::CurrencyExchangeItemPtr& exchangeItem) override;
  // Takes Amount away; the result is always clamped to 0..Max, also for an Infinite currency.
  Model::CurrencyBalancePtr DecrementBalance(const Model::CurrencyExchangeItemPtr& exchangeItem) override;
  // The balance becomes Amount exactly, without any clamp.
  Model::CurrencyBalancePtr SetBalance(const Model::CurrencyExchangeItemPtr& exchangeItem) override;

  // The entry of that currency, or nothing.
  Model::CurrencyBalancePtr GetBalance(std::string_view currencyId);
  // The balance covers exchangeItem.Amount (balance >= Amount). Changes nothing.
  bool CanEffort(const Model::CurrencyExchangeItemPtr& exchangeItem);
  void FireBalanceUpdatedEvent(std::string_view currencyID);

  // The clamp of every balance change, exact over the whole 64-bit range: below 0 gives 0, then above max gives max.
  static int64_t ClampToRange(int64_t value, int32_t max);

 private:
  // The entry that exchangeItem changes; EconomyException when the item, its currency or the currency's entry is
  // missing (a currency that is not in the catalogue has no balance).
  Model::CurrencyBalancePtr EntryFor(const Model::CurrencyExchangeItemPtr& exchangeItem);
  void Store(const Model::CurrencyBalancePtr& entry, int64_t balance);
  int64_t LoadBalance(std::string_view id);

  std::vector<Model::CurrencyBalancePtr> playerBalances;
  bool built_ = false;
};

}  // namespace Nubra::Economy
