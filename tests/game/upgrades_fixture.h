#pragma once
// What the upgrade tests share: a saved game and a preference store in a temp directory (first-run levels, all 1),
// a catalogue with the "moneycurrency" balance at 0, the upgrade data file's assets with the player's system and
// both shops' staff systems set up, and journals of what the upgrades announce: the analytics resource flows and
// the upgrade events that ran.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "fixtures/resource_flows.h"
#include "fixtures/temp_dir.h"
#include "game/analytics/analytics_controller.h"
#include "game/core/data_manager.h"
#include "game/core/gameplay_events.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/economy/configuration.h"
#include "game/economy/economy.h"
#include "game/progression/level_tables.h"
#include "game/progression/upgrade_system.h"

namespace upgrades_testing {

using Strings = std::vector<std::string>;

inline constexpr const char* kCatalogue = R"({
  "EconomyItems": [
    {"Type": "CURRENCY", "Id": "moneycurrency", "Name": "Money", "Initial": 0, "Max": 1000000000, "Infinite": false}
  ],
  "EconomyExchangeItems": []
})";

// Writes each resource flow as "spent <type> <id> <currency> <amount>" (or "got ...").
using Flows = fixtures::ResourceFlows;

// Notes every upgrade event (and the player-input pair) that runs: "WorkerUpgradeHire 1" (with the shop's index
// for the staff events), "ManagerUpgradeSpeed", "EnablePlayerInput".
class EventJournal {
 public:
  EventJournal() {
    namespace G = Tovaro::Gameplay;
    Watch<G::ManagerUpgradeSpeed>("ManagerUpgradeSpeed");
    Watch<G::ManagerUpgradeCapacity>("ManagerUpgradeCapacity");
    WatchShop<G::WorkerUpgradeSpeed>("WorkerUpgradeSpeed");
    WatchShop<G::WorkerUpgradeCapacity>("WorkerUpgradeCapacity");
    WatchShop<G::WorkerUpgradeHire>("WorkerUpgradeHire");
    WatchShop<G::CashierUpgradeSpeed>("CashierUpgradeSpeed");
    Watch<G::DisablePlayerInput>("DisablePlayerInput");
    Watch<G::EnablePlayerInput>("EnablePlayerInput");
  }
  ~EventJournal() {
    for (auto& r : removers_) r();
  }
  EventJournal(const EventJournal&) = delete;
  EventJournal& operator=(const EventJournal&) = delete;

  Strings lines;

 private:
  template <class E>
  void Watch(const char* name) {
    auto token = std::make_shared<engine::EventToken>(E::OnExecute.Add([this, name](E&) { lines.push_back(name); }));
    removers_.push_back([token] { E::OnExecute.Remove(*token); });
  }
  template <class E>
  void WatchShop(const char* name) {
    auto token = std::make_shared<engine::EventToken>(E::OnExecute.Add([this, name](E& e) {
      std::string line = name;
      line += ' ';
      line += std::to_string(e.shopIndex);
      lines.push_back(std::move(line));
    }));
    removers_.push_back([token] { E::OnExecute.Remove(*token); });
  }
  std::vector<std::function<void()>> removers_;
};

// The saved game, the economy and the upgrade data. Not a test itself: a test class combines it with a world rig
// (the world must exist first, since the scheduler reads its clock).
struct UpgradeData {
  UpgradeData() {
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    DataManager::ResetForTests();
    DataManager::Initialized();
    Nubra::Economy::Configuration::SetInstanceForTests(
        Nubra::Economy::Configuration::FromJson(nlohmann::json::parse(kCatalogue), "test-catalogue.json"));
    Nubra::Economy::Economy::ResetForTests();
    Tovaro::Core::Simulation::ResetForTests();
    Nubra::Analytics::AnalyticsController::SubscribeAnalytics(flows);

    assets = UpgradeAssets::Load();
    player = assets.Get<UpgradeSystem>("UpgradeSystem");
    player->SetAllData(1);
    toy = WorkerUpgradeSystem::FromAssets(assets, ShopType::Toy);
    shoe = WorkerUpgradeSystem::FromAssets(assets, ShopType::Shoe);
    toy->Initialized();
    shoe->Initialized();
    Tovaro::Core::Simulation::GetModel<Tovaro::Model::MarketModel>()->upgradeSystem = player;
  }
  virtual ~UpgradeData() {
    Nubra::Analytics::AnalyticsController::ResetForTests();
    Tovaro::Core::Simulation::ResetForTests();
    Nubra::Economy::Economy::ResetForTests();
    Nubra::Economy::Configuration::ResetForTests();
    DataManager::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
  }

  static Nubra::Economy::Model::CurrencyBalancePtr Balance() {
    return Nubra::Economy::Economy::GetPlayerBalance("moneycurrency");
  }
  static int64_t Money() { return Balance()->Balance; }
  static void SetMoney(int32_t amount) {
    using Nubra::Economy::Economy;
    auto b = Balance();
    Economy::DecrementBalance(Economy::CreateCurrencyInstance(b->CurrencyDefinition, int32_t(b->Balance)));
    if (amount > 0) Economy::IncrementBalance(Economy::CreateCurrencyInstance(b->CurrencyDefinition, amount));
  }
  // Runs the scheduled events (what the game controller does once a frame).
  static void RunEvents() { Tovaro::Core::Simulation::Tick(); }

  fixtures::TempDir dir{"upgrades-test"};
  Flows flows;
  EventJournal events;
  UpgradeAssets assets;
  std::shared_ptr<UpgradeSystem> player;
  std::shared_ptr<WorkerUpgradeSystem> toy;
  std::shared_ptr<WorkerUpgradeSystem> shoe;
};

}  // namespace upgrades_testing
