/*
 * Turns the catalogue JSON into a graph of shared objects and answers lookups over it. A reader
 * first creates the objects of both lists and queues their references as closures, then runs the
 * closures to link objects by id, so a caller receives a fully linked catalogue or an exception.
 * Load keeps one such catalogue in a static pointer, while FromJson builds one without installing
 * it. The queries filter a list by kind text, then search by id, and return pointers to the shared
 * objects rather than copies.
 */
#include "game/economy/configuration.h"

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/data_reader.h"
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
  // Keeps a reference to the file name, so the string must outlive the reader. One reader serves
  // one Read: ids, entries and pending references are not cleared between calls.
  explicit CatalogueReader(const std::string& file) : file_(file) {}

  std::shared_ptr<Configuration> Read(const json& rootJson) {
    const engine::DataObject root = engine::DataObject::Root(rootJson, file_);
    root.OnlyKeys({kItemsList, kExchangeList});
    const json& items = root.List(kItemsList);
    const json& exchanges = root.List(kExchangeList);

    auto config = std::make_shared<Configuration>();
    // First pass: make every entry and its own values, so that references may point forward.
    for (size_t i = 0; i < items.size(); ++i) config->EconomyItems.push_back(ReadDefinition(items[i], i));
    for (size_t i = 0; i < exchanges.size(); ++i) config->EconomyExchangeItems.push_back(ReadExchange(exchanges[i], i));
    // Second pass: resolve the references by id.
    for (const Pending& p : pending_) p.resolve();
    return config;
  }

 private:
  using At = engine::DataObject;
  // What Resolve finds under an id. Exactly one of the two pointers is set: definition for
  // EconomyItems, exchange for EconomyExchangeItems. The type view points at a Model kind
  // constant, so it does not depend on the JSON.
  struct Entry {
    std::string place;  // e.g. EconomyItems[0] "moneycurrency"
    std::string_view type;
    std::shared_ptr<ConfigurationItemDefinition> definition;
    std::shared_ptr<ExchangeItemDefinition> exchange;
  };
  // A postponed link. The closure holds the owning item by shared_ptr and the referenced ids by
  // value, but the reader by raw this, so it must run while the reader exists.
  struct Pending {
    std::function<void()> resolve;
  };

  static constexpr int32_t kMaxAmount = std::numeric_limits<int32_t>::max();

  // Checks the entry's shape and its common fields; returns its kind text (one of `kinds`) and the entry, placed by
  // its list, index and id.
  std::pair<std::string_view, At> ReadHeader(const json& entry, std::string_view list, size_t index,
                                             std::initializer_list<std::string_view> kinds, std::string& id,
                                             std::string& name) {
    const At bare(entry, file_, fmt::format("{}[{}]", list, index));
    // The id first, so that every later message names the entry by it as well.
    id = bare.NonEmptyText("Id");
    At at(entry, file_, fmt::format("{} \"{}\"", bare.place(), id));
    std::string type = at.Text("Type");
    // Takes its value from the matching element of kinds, not from the local type string, so the
    // returned view stays valid after this method ends. Empty means no match.
    std::string_view kind;
    for (std::string_view k : kinds)
      if (k == type) kind = k;
    if (kind.empty()) {
      std::string allowed;
      for (std::string_view k : kinds) allowed += (allowed.empty() ? "" : ", ") + std::string(k);
      at.Fail("Type", fmt::format("unknown kind \"{}\" (this list takes {})", type, allowed));
    }
    name = at.Text("Name");
    // emplace leaves an existing id untouched, so it->second is still the place of the first user.
    // The map covers both lists: an id used in EconomyItems is refused when it comes up again in
    // EconomyExchangeItems.
    if (auto [it, fresh] = ids_.emplace(id, at.place()); !fresh)
      at.Fail("Id", fmt::format("duplicate id \"{}\", already used by {}", id, it->second));
    return {kind, at};
  }

  std::shared_ptr<ConfigurationItemDefinition> ReadDefinition(const json& entry, size_t index) {
    std::string id, name;
    const auto [kind, at] =
        ReadHeader(entry, kItemsList, index, {Model::kCurrencyType, Model::kInventoryItemType}, id, name);
    std::shared_ptr<ConfigurationItemDefinition> def;
    if (kind == Model::kCurrencyType) {
      at.OnlyKeys({"Type", "Id", "Name", "Initial", "Max", "Infinite"});
      auto c = std::make_shared<CurrencyDefinition>();
      c->Max = at.Int32("Max", 0, kMaxAmount);
      c->Infinite = at.Flag("Infinite");
      c->Initial = at.Int32("Initial", 0, kMaxAmount);
      // Max does not limit Initial for an infinite currency: Max 100 with Initial 150 is refused
      // when Infinite is false and accepted when it is true.
      if (!c->Infinite && c->Initial > c->Max)
        at.Fail("Initial", fmt::format("{} is above Max ({})", c->Initial, c->Max));
      def = c;
    } else {
      at.OnlyKeys({"Type", "Id", "Name"});
      def = std::make_shared<InventoryItemDefinition>();
    }
    def->Id = id;
    def->Name = name;
    entries_.emplace(id, Entry{at.place(), kind, def, nullptr});
    return def;
  }

  // Fills in the plain values at once and queues the references, because their targets may come
  // later in the same list. Until Read runs the queue, the item's links are empty.
  std::shared_ptr<ExchangeItemDefinition> ReadExchange(const json& entry, size_t index) {
    std::string id, name;
    const auto [kind, at] =
        ReadHeader(entry, kExchangeList, index,
                   {Model::kCurrencyExchangeItemType, Model::kPlayerInventoryItemType, Model::kRewardType}, id, name);
    // A copy for the closures below, which run after at is gone.
    const std::string place = at.place();
    std::shared_ptr<ExchangeItemDefinition> item;
    if (kind == Model::kCurrencyExchangeItemType) {
      at.OnlyKeys({"Type", "Id", "Name", "CurrenncyItem", "Amount"});
      auto c = std::make_shared<CurrencyExchangeItem>();
      c->Amount = at.Int32("Amount", 0, kMaxAmount);
      std::string ref = at.Text("CurrenncyItem");
      pending_.push_back({[this, c, place, ref] {
        c->CurrenncyItem = Resolve<CurrencyDefinition>(place, "CurrenncyItem", ref, Model::kCurrencyType);
      }});
      item = c;
    } else if (kind == Model::kPlayerInventoryItemType) {
      at.OnlyKeys({"Type", "Id", "Name", "Price", "ItemDeifnition"});
      auto p = std::make_shared<PlayerInventoryItem>();
      std::string price = at.Text("Price");
      std::string definition = at.Text("ItemDeifnition");
      pending_.push_back({[this, p, place, price, definition] {
        // The price's Amount was read in the first pass, so it can be tested here even if that
        // entry's own currency link is still pending. Amount 0 is accepted for a currency exchange
        // item in general, but refused once an inventory item names it as its price.
        p->Price = Resolve<CurrencyExchangeItem>(place, "Price", price, Model::kCurrencyExchangeItemType);
        // Unlock zones pay a price in steps of at least 1: a free item would be bought on the first step's check.
        if (p->Price->Amount < 1)
          engine::DataPlace(file_, place)
              .Fail("Price", fmt::format("refers to \"{}\", whose Amount {} is below 1: an item costs at least 1",
                                         price, p->Price->Amount));
        p->ItemDeifnition =
            Resolve<InventoryItemDefinition>(place, "ItemDeifnition", definition, Model::kInventoryItemType);
      }});
      item = p;
    } else {
      at.OnlyKeys({"Type", "Id", "Name", "Currency", "Inventory"});
      auto r = std::make_shared<Reward>();
      // The ids are turned into objects later in the same order, and a repeated id gives a
      // repeated element. Order matters to Economy, which grants the front element.
      std::vector<std::string> currency = IdList(at, "Currency");
      std::vector<std::string> inventory = IdList(at, "Inventory");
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

  static std::vector<std::string> IdList(const At& at, std::string_view field) {
    const json& v = at.List(field);
    std::vector<std::string> ids;
    for (size_t i = 0; i < v.size(); ++i) ids.push_back(at.TextValue(v[i], fmt::format("{}[{}]", field, i)));
    return ids;
  }

  // Finds the target of a reference and returns it as a T. The kind is compared before the cast,
  // and each kind is created as one class, so with a matching T and kind the result is not empty.
  // A Price that names a REWARD id fails with both kinds in the message.
  template <class T>
  std::shared_ptr<T> Resolve(const std::string& place, const std::string& field, const std::string& ref,
                             std::string_view kind) const {
    auto it = entries_.find(ref);
    const engine::DataPlace at(file_, place);
    if (it == entries_.end())
      at.Fail(field, fmt::format("refers to \"{}\", which is no entry of the catalogue", ref));
    if (it->second.type != kind)
      at.Fail(field, fmt::format("refers to \"{}\" of kind {} ({}); expected kind {}", ref, it->second.type,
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

// _instance is assigned after FromJson returns, so a throw leaves it empty. The returned reference
// is good while _instance holds this object; the test functions below replace or drop it.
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

// The reader is a temporary that lives to the end of this statement, long enough for Read to run
// its closures. The result needs neither root nor file afterwards.
std::shared_ptr<Configuration> Configuration::FromJson(const json& root, const std::string& file) {
  return CatalogueReader(file).Read(root);
}

void Configuration::SetInstanceForTests(std::shared_ptr<Configuration> configuration) {
  _instance = std::move(configuration);
}

void Configuration::ResetForTests() { _instance.reset(); }

// Appends without the reader's checks of links and duplicate ids. With a repeated id, lookups
// return the earlier item of that kind.
void Configuration::AddExchangeItem(std::shared_ptr<ExchangeItemDefinition> exchangeItem) {
  EconomyExchangeItems.push_back(std::move(exchangeItem));
}

std::vector<Model::CurrencyDefinitionPtr> Configuration::GetCurrencies() const {
  return GetConfigurationItemsOfType<CurrencyDefinition>(EconomyItems, CURRENCY_SDK_MODEL_TYPE);
}

std::vector<Model::InventoryItemDefinitionPtr> Configuration::GetInventoryItems() const {
  return GetConfigurationItemsOfType<InventoryItemDefinition>(EconomyItems, INVENTORY_ITEM_SDK_MODEL_TYPE);
}

// The filter by kind comes first, so an id that belongs to an inventory item gives an empty
// pointer, like an unknown id.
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

// Matches by Id rather than by pointer, so a separate definition object with the same Id gets the
// same answer. Goes through Load, so a first call may read the asset and throw. An item added at
// run time without a definition is skipped.
std::vector<std::shared_ptr<PlayerInventoryItem>> InventoryItemDefinition::GetAllPlayersInventoryItems() const {
  std::vector<std::shared_ptr<PlayerInventoryItem>> result;
  for (auto& item : Configuration::Load().GetPlayerInventoryItems())
    if (item && item->ItemDeifnition && item->ItemDeifnition->Id == Id) result.push_back(item);
  return result;
}

}  // namespace Nubra::Economy::Model
