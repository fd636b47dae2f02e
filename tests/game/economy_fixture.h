#pragma once
// A small known catalogue over a fresh preference store in a temp directory, for the economy tests.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/temp_dir.h"
#include "game/economy/configuration.h"
#include "game/economy/economy.h"

namespace economy_testing {

// gold: ordinary currency, Initial 100, Max 1000. gems: Infinite, Initial 5, Max 50. big: Max 30,000,000 (above
// the 2^24 where single-precision floats stop holding whole numbers). Player inventory items in catalogue order
// item_a (stand), item_b (room), item_c (stand).
inline constexpr const char* kCatalogue = R"({
  "EconomyItems": [
    {"Type": "CURRENCY", "Id": "gold", "Name": "Gold", "Initial": 100, "Max": 1000, "Infinite": false},
    {"Type": "CURRENCY", "Id": "gems", "Name": "Gems", "Initial": 5, "Max": 50, "Infinite": true},
    {"Type": "CURRENCY", "Id": "big", "Name": "Big", "Initial": 0, "Max": 30000000, "Infinite": false},
    {"Type": "INVENTORY_ITEM", "Id": "stand", "Name": "Stand"},
    {"Type": "INVENTORY_ITEM", "Id": "room", "Name": "Room"}
  ],
  "EconomyExchangeItems": [
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "gold_10", "Name": "Ten gold", "CurrenncyItem": "gold", "Amount": 10},
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "gems_2", "Name": "Two gems", "CurrenncyItem": "gems", "Amount": 2},
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "price_a", "Name": "Price A", "CurrenncyItem": "gold", "Amount": 100},
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "price_b", "Name": "Price B", "CurrenncyItem": "gold", "Amount": 300},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "item_a", "Name": "Item A", "Price": "price_a", "ItemDeifnition": "stand"},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "item_b", "Name": "Item B", "Price": "price_b", "ItemDeifnition": "room"},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "item_c", "Name": "Item C", "Price": "price_a", "ItemDeifnition": "stand"},
    {"Type": "REWARD", "Id": "reward_gold", "Name": "Gold reward", "Currency": ["gold_10", "gems_2"], "Inventory": ["item_b"]},
    {"Type": "REWARD", "Id": "reward_item", "Name": "Item reward", "Currency": [], "Inventory": ["item_b", "item_a"]},
    {"Type": "REWARD", "Id": "reward_empty", "Name": "Empty reward", "Currency": [], "Inventory": []}
  ]
})";

class EconomyFixture : public ::testing::Test {
 protected:
  EconomyFixture() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(PrefsFile());
    Nubra::Economy::Configuration::SetInstanceForTests(
        Nubra::Economy::Configuration::FromJson(nlohmann::json::parse(kCatalogue), "test-catalogue.json"));
    Nubra::Economy::Economy::ResetForTests();
  }
  ~EconomyFixture() override {
    Nubra::Economy::Economy::ResetForTests();
    Nubra::Economy::Configuration::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }

  std::filesystem::path PrefsFile() const { return dir / "prefs.db"; }
  // A restart: the store is closed (committing) and opened again, and every cached economy object is dropped.
  void Restart() {
    engine::Preferences::Close();
    Nubra::Economy::Economy::ResetForTests();
    engine::Preferences::Open(PrefsFile());
  }
  static Nubra::Economy::Configuration& Catalogue() { return Nubra::Economy::Configuration::Load(); }
  static Nubra::Economy::Model::CurrencyExchangeItemPtr Amount(std::string_view currency, int32_t amount) {
    return Nubra::Economy::Economy::CreateCurrencyInstance(Catalogue().GetCurrency(currency), amount);
  }

  fixtures::TempDir dir{"economy-test"};
};

}  // namespace economy_testing
