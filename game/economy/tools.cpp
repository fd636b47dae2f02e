/*
 * Packs the helper's public fields into one exchange item and applies it through a short-lived
 * PlayerBalances, so the clamping, the saving and the errors for an unknown currency are those of
 * the game's own balance changes.
 */
#include "game/economy/tools.h"

#include <memory>
#include <stdexcept>

#include "game/economy/player_balances.h"

namespace Nubra::Economy::Tools {

void PlayerBalancesHelper::Invoke() {
  if (!currencyDefinition) throw std::runtime_error("Currency is null");
  _exchangeItem = std::make_shared<Model::CurrencyExchangeItem>();
  _exchangeItem->Amount = amount;
  _exchangeItem->CurrenncyItem = currencyDefinition;
  PlayerBalances balances;
  switch (action) {
    case CurrencyAction::Set: balances.SetBalance(_exchangeItem); break;
    case CurrencyAction::Increment: balances.IncrementBalance(_exchangeItem); break;
    case CurrencyAction::Decrement: balances.DecrementBalance(_exchangeItem); break;
  }
}

}  // namespace Nubra::Economy::Tools
