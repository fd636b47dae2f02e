#pragma once
// What the player owns: catalogue PlayerInventoryItems, each stored in the engine's preference store as 1 under
// the item's id. A missing entry, or any other value, means "not owned".
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "game/economy/model.h"

namespace Nubra::Economy {

class IPlayerInventory {
 public:
  virtual ~IPlayerInventory() = default;

  engine::Event<Model::PlayerInventoryItemPtr> PlayersInventoryItemUpdated;

  virtual std::vector<Model::PlayerInventoryItemPtr> GetPlayerInventoryItems() = 0;
  virtual Model::PlayerInventoryItemPtr AddInventoryItem(const Model::PlayerInventoryItemPtr& inventoryItem) = 0;
  virtual void DeletePlayersInventoryItem(const Model::PlayerInventoryItemPtr& inventoryItemExchange) = 0;
};

class PlayerInventory : public IPlayerInventory {
 public:
  // A fresh list of the owned items, in catalogue order grouped by inventory item definition (in the order of the
  // definitions). An owned item whose definition is not in the catalogue is never listed.
  std::vector<Model::PlayerInventoryItemPtr> GetPlayerInventoryItems() override;
  // Writes ownership and announces it; adding an owned item again writes and announces again.
  Model::PlayerInventoryItemPtr AddInventoryItem(const Model::PlayerInventoryItemPtr& inventoryItem) override;
  // Not supported: throws std::logic_error and changes nothing.
  void DeletePlayersInventoryItem(const Model::PlayerInventoryItemPtr& inventoryItemExchange) override;

  bool PlayerHasInventoryItem(const Model::PlayerInventoryItemPtr& inventoryItemExchange);
  bool PlayerHasInventoryItem(std::string_view inventoryItemExchangeId);
  void FireInventoryItemUpdated(const Model::PlayerInventoryItemPtr& item);

 private:
  const std::vector<Model::PlayerInventoryItemPtr>& GetInventoryItems();

  std::vector<Model::PlayerInventoryItemPtr> _inventoryItems;
  bool built_ = false;
};

}  // namespace Nubra::Economy
