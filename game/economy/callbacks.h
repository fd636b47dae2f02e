#pragma once
// Scene components that pass the facade's change events on to reactions wired by the scene: subscribed while
// enabled, unsubscribed when disabled.
#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "game/economy/model.h"

namespace Nubra::Economy {

class PlayerBalanceChangeCallback : public engine::Component {
 public:
  // Raised with the balance after every balance change, while this component is enabled.
  engine::Event<Model::CurrencyBalancePtr> onBalanceChanged;

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Subscription subscription_;
};

class PlayersInventoryItemUpdateCallback : public engine::Component {
 public:
  // Raised with the item after every ownership change, while this component is enabled. (The field keeps the
  // name of its sibling above.)
  engine::Event<Model::PlayerInventoryItemPtr> onBalanceChanged;

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Subscription subscription_;
};

// A sample component showing the facade in use; its operations are meant for buttons of a test scene.
class EconomyTest : public engine::Component {
 public:
  void OnX(const Model::CurrencyBalancePtr& balance);   // logs the balance
  void OnY(const Model::PlayerInventoryItemPtr& item);  // logs the item's name
  void GiveReward(const std::string&) {}
  void IncrementBalance(const std::string&) {}
  void BuyInventoryItem(const std::string&) {}
  // One log line per balance: "<currency name> Balance is : <balance>".
  void ListPlayerBalances();
  // One log line per owned item: "<item name> type of <definition name>".
  void ListPlayerInventories();
};

}  // namespace Nubra::Economy
