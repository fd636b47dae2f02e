#pragma once
// Developer tools for editing balances and inventories outside the game's own flow.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/economy/model.h"

namespace Nubra::Economy::Tools {

enum class CurrencyAction { Set = 0, Increment = 1, Decrement = 2 };
enum class InventoriesAction { Add = 0, Update = 1, Delete = 2 };

// Sets, increments or decrements a stored balance. It works on a PlayerBalances of its own, so the preference
// store receives the new value but a running game's shared balances (already cached) keep theirs and no facade
// listener hears of it: the change shows after a restart.
class PlayerBalancesHelper {
 public:
  PlayerBalancesHelper() = default;
  PlayerBalancesHelper(CurrencyAction action, Model::CurrencyDefinitionPtr currencyDefinition, int32_t amount)
      : action(action), currencyDefinition(std::move(currencyDefinition)), amount(amount) {}

  // Throws std::runtime_error("Currency is null") without a currency.
  void Invoke();

  Model::CurrencyExchangeItemPtr _exchangeItem;  // the last one Invoke made
  CurrencyAction action = CurrencyAction::Set;
  Model::CurrencyDefinitionPtr currencyDefinition;
  int32_t amount = 0;
};

// The settings of an inventory editing tool; the tool itself does not exist (nothing reads these).
struct PlayerInventoriesHelper {
  // Where the inventory items are authored: the catalogue file, relative to the project root.
  static constexpr std::string_view basePtah = "data/EconomyConfiguraion.json";

  InventoriesAction action = InventoriesAction::Add;
  Model::InventoryItemDefinitionPtr inventoryItem;
  std::string officeName;
  std::string playerInventoryItemId;
  std::string playerInventoryItemName;
};

}  // namespace Nubra::Economy::Tools
