/*
 * Ownership lives as one integer per item id in the preference store, and the catalogue serves
 * only to list what could be owned. The list of candidates is cached after the first successful
 * load, while the ownership values are read from the store at each query, so an added item shows
 * up without rebuilding the list. Adding works in the other direction: the value is written first
 * and the event is fired after it, so a listener that asks about ownership already gets the new
 * answer.
 */
#include "game/economy/player_inventory.h"

#include <stdexcept>

#include "engine/storage/preferences.h"
#include "game/economy/configuration.h"
#include "game/economy/economy_exception.h"

namespace Nubra::Economy {

using Model::PlayerInventoryItemPtr;

namespace {
constexpr int kOwned = 1;  // the stored value of an owned item
}

const std::vector<PlayerInventoryItemPtr>& PlayerInventory::GetInventoryItems() {
  if (built_) return _inventoryItems;
  // Built whole or not at all: a catalogue that fails to load leaves the list unbuilt, to be built by a later call.
  std::vector<PlayerInventoryItemPtr> built;
  for (const auto& definition : Configuration::Load().GetInventoryItems()) {
    // One definition can expand into several player items, and a null definition adds none.
    if (!definition) continue;
    auto items = definition->GetAllPlayersInventoryItems();
    built.insert(built.end(), items.begin(), items.end());
  }
  _inventoryItems = std::move(built);
  built_ = true;
  return _inventoryItems;
}

std::vector<PlayerInventoryItemPtr> PlayerInventory::GetPlayerInventoryItems() {
  std::vector<PlayerInventoryItemPtr> owned;
  for (const auto& item : GetInventoryItems())
    if (PlayerHasInventoryItem(item)) owned.push_back(item);
  return owned;
}

PlayerInventoryItemPtr PlayerInventory::AddInventoryItem(const PlayerInventoryItemPtr& inventoryItem) {
  if (!inventoryItem) throw EconomyException("Player Inventory Item is null");
  engine::Preferences::Instance().SetInt(inventoryItem->Id, kOwned);
  FireInventoryItemUpdated(inventoryItem);
  return inventoryItem;
}

void PlayerInventory::DeletePlayersInventoryItem(const PlayerInventoryItemPtr&) {
  throw std::logic_error("PlayerInventory::DeletePlayersInventoryItem is not implemented");
}

bool PlayerInventory::PlayerHasInventoryItem(const PlayerInventoryItemPtr& inventoryItemExchange) {
  // A null item counts as not owned; the test must come first because the id is read through the
  // pointer.
  return inventoryItemExchange && PlayerHasInventoryItem(inventoryItemExchange->Id);
}

bool PlayerInventory::PlayerHasInventoryItem(std::string_view inventoryItemExchangeId) {
  return engine::Preferences::Instance().GetInt(inventoryItemExchangeId, 0) == kOwned;
}

void PlayerInventory::FireInventoryItemUpdated(const PlayerInventoryItemPtr& item) {
  if (!PlayersInventoryItemUpdated.Empty()) PlayersInventoryItemUpdated.Invoke(item);
}

}  // namespace Nubra::Economy
