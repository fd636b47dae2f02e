#pragma once
// The economy catalogue's classes: definitions (things that exist: currencies, kinds of inventory item) and
// exchange items (amounts and goods that change hands: a currency amount, a purchasable item, a reward).
// Each class reports a fixed kind text through Type(); the configuration filters its mixed lists by that text.
//
// Catalogue objects are shared: the configuration owns them, every reader holds the same object through a
// shared_ptr, and "absent" is an empty pointer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Nubra::Economy::Model {

// Kind texts, the vocabulary of Type(). Also the "Type" field of each entry of the catalogue file.
inline constexpr std::string_view kCurrencyType = "CURRENCY";
inline constexpr std::string_view kInventoryItemType = "INVENTORY_ITEM";
inline constexpr std::string_view kCurrencyExchangeItemType = "CURRENCY_EXCHANGE_ITEM";
inline constexpr std::string_view kPlayerInventoryItemType = "INVENTORY_EXCHANGE_ITEM";
inline constexpr std::string_view kRewardType = "REWARD";
inline constexpr std::string_view kCostType = "COST";  // no class reports it; no query uses it

class ConfigurationItemDefinition {
 public:
  virtual ~ConfigurationItemDefinition() = default;
  virtual std::string_view Type() const = 0;

  std::string Id;
  std::string Name;
};

class CurrencyDefinition : public ConfigurationItemDefinition {
 public:
  std::string_view Type() const override { return kCurrencyType; }

  int32_t Initial = 0;    // balance before anything was saved
  int32_t Max = 0;        // upper clamp of the balance (the lower one is 0)
  bool Infinite = false;  // increments are not clamped (decrements still are)
};

class PlayerInventoryItem;

class InventoryItemDefinition : public ConfigurationItemDefinition {
 public:
  std::string_view Type() const override { return kInventoryItemType; }

  // Every PlayerInventoryItem of the loaded catalogue that obtains this definition, in catalogue order.
  std::vector<std::shared_ptr<PlayerInventoryItem>> GetAllPlayersInventoryItems() const;
};

class ExchangeItemDefinition {
 public:
  virtual ~ExchangeItemDefinition() = default;
  virtual std::string_view Type() const = 0;

  std::string Id;
  std::string Name;
};

class CurrencyExchangeItem : public ExchangeItemDefinition {
 public:
  std::string_view Type() const override { return kCurrencyExchangeItemType; }

  std::shared_ptr<CurrencyDefinition> CurrenncyItem;
  int32_t Amount = 0;  // whole units of CurrenncyItem
};

class PlayerInventoryItem : public ExchangeItemDefinition {
 public:
  std::string_view Type() const override { return kPlayerInventoryItemType; }

  std::shared_ptr<CurrencyExchangeItem> Price;              // currency and amount to pay
  std::shared_ptr<InventoryItemDefinition> ItemDeifnition;  // what is obtained
};

class Reward : public ExchangeItemDefinition {
 public:
  std::string_view Type() const override { return kRewardType; }

  std::vector<std::shared_ptr<CurrencyExchangeItem>> Currency;
  std::vector<std::shared_ptr<PlayerInventoryItem>> Inventory;
};

// A currency and the player's balance of it. Not a catalogue entry: the balances store makes one per currency and
// hands the same live object to every reader, so a kept entry shows later changes.
class CurrencyBalance {
 public:
  CurrencyBalance(std::shared_ptr<Model::CurrencyDefinition> currency, int64_t balance)
      : CurrencyDefinition(std::move(currency)), Balance(balance) {}

  std::shared_ptr<Model::CurrencyDefinition> CurrencyDefinition;
  int64_t Balance = 0;
};

using CurrencyDefinitionPtr = std::shared_ptr<CurrencyDefinition>;
using InventoryItemDefinitionPtr = std::shared_ptr<InventoryItemDefinition>;
using CurrencyExchangeItemPtr = std::shared_ptr<CurrencyExchangeItem>;
using PlayerInventoryItemPtr = std::shared_ptr<PlayerInventoryItem>;
using RewardPtr = std::shared_ptr<Reward>;
using CurrencyBalancePtr = std::shared_ptr<CurrencyBalance>;

}  // namespace Nubra::Economy::Model
