#include "game/economy/player_balances.h"

#include <fmt/format.h>

#include <limits>

#include "engine/core/log.h"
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
  engine::Preferences& prefs = engine::Preferences::Instance();
  int64_t stored = prefs.GetInt64(id, kNeverSaved);
  auto currency = Configuration::Load().GetCurrency(id);
  if (!currency) throw EconomyException(fmt::format("Currency \"{}\" is not in the economy catalogue", id));
  if (stored == kNeverSaved) return currency->Initial;
  // No change of the game leaves a balance outside 0..Max (0 and up for an Infinite currency): a value out there
  // was edited or damaged. Clamped to the nearest value the game could have written, not refused, so a player
  // keeps the most the store can honestly mean; said once, and written back with the next change.
  const int64_t lo = 0;
  const int64_t hi = currency->Infinite ? std::numeric_limits<int64_t>::max() : int64_t(currency->Max);
  if (stored < lo || stored > hi) {
    const int64_t clamped = stored < lo ? lo : hi;
    engine::Log::Error("{}: the balance of '{}' is {}, outside 0..{}; using {}", prefs.File().string(), id, stored,
                       hi, clamped);
    return clamped;
  }
  return stored;
}

}  // namespace Nubra::Economy
