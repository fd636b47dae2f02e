#include "game/economy/player_balances.h"

#include <fmt/format.h>

#include <limits>

#include "engine/storage/preferences.h"
#include "game/economy/configuration.h"
#include "game/economy/economy_exception.h"

namespace Nubra::Economy {

using Model::CurrencyBalance;
using Model::CurrencyBalancePtr;
using Model::CurrencyExchangeItemPtr;

namespace {

// The stored value that means "never saved" (kept from the 32-bit store of earlier versions).
constexpr int64_t kNeverSaved = -1;

int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t SaturatingSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

}  // namespace

std::vector<CurrencyBalancePtr>& PlayerBalances::GetBalances() {
  if (built_) return playerBalances;
  // Built whole or not at all: a catalogue that fails to load leaves the list unbuilt, to be built by a later call.
  std::vector<CurrencyBalancePtr> built;
  for (const auto& currency : Configuration::Load().GetCurrencies())
    if (currency) built.push_back(std::make_shared<CurrencyBalance>(currency, LoadBalance(currency->Id)));
  playerBalances = std::move(built);
  built_ = true;
  return playerBalances;
}

CurrencyBalancePtr PlayerBalances::GetBalance(std::string_view currencyId) {
  for (const auto& entry : GetBalances())
    if (entry->CurrencyDefinition->Id == currencyId) return entry;
  return nullptr;
}

bool PlayerBalances::CanEffort(const CurrencyExchangeItemPtr& exchangeItem) {
  return EntryFor(exchangeItem)->Balance >= exchangeItem->Amount;
}

int64_t PlayerBalances::ClampToRange(int64_t value, int32_t max) {
  if (value < 0) value = 0;
  if (value > max) value = max;
  return value;
}

CurrencyBalancePtr PlayerBalances::IncrementBalance(const CurrencyExchangeItemPtr& exchangeItem) {
  CurrencyBalancePtr entry = EntryFor(exchangeItem);
  int64_t sum = SaturatingAdd(entry->Balance, exchangeItem->Amount);
  if (!entry->CurrencyDefinition->Infinite) sum = ClampToRange(sum, entry->CurrencyDefinition->Max);
  Store(entry, sum);
  return entry;
}

CurrencyBalancePtr PlayerBalances::DecrementBalance(const CurrencyExchangeItemPtr& exchangeItem) {
  CurrencyBalancePtr entry = EntryFor(exchangeItem);
  int64_t difference = SaturatingSub(entry->Balance, exchangeItem->Amount);
  Store(entry, ClampToRange(difference, entry->CurrencyDefinition->Max));
  return entry;
}

CurrencyBalancePtr PlayerBalances::SetBalance(const CurrencyExchangeItemPtr& exchangeItem) {
  CurrencyBalancePtr entry = EntryFor(exchangeItem);
  Store(entry, exchangeItem->Amount);
  return entry;
}

void PlayerBalances::FireBalanceUpdatedEvent(std::string_view currencyID) {
  if (!BalanceUpdated.Empty()) BalanceUpdated.Invoke(GetBalance(currencyID));
}

CurrencyBalancePtr PlayerBalances::EntryFor(const CurrencyExchangeItemPtr& exchangeItem) {
  if (!exchangeItem) throw EconomyException("Currency Exchnage Item is null");
  if (!exchangeItem->CurrenncyItem) throw EconomyException("Currency Exchnage Item has no Currency Definition");
  CurrencyBalancePtr entry = GetBalance(exchangeItem->CurrenncyItem->Id);
  if (!entry)
    throw EconomyException(
        fmt::format("Currency \"{}\" is not in the economy catalogue", exchangeItem->CurrenncyItem->Id));
  return entry;
}

void PlayerBalances::Store(const CurrencyBalancePtr& entry, int64_t balance) {
  entry->Balance = balance;
  engine::Preferences::Instance().SetInt64(entry->CurrencyDefinition->Id, balance);
  FireBalanceUpdatedEvent(entry->CurrencyDefinition->Id);
}

int64_t PlayerBalances::LoadBalance(std::string_view id) {
  int64_t stored = engine::Preferences::Instance().GetInt64(id, kNeverSaved);
  if (stored != kNeverSaved) return stored;
  auto currency = Configuration::Load().GetCurrency(id);
  if (!currency) throw EconomyException(fmt::format("Currency \"{}\" is not in the economy catalogue", id));
  return currency->Initial;
}

}  // namespace Nubra::Economy
