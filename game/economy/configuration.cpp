#include "game/economy/configuration.h"

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace Nubra::Economy {

using Model::ConfigurationItemDefinition;
using Model::CurrencyDefinition;
using Model::CurrencyExchangeItem;
using Model::ExchangeItemDefinition;
using Model::InventoryItemDefinition;
using Model::PlayerInventoryItem;
using Model::Reward;

std::shared_ptr<Configuration> Configuration::_instance;

namespace {

using json = nlohmann::json;

constexpr std::string_view kItemsList = "EconomyItems";
constexpr std::string_view kExchangeList = "EconomyExchangeItems";

// Reads one catalogue file into a Configuration. Every problem is thrown as a DataError that names the file, the
// entry (list, index and id) and the field.
class CatalogueReader {
 public:
  explicit CatalogueReader(const std::string& file) : file_(file) {}

  std::shared_ptr<Configuration> Read(const json& root) {
    if (!root.is_object()) Fail("top level", fmt::format("is {}, expected an object", Article(root)));
    for (const auto& [key, value] : root.items()) {
      (void)value;
      if (IsComment(key) || key == kItemsList || key == kExchangeList) continue;
      Fail("top level", fmt::format("unknown field \"{}\"", key));
    }
    const json& items = RequireList(root, kItemsList);
    const json& exchanges = RequireList(root, kExchangeList);

    auto config = std::make_shared<Configuration>();
    // First pass: make every entry and its own values, so that references may point forward.
    for (size_t i = 0; i < items.size(); ++i) config->EconomyItems.push_back(ReadDefinition(items[i], i));
    for (size_t i = 0; i < exchanges.size(); ++i) config->EconomyExchangeItems.push_back(ReadExchange(exchanges[i], i));
    // Second pass: resolve the references by id.
    for (const Pending& p : pending_) p.resolve();
    return config;
  }

 private:
  struct Entry {
    std::string place;  // e.g. EconomyItems[0] "moneycurrency"
    std::string_view type;
    std::shared_ptr<ConfigurationItemDefinition> definition;
    std::shared_ptr<ExchangeItemDefinition> exchange;
  };
  struct Pending {
    std::function<void()> resolve;
  };

  static bool IsComment(const std::string& key) { return !key.empty() && key[0] == '_'; }

  static std::string Article(const json& value) {
    std::string name = value.type_name();
    if (value.is_number()) return "a number";
    if (value.is_null()) return "null";
    return (name == "object" || name == "array") ? "an " + name : "a " + name;
  }

  [[noreturn]] void Fail(std::string_view place, std::string_view problem) const {
    throw engine::DataError(fmt::format("{}: {}: {}", file_, place, problem));
  }
  [[noreturn]] void FailField(std::string_view place, std::string_view field, std::string_view problem) const {
    throw engine::DataError(fmt::format("{}: {}: field \"{}\": {}", file_, place, field, problem));
  }

  const json& RequireList(const json& root, std::string_view name) const {
    auto it = root.find(name);
    if (it == root.end()) Fail("top level", fmt::format("missing field \"{}\"", name));
    if (!it->is_array()) FailField("top level", name, fmt::format("is {}, expected an array", Article(*it)));
    return *it;
  }

  const json& Require(const json& entry, std::string_view place, std::string_view field) const {
    auto it = entry.find(field);
    if (it == entry.end()) FailField(place, field, "missing");
    return *it;
  }
  std::string RequireText(const json& entry, std::string_view place, std::string_view field) const {
    const json& v = Require(entry, place, field);
    if (!v.is_string()) FailField(place, field, fmt::format("is {}, expected a text", Article(v)));
    return v.get<std::string>();
  }
  int32_t RequireInt32(const json& entry, std::string_view place, std::string_view field) const {
    const json& v = Require(entry, place, field);
    if (!v.is_number_integer())
      FailField(place, field, fmt::format("is {}, expected a whole number", v.is_number() ? v.dump() : Article(v)));
    // Unsigned values above INT64_MAX and anything outside 32 bits are refused.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      FailField(place, field, fmt::format("{} does not fit in 32 bits", v.dump()));
    int64_t n = v.get<int64_t>();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
      FailField(place, field, fmt::format("{} does not fit in 32 bits", v.dump()));
    return static_cast<int32_t>(n);
  }
  bool RequireBool(const json& entry, std::string_view place, std::string_view field) const {
    const json& v = Require(entry, place, field);
    if (!v.is_boolean()) FailField(place, field, fmt::format("is {}, expected true or false", Article(v)));
    return v.get<bool>();
  }

  // Checks the entry's shape and its common fields; returns its kind text (one of `kinds`).
  std::string_view ReadHeader(const json& entry, std::string& place, std::string_view list, size_t index,
                              std::initializer_list<std::string_view> kinds, std::string& id, std::string& name) {
    place = fmt::format("{}[{}]", list, index);
    if (!entry.is_object()) Fail(place, fmt::format("is {}, expected an object", Article(entry)));
    // The id first, so that every later message names the entry by it as well.
    id = RequireText(entry, place, "Id");
    if (id.empty()) FailField(place, "Id", "is empty");
    place = fmt::format("{} \"{}\"", place, id);
    std::string type = RequireText(entry, place, "Type");
    std::string_view kind;
    for (std::string_view k : kinds)
      if (k == type) kind = k;
    if (kind.empty()) {
      std::string allowed;
      for (std::string_view k : kinds) allowed += (allowed.empty() ? "" : ", ") + std::string(k);
      FailField(place, "Type", fmt::format("unknown kind \"{}\" (this list takes {})", type, allowed));
    }
    name = RequireText(entry, place, "Name");
    if (auto [it, fresh] = ids_.emplace(id, place); !fresh)
      FailField(place, "Id", fmt::format("duplicate id \"{}\", already used by {}", id, it->second));
    return kind;
  }

  void CheckFields(const json& entry, const std::string& place, std::initializer_list<std::string_view> own) const {
    for (const auto& [key, value] : entry.items()) {
      (void)value;
      if (IsComment(key) || key == "Type" || key == "Id" || key == "Name") continue;
      bool known = false;
      for (std::string_view f : own) known = known || f == key;
      if (!known) FailField(place, key, "unknown field");
    }
  }

  std::shared_ptr<ConfigurationItemDefinition> ReadDefinition(const json& entry, size_t index) {
    std::string place, id, name;
    std::string_view kind =
        ReadHeader(entry, place, kItemsList, index, {Model::kCurrencyType, Model::kInventoryItemType}, id, name);
    std::shared_ptr<ConfigurationItemDefinition> def;
    if (kind == Model::kCurrencyType) {
      CheckFields(entry, place, {"Initial", "Max", "Infinite"});
      auto c = std::make_shared<CurrencyDefinition>();
      c->Max = RequireInt32(entry, place, "Max");
      if (c->Max < 0) FailField(place, "Max", fmt::format("{} is below 0", c->Max));
      c->Infinite = RequireBool(entry, place, "Infinite");
      c->Initial = RequireInt32(entry, place, "Initial");
      if (c->Initial < 0) FailField(place, "Initial", fmt::format("{} is below 0", c->Initial));
      if (!c->Infinite && c->Initial > c->Max)
        FailField(place, "Initial", fmt::format("{} is above Max ({})", c->Initial, c->Max));
      def = c;
    } else {
      CheckFields(entry, place, {});
      def = std::make_shared<InventoryItemDefinition>();
    }
    def->Id = id;
    def->Name = name;
    entries_.emplace(id, Entry{place, kind, def, nullptr});
    return def;
  }

  std::shared_ptr<ExchangeItemDefinition> ReadExchange(const json& entry, size_t index) {
    std::string place, id, name;
    std::string_view kind =
        ReadHeader(entry, place, kExchangeList, index,
                   {Model::kCurrencyExchangeItemType, Model::kPlayerInventoryItemType, Model::kRewardType}, id, name);
    std::shared_ptr<ExchangeItemDefinition> item;
    if (kind == Model::kCurrencyExchangeItemType) {
      CheckFields(entry, place, {"CurrenncyItem", "Amount"});
      auto c = std::make_shared<CurrencyExchangeItem>();
      c->Amount = RequireInt32(entry, place, "Amount");
      if (c->Amount < 0) FailField(place, "Amount", fmt::format("{} is below 0", c->Amount));
      std::string ref = RequireText(entry, place, "CurrenncyItem");
      pending_.push_back({[this, c, place, ref] {
        c->CurrenncyItem = Resolve<CurrencyDefinition>(place, "CurrenncyItem", ref, Model::kCurrencyType);
      }});
      item = c;
    } else if (kind == Model::kPlayerInventoryItemType) {
      CheckFields(entry, place, {"Price", "ItemDeifnition"});
      auto p = std::make_shared<PlayerInventoryItem>();
      std::string price = RequireText(entry, place, "Price");
      std::string definition = RequireText(entry, place, "ItemDeifnition");
      pending_.push_back({[this, p, place, price, definition] {
        p->Price = Resolve<CurrencyExchangeItem>(place, "Price", price, Model::kCurrencyExchangeItemType);
        // Unlock zones pay a price in steps of at least 1: a free item would be bought on the first step's check.
        if (p->Price->Amount < 1)
          FailField(place, "Price",
                    fmt::format("refers to \"{}\", whose Amount {} is below 1: an item costs at least 1", price,
                                p->Price->Amount));
        p->ItemDeifnition =
            Resolve<InventoryItemDefinition>(place, "ItemDeifnition", definition, Model::kInventoryItemType);
      }});
      item = p;
    } else {
      CheckFields(entry, place, {"Currency", "Inventory"});
      auto r = std::make_shared<Reward>();
      std::vector<std::string> currency = RequireIdList(entry, place, "Currency");
      std::vector<std::string> inventory = RequireIdList(entry, place, "Inventory");
      pending_.push_back({[this, r, place, currency, inventory] {
        for (size_t i = 0; i < currency.size(); ++i)
          r->Currency.push_back(Resolve<CurrencyExchangeItem>(place, fmt::format("Currency[{}]", i), currency[i],
                                                              Model::kCurrencyExchangeItemType));
        for (size_t i = 0; i < inventory.size(); ++i)
          r->Inventory.push_back(Resolve<PlayerInventoryItem>(place, fmt::format("Inventory[{}]", i), inventory[i],
                                                              Model::kPlayerInventoryItemType));
      }});
      item = r;
    }
    item->Id = id;
    item->Name = name;
    entries_.emplace(id, Entry{place, kind, nullptr, item});
    return item;
  }

  std::vector<std::string> RequireIdList(const json& entry, const std::string& place, std::string_view field) const {
    const json& v = Require(entry, place, field);
    if (!v.is_array()) FailField(place, field, fmt::format("is {}, expected an array of ids", Article(v)));
    std::vector<std::string> ids;
    for (size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_string())
        FailField(place, fmt::format("{}[{}]", field, i), fmt::format("is {}, expected an id", Article(v[i])));
      ids.push_back(v[i].get<std::string>());
    }
    return ids;
  }

  template <class T>
  std::shared_ptr<T> Resolve(const std::string& place, const std::string& field, const std::string& ref,
                             std::string_view kind) const {
    auto it = entries_.find(ref);
    if (it == entries_.end())
      FailField(place, field, fmt::format("refers to \"{}\", which is no entry of the catalogue", ref));
    if (it->second.type != kind)
      FailField(place, field,
                fmt::format("refers to \"{}\" of kind {} ({}); expected kind {}", ref, it->second.type,
                            it->second.place, kind));
    if (it->second.definition) return std::dynamic_pointer_cast<T>(it->second.definition);
    return std::dynamic_pointer_cast<T>(it->second.exchange);
  }

  const std::string& file_;
  std::map<std::string, std::string, std::less<>> ids_;  // id -> place of its first entry
  std::map<std::string, Entry, std::less<>> entries_;
  std::vector<Pending> pending_;
};

}  // namespace

Configuration& Configuration::Load() {
  if (!_instance) {
    const std::string file = engine::Assets::PathOf(kAddress).string();
    json root = engine::Assets::LoadJson(kAddress);
    _instance = FromJson(root, file);
    engine::Log::Info("Economy catalogue loaded from {}: {} definitions, {} exchange items", file,
                      _instance->EconomyItems.size(), _instance->EconomyExchangeItems.size());
  }
  return *_instance;
}

std::shared_ptr<Configuration> Configuration::FromJson(const json& root, const std::string& file) {
  return CatalogueReader(file).Read(root);
}

void Configuration::SetInstanceForTests(std::shared_ptr<Configuration> configuration) {
  _instance = std::move(configuration);
}

void Configuration::ResetForTests() { _instance.reset(); }

void Configuration::AddExchangeItem(std::shared_ptr<ExchangeItemDefinition> exchangeItem) {
  EconomyExchangeItems.push_back(std::move(exchangeItem));
}

std::vector<Model::CurrencyDefinitionPtr> Configuration::GetCurrencies() const {
  return GetConfigurationItemsOfType<CurrencyDefinition>(EconomyItems, CURRENCY_SDK_MODEL_TYPE);
}

std::vector<Model::InventoryItemDefinitionPtr> Configuration::GetInventoryItems() const {
  return GetConfigurationItemsOfType<InventoryItemDefinition>(EconomyItems, INVENTORY_ITEM_SDK_MODEL_TYPE);
}

Model::CurrencyDefinitionPtr Configuration::GetCurrency(std::string_view id) const {
  return FirstWithId(GetCurrencies(), id);
}

Model::InventoryItemDefinitionPtr Configuration::GetInventoryItem(std::string_view id) const {
  return FirstWithId(GetInventoryItems(), id);
}

std::vector<Model::CurrencyExchangeItemPtr> Configuration::GetCurrencyExchangeItems() const {
  return GetExhcangeItemsOfType<CurrencyExchangeItem>(EconomyExchangeItems, CURRENCY_EXCHANGE_ITEM_SDK_MODEL_TYPE);
}

Model::CurrencyExchangeItemPtr Configuration::GetCurrencyExchangeItem(std::string_view id) const {
  return FirstWithId(GetCurrencyExchangeItems(), id);
}

std::vector<Model::PlayerInventoryItemPtr> Configuration::GetPlayerInventoryItems() const {
  return GetExhcangeItemsOfType<PlayerInventoryItem>(EconomyExchangeItems, PLAYER_INVENTORY_ITEM_SDK_MODEL_TYPE);
}

Model::PlayerInventoryItemPtr Configuration::GetPlayerInventoryItem(std::string_view id) const {
  return FirstWithId(GetPlayerInventoryItems(), id);
}

std::vector<Model::RewardPtr> Configuration::GetRewardItems() const {
  return GetExhcangeItemsOfType<Reward>(EconomyExchangeItems, REWARD_SDK_MODEL_TYPE);
}

Model::RewardPtr Configuration::GetRewardItem(std::string_view id) const { return FirstWithId(GetRewardItems(), id); }

}  // namespace Nubra::Economy

namespace Nubra::Economy::Model {

std::vector<std::shared_ptr<PlayerInventoryItem>> InventoryItemDefinition::GetAllPlayersInventoryItems() const {
  std::vector<std::shared_ptr<PlayerInventoryItem>> result;
  for (auto& item : Configuration::Load().GetPlayerInventoryItems())
    if (item && item->ItemDeifnition && item->ItemDeifnition->Id == Id) result.push_back(item);
  return result;
}

}  // namespace Nubra::Economy::Model
