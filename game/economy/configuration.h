#pragma once
// The economy catalogue: every currency, inventory item definition, currency exchange item, player inventory item
// and reward of the game, in two mixed lists in authored order. Loaded once per run from the data asset at the
// address "EconomyConfiguraion" (data/EconomyConfiguraion.json) and shared by the whole process.
//
// The file is checked whole at load: an unknown kind, a missing or unknown field, a value of the wrong type or out
// of range, a duplicate id (ids double as preference keys, so they must be unique across the whole file) or a
// reference to an id that is not an entry of the required kind is refused with engine::DataError naming the file,
// the entry and the field. The file itself is only read.
//
// Lookups filter the whole list again on every call (exact, case-sensitive comparisons); nothing is indexed.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "game/economy/model.h"

namespace Nubra::Economy {

class IEconomyConfiguration {
 public:
  virtual ~IEconomyConfiguration() = default;
  virtual std::vector<Model::CurrencyDefinitionPtr> GetCurrencies() const = 0;
  virtual std::vector<Model::InventoryItemDefinitionPtr> GetInventoryItems() const = 0;
  virtual Model::CurrencyDefinitionPtr GetCurrency(std::string_view id) const = 0;
  virtual Model::InventoryItemDefinitionPtr GetInventoryItem(std::string_view id) const = 0;
};

class Configuration : public IEconomyConfiguration {
 public:
  static constexpr std::string_view CURRENCY_SDK_MODEL_TYPE = Model::kCurrencyType;
  static constexpr std::string_view INVENTORY_ITEM_SDK_MODEL_TYPE = Model::kInventoryItemType;
  static constexpr std::string_view CURRENCY_EXCHANGE_ITEM_SDK_MODEL_TYPE = Model::kCurrencyExchangeItemType;
  static constexpr std::string_view PLAYER_INVENTORY_ITEM_SDK_MODEL_TYPE = Model::kPlayerInventoryItemType;
  static constexpr std::string_view REWARD_SDK_MODEL_TYPE = Model::kRewardType;
  static constexpr std::string_view COST_SDK_MODEL_TYPE = Model::kCostType;

  // The asset address of the catalogue.
  static constexpr std::string_view kAddress = "EconomyConfiguraion";

  std::vector<std::shared_ptr<Model::ConfigurationItemDefinition>> EconomyItems;
  std::vector<std::shared_ptr<Model::ExchangeItemDefinition>> EconomyExchangeItems;

  // The shared configuration, loaded on first use. Throws engine::DataError when the file is missing or malformed;
  // a later call tries again.
  static Configuration& Load();
  // Builds a configuration from catalogue JSON; `file` only names the source in error messages. Throws DataError.
  static std::shared_ptr<Configuration> FromJson(const nlohmann::json& root, const std::string& file);

  // Tests: use this configuration instead of loading the file / forget the loaded one.
  static void SetInstanceForTests(std::shared_ptr<Configuration> configuration);
  static void ResetForTests();

  void AddExchangeItem(std::shared_ptr<Model::ExchangeItemDefinition> exchangeItem);

  std::vector<Model::CurrencyDefinitionPtr> GetCurrencies() const override;
  std::vector<Model::InventoryItemDefinitionPtr> GetInventoryItems() const override;
  Model::CurrencyDefinitionPtr GetCurrency(std::string_view id) const override;
  Model::InventoryItemDefinitionPtr GetInventoryItem(std::string_view id) const override;

  std::vector<Model::CurrencyExchangeItemPtr> GetCurrencyExchangeItems() const;
  Model::CurrencyExchangeItemPtr GetCurrencyExchangeItem(std::string_view id) const;
  std::vector<Model::PlayerInventoryItemPtr> GetPlayerInventoryItems() const;
  Model::PlayerInventoryItemPtr GetPlayerInventoryItem(std::string_view id) const;
  std::vector<Model::RewardPtr> GetRewardItems() const;
  Model::RewardPtr GetRewardItem(std::string_view id) const;

  // The elements of `list` whose Type() equals `type`, in list order. An element of the right kind text that is
  // not a T comes out as an empty entry.
  template <class T>
  static std::vector<std::shared_ptr<T>> GetConfigurationItemsOfType(
      const std::vector<std::shared_ptr<Model::ConfigurationItemDefinition>>& list, std::string_view type) {
    return FilterByType<T>(list, type);
  }
  template <class T>
  static std::vector<std::shared_ptr<T>> GetExhcangeItemsOfType(
      const std::vector<std::shared_ptr<Model::ExchangeItemDefinition>>& list, std::string_view type) {
    return FilterByType<T>(list, type);
  }

 private:
  template <class T, class Base>
  static std::vector<std::shared_ptr<T>> FilterByType(const std::vector<std::shared_ptr<Base>>& list,
                                                      std::string_view type) {
    std::vector<std::shared_ptr<T>> result;
    for (const auto& element : list)
      if (element && element->Type() == type) result.push_back(std::dynamic_pointer_cast<T>(element));
    return result;
  }
  template <class T>
  static std::shared_ptr<T> FirstWithId(const std::vector<std::shared_ptr<T>>& list, std::string_view id) {
    for (const auto& element : list)
      if (element && element->Id == id) return element;
    return nullptr;
  }

  static std::shared_ptr<Configuration> _instance;
};

}  // namespace Nubra::Economy
