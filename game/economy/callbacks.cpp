/*
 * Relays the economy's static change events to events on each component, and logs balances and
 * items. A facade event runs the lambda held through subscription_, which invokes the component's
 * own event with the same pointer.
 */
#include "game/economy/callbacks.h"

#include "engine/core/log.h"
#include "game/economy/economy.h"

namespace Nubra::Economy {

void PlayerBalanceChangeCallback::OnEnable() {
  subscription_ = Economy::onBalanceUpdated.Subscribe([this](Model::CurrencyBalancePtr balance) {
    if (!onBalanceChanged.Empty()) onBalanceChanged.Invoke(balance);
  });
}

// The handler captures this, so the subscription must end before the component goes away.
void PlayerBalanceChangeCallback::OnDisable() { subscription_.Reset(); }

void PlayersInventoryItemUpdateCallback::OnEnable() {
  subscription_ = Economy::onPlayersInventoryItemUpdated.Subscribe([this](Model::PlayerInventoryItemPtr item) {
    if (!onBalanceChanged.Empty()) onBalanceChanged.Invoke(item);
  });
}

void PlayersInventoryItemUpdateCallback::OnDisable() { subscription_.Reset(); }

void EconomyTest::OnX(const Model::CurrencyBalancePtr& balance) {
  if (balance) engine::Log::Info("{}", balance->Balance);
}

void EconomyTest::OnY(const Model::PlayerInventoryItemPtr& item) {
  if (item) engine::Log::Info("{}", item->Name);
}

void EconomyTest::ListPlayerBalances() {
  for (const auto& entry : Economy::PlayerBalances()) {
    // The try sits inside the loop, so an EconomyException from one entry is logged and the
    // listing goes on.
    try {
      engine::Log::Info("{} Balance is : {}", entry->CurrencyDefinition->Name, entry->Balance);
    } catch (const EconomyException& e) {
      engine::Log::Info("{}", e.what());
    }
  }
}

void EconomyTest::ListPlayerInventories() {
  for (const auto& item : Economy::PlayerInventories()) {
    try {
      // An item with no definition is still listed, with an empty type name.
      engine::Log::Info("{} type of {}", item->Name, item->ItemDeifnition ? item->ItemDeifnition->Name : "");
    } catch (const EconomyException& e) {
      engine::Log::Info("{}", e.what());
    }
  }
}

}  // namespace Nubra::Economy
