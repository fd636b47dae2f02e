// The scene components that pass the facade's events on, and the sample component's listings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "economy_fixture.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"
#include "game/economy/callbacks.h"

namespace {

using namespace Nubra::Economy;
using namespace Nubra::Economy::Model;

// The test owns its world and makes it current before any object is created. The destructor body
// runs before the world member and the base fixture are torn down, so the components are destroyed
// while both still exist.
class EconomyComponents : public economy_testing::EconomyFixture {
 protected:
  EconomyComponents() { world.MakeCurrent(); }
  ~EconomyComponents() override {
    for (auto* o : world.RootObjects()) world.DestroyImmediate(o);
  }
  engine::World world;
};

TEST_F(EconomyComponents, CallbacksForwardWhileEnabledOnly) {
  auto* object = world.CreateObject("Listeners");
  auto* balance = object->AddComponent<PlayerBalanceChangeCallback>();
  auto* item = object->AddComponent<PlayersInventoryItemUpdateCallback>();
  std::vector<std::string> heard;
  balance->onBalanceChanged.Add([&](CurrencyBalancePtr b) { heard.push_back("balance " + std::to_string(b->Balance)); });
  item->onBalanceChanged.Add([&](PlayerInventoryItemPtr i) { heard.push_back("item " + i->Id); });

  // Gold starts at 100 and item_a costs 100, so the balance event carries 0. It arrives before the
  // item event.
  Economy::BuyInventoryItem("item_a");
  EXPECT_EQ(heard, (std::vector<std::string>{"balance 0", "item item_a"}));

  heard.clear();
  // The two components are switched off in different ways: one by its own flag, the other through
  // its object.
  balance->SetEnabled(false);
  object->SetActive(false);
  Economy::IncrementBalance("gold_10");
  Economy::BuyInventoryItem("item_c", {});
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(Economy::onBalanceUpdated.Empty()) << "unsubscribed, not merely silent";
  EXPECT_TRUE(Economy::onPlayersInventoryItemUpdated.Empty());

  object->SetActive(true);  // the item callback is back; the balance one stays switched off
  Economy::IncrementBalance("gold_10");
  // The last argument, false, skips the balance check, so item_b is granted although gold stands
  // at just 20.
  Economy::BuyInventoryItem(Catalogue().GetPlayerInventoryItem("item_b"), {}, false);
  EXPECT_EQ(heard, (std::vector<std::string>{"item item_b"}));
  balance->SetEnabled(true);
  // This is the third increment of 10 since the purchase left gold at 0, and the first that the
  // balance component hears, hence 30.
  Economy::IncrementBalance("gold_10");
  EXPECT_EQ(heard.back(), "balance 30");
}

TEST_F(EconomyComponents, TheSampleListsBalancesAndOwnedItems) {
  auto* sample = world.CreateObject("Sample")->AddComponent<EconomyTest>();
  // Granting item_b without a charge leaves gold at its starting 100, which the listing below
  // expects.
  Economy::BuyInventoryItem(Catalogue().GetPlayerInventoryItem("item_b"), {}, false);
  engine::LogCapture log;
  sample->ListPlayerBalances();
  sample->ListPlayerInventories();
  EXPECT_TRUE(log.Contains("Gold Balance is : 100"));
  EXPECT_TRUE(log.Contains("Gems Balance is : 5"));
  EXPECT_TRUE(log.Contains("Item B type of Room"));
}

}  // namespace
