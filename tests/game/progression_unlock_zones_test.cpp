// Unlock zones on the fixed clock with a player walking in the physics world: the payment arithmetic (steps of 5%
// truncated, the lowered step on a short balance, the step-0 mend, the last step cut to the remainder, so that a
// zone takes its price exactly and the spending report agrees), paying only while standing still, the
// paid key across a restart, re-creation of what was bought, the shop's barrier, what each zone creates, and the
// unlock event with its confetti and forwarding.
#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/synth.h"
#include "engine/core/log.h"
#include "engine/render/particle_burst.h"
#include "engine/storage/preferences.h"
#include "engine/storage/storage.h"
#include "engine/ui/widgets.h"
#include "fixtures/resource_flows.h"
#include "fixtures/temp_dir.h"
#include "game/actors/cashier.h"
#include "game/analytics/analytics_controller.h"
#include "game/economy/configuration.h"
#include "game/economy/economy.h"
#include "game/mechanics/player.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/confetti.h"
#include "game/progression/unlock_zones.h"
#include "game/progression/upgrade_system.h"
#include "mechanics_fixture.h"

namespace {

using namespace mechanics_testing;
using M::BoxType;
using M::StandType;
using Nubra::Economy::Configuration;
using Nubra::Economy::Economy;
namespace G = Tovaro::Gameplay;

constexpr const char* kMoney = "moneycurrency";
const glm::vec3 kAway(40.0f, 0.0f, 40.0f);

// One currency and one item per price; "zone_10" is below 20 (the price that used to give a step of 0).
constexpr const char* kCatalogue = R"({
  "EconomyItems": [
    {"Type": "CURRENCY", "Id": "moneycurrency", "Name": "Money", "Initial": 1000, "Max": 100000000, "Infinite": false},
    {"Type": "INVENTORY_ITEM", "Id": "thing", "Name": "Thing"}
  ],
  "EconomyExchangeItems": [
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "p100", "Name": "100", "CurrenncyItem": "moneycurrency", "Amount": 100},
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "p130", "Name": "130", "CurrenncyItem": "moneycurrency", "Amount": 130},
    {"Type": "CURRENCY_EXCHANGE_ITEM", "Id": "p10", "Name": "10", "CurrenncyItem": "moneycurrency", "Amount": 10},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "zone_100", "Name": "A", "Price": "p100", "ItemDeifnition": "thing"},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "zone_130", "Name": "B", "Price": "p130", "ItemDeifnition": "thing"},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "zone_10", "Name": "C", "Price": "p10", "ItemDeifnition": "thing"},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "stand_zone", "Name": "D", "Price": "p100", "ItemDeifnition": "thing"},
    {"Type": "INVENTORY_EXCHANGE_ITEM", "Id": "shop_zone", "Name": "E", "Price": "p100", "ItemDeifnition": "thing"}
  ]
})";

// The shop's customer spawner, as far as stands need it.
class FakeSpawner : public engine::Component, public ICustomerSpawner {
 public:
  int total = 0;
  int initialized = 0;
  void Initialized(Shop*) override { ++initialized; }
  void AddTotalCustomer(int32_t count) override { total += count; }
};

// The counter's part the cashier zones call; it sits beside the Cashier on the counter's object.
class FakeCounter : public engine::Component, public ICashierCounter {
 public:
  Shop* shop = nullptr;
  int initialized = 0;
  int workers = 0;
  void Initialized(Shop* s) override {
    shop = s;
    ++initialized;
  }
  void AddCashierWorker() override { ++workers; }
};

class FakeTutorial : public engine::Component, public ITutorialSteps {
 public:
  int ended = 0;
  void EndTutorial() override { ++ended; }
};

struct FakeShopUpgrades : IShopUpgradeSystem {
  int initialized = 0;
  void Initialized() override { ++initialized; }
};

class UnlockTest : public MechanicsTest {
 protected:
  void SetUp() override {
    MechanicsTest::SetUp();
    G::UnlockNewItem::ResetForTests();
    engine::DataDir::Set(dir.Path());
    engine::Preferences::Open(dir / "prefs.db");
    Configuration::SetInstanceForTests(Configuration::FromJson(nlohmann::json::parse(kCatalogue), "unlock-test.json"));
    Economy::ResetForTests();
    engine::Audio::SetMixer(nullptr);
    engine::Audio::BuiltInNullMixer().Clear();

    Object("ticker")->AddComponent<EventTicker>();
    market->upgradeSystem = std::make_shared<UpgradeSystem>();
    market->upgradeSystem->playerData = std::make_shared<PlayerData>(PlayerData{250.0f, 3});
    RegisterTemplates();
    MakePlayer();
    shop = Object("shop")->AddComponent<Shop>();
    spawner = Object("spawner")->AddComponent<FakeSpawner>();
    shop->customerSpawner = spawner;
    tutorial = Object("tutorial")->AddComponent<FakeTutorial>();
  }
  void TearDown() override {
    Economy::ResetForTests();
    Configuration::ResetForTests();
    engine::Preferences::Close();
    engine::DataDir::Reset();
    MechanicsTest::TearDown();
  }

  void RegisterTemplates() {
    // Stand templates face +30 degrees about y, so that a copied turn shows.
    for (const char* name : {"circle", "cross", "straight", "girl", "boy"})
      engine::Templates::Register(name, [name](engine::World& w) {
        engine::SceneObject* root = w.CreateObject(name);
        root->transform().SetRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 1, 0)));
        root->AddComponent<M::Stand>();
        return root;
      });
    auto stands = [](const char* t) {
      auto f = std::make_shared<Tovaro::Factory::StandFactory>();
      f->stand = t;
      return f;
    };
    market->circleStandFactory = stands("circle");
    market->crossStandFactory = stands("cross");
    market->straightStandFactory = stands("straight");
    market->straightGirlShoeStandFactory = stands("girl");
    market->straightBoyShoeStandFactory = stands("boy");
    engine::Templates::Register("counter", [](engine::World& w) {
      engine::SceneObject* root = w.CreateObject("counter");
      root->AddComponent<M::Cashier>();
      root->AddComponent<FakeCounter>();
      return root;
    });
    market->cashierFactory = std::make_shared<Tovaro::Factory::CashierFactory>();
    market->cashierFactory->stand = "counter";
  }

  // The player's body; its controller is switched off so that the test sets the velocity (moving or Stopped).
  void MakePlayer() {
    engine::BuildScope scope(world);
    engine::SceneObject* root = Object("player", kAway);
    body = root->AddComponent<engine::Rigidbody>();
    root->AddComponent<engine::CircleCollider>()->radius = 0.35f;
    mover = root->AddComponent<PlayerMovementController>();
    mover->rb = body;
    mover->SetEnabled(false);
    player = root->AddComponent<M::Player>();
    player->_playerMovementController = mover;
  }

  // The zone with its marking (the parent, which hides), its price label and ring, at `at`, 3 x 3.
  template <class Z>
  Z* MakeZone(const char* itemId, glm::vec3 at = {0, 0, 0}, float yawDegrees = 0.0f,
              std::function<void(Z&)> wire = nullptr) {
    engine::BuildScope scope(world);
    engine::SceneObject* marking = Object(std::string("area ") + itemId, at);
    auto* view = marking->AddComponent<M::UnlockZoneView>();
    view->_costText = Object("price", at + glm::vec3(0, 0.5f, 0), marking)->AddComponent<engine::WorldLabel>();
    auto* ring = Object("ring", at, marking)->AddComponent<engine::Image>();
    ring->type = engine::ImageType::Filled;
    ring->fillAmount = 0.0f;
    view->_borderFiller = ring;
    engine::SceneObject* o = Object(std::string("zone ") + itemId, at, marking);
    o->transform().SetRotation(glm::angleAxis(glm::radians(yawDegrees), glm::vec3(0, 1, 0)));
    auto* box = o->AddComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = glm::vec3(3.0f);
    auto* zone = o->AddComponent<Z>();
    zone->inventoryItem = Configuration::Load().GetPlayerInventoryItem(itemId);
    zone->view = view;
    if (wire) wire(*zone);
    return zone;
  }

  static std::string Label(const M::Unlockzone& z) { return z.view->_costText->text; }
  static float Ring(const M::Unlockzone& z) { return z.view->_borderFiller->fillAmount; }
  static bool Hidden(const M::Unlockzone& z) { return !z.transform().parent()->gameObject().activeSelf(); }

  static int64_t Balance() { return Economy::GetPlayerBalance(kMoney)->Balance; }
  static void SetBalance(int64_t to) {
    const int64_t now = Balance();
    auto amount =
        Economy::CreateCurrencyInstance(Configuration::Load().GetCurrency(kMoney), int32_t(std::abs(to - now)));
    if (to > now) Economy::IncrementBalance(amount);
    if (to < now) Economy::DecrementBalance(amount);
    ASSERT_EQ(Balance(), to);
  }
  static bool Owned(const char* id) {
    for (const auto& item : Economy::PlayerInventories())
      if (item->Id == id) return true;
    return false;
  }

  // Puts the player at `at`, standing still, and steps until the physics world has seen it.
  void StandAt(glm::vec3 at) {
    body->SetVelocity(glm::vec3(0.0f));
    player->transform().SetPosition(at);
    Frames(3);
  }
  void Leave() { StandAt(kAway); }

  // A restart of the app: the preference store is committed and opened again, the economy reads it afresh, and the
  // old zones are gone with their scene.
  void Restart() {
    for (M::Unlockzone* z : world.FindObjectsOfType<M::Unlockzone>())
      world.Destroy(&z->transform().parent()->gameObject());
    for (M::Stand* s : world.FindObjectsOfType<M::Stand>()) world.Destroy(&s->gameObject());
    Frame();
    engine::Preferences::Close();
    Economy::ResetForTests();
    engine::Preferences::Open(dir / "prefs.db");
  }

  fixtures::TempDir dir{"unlock-test"};
  engine::Rigidbody* body = nullptr;
  PlayerMovementController* mover = nullptr;
  M::Player* player = nullptr;
  Shop* shop = nullptr;
  FakeSpawner* spawner = nullptr;
  FakeTutorial* tutorial = nullptr;
};

// ---- the payment arithmetic ----

struct PaymentCase {
  const char* item;
  int32_t step;
  int steps;        // successful payments until the price is reached
  int32_t paid;     // paidCash then
  const char* label;  // what the label shows until the zone hides
};

TEST_F(UnlockTest, StandingStillPaysInStepsOfFivePercentTruncatedAndBuysOnTheNextCycle) {
  const PaymentCase cases[] = {
      {"zone_100", 5, 20, 100, "0 $"},
      {"zone_130", 6, 22, 130, "0 $"},   // 6.5 truncated; the last step takes only the 4 left
      {"zone_10", 1, 10, 10, "0 $"},     // 5% of 10 is 0.5: the step is at least 1, or the zone would never complete
  };
  for (const PaymentCase& c : cases) {
    SCOPED_TRACE(c.item);
    SetBalance(1000);
    auto* zone = MakeZone<M::UnlockEnvironmentZone>(c.item);
    EXPECT_EQ(Label(*zone), fmt::format("{} $", zone->Price()));
    std::vector<float> payments;
    std::vector<int64_t> balances;
    auto token = Economy::onBalanceUpdated.Add([&](const auto& b) {
      payments.push_back(Now());
      balances.push_back(b->Balance);
    });

    StandAt({0, 0, 0});
    StepUntil([&] { return zone->Paid(); }, 5.0f);
    ASSERT_TRUE(zone->Paid());
    EXPECT_EQ(zone->payRate, c.step);
    EXPECT_EQ(int(payments.size()), c.steps);
    EXPECT_EQ(zone->paidCash, c.paid);
    EXPECT_EQ(Label(*zone), c.label);
    EXPECT_EQ(engine::Preferences::Instance().GetInt(zone->PaidKey(), -1), c.paid) << "saved after every step";
    EXPECT_FALSE(Owned(c.item)) << "bought on the cycle after the price is reached";
    for (size_t i = 0; i < balances.size(); ++i)
      EXPECT_EQ(balances[i], 1000 - std::min<int64_t>(c.step * int64_t(i + 1), zone->Price()));
    for (size_t i = 1; i < payments.size(); ++i) {
      EXPECT_GE(payments[i] - payments[i - 1], M::Unlockzone::kStepSeconds - 1e-4f);
      EXPECT_LE(payments[i] - payments[i - 1], M::Unlockzone::kStepSeconds + testing_support::WorldRig::kDt + 1e-4f);
    }

    Frames(2);
    EXPECT_TRUE(Owned(c.item));
    EXPECT_TRUE(Hidden(*zone));
    EXPECT_FALSE(engine::Preferences::Instance().HasKey(zone->PaidKey())) << "the paid key goes with the purchase";
    EXPECT_EQ(Balance(), 1000 - c.paid) << "the purchase charged nothing more";
    Economy::onBalanceUpdated.Remove(token);
    Leave();
  }
}

TEST_F(UnlockTest, AShortBalanceLowersTheStepForTheRestOfTheVisitAndANewVisitRestoresIt) {
  // Price 100 (step 5) with a balance of 7: a whole step, then the 2 left lower the step to 2 for this visit.
  SetBalance(7);
  auto* zone = MakeZone<M::UnlockEnvironmentZone>("zone_100");
  std::vector<int64_t> balances;
  auto token = Economy::onBalanceUpdated.Add([&](const auto& b) { balances.push_back(b->Balance); });
  StandAt({0, 0, 0});
  RunFor(0.3f);
  EXPECT_EQ(balances, (std::vector<int64_t>{2, 0}));
  EXPECT_EQ(zone->payRate, 2);
  EXPECT_EQ(zone->paidCash, 7);
  EXPECT_EQ(Label(*zone), "93 $") << "with nothing left every step is refused and nothing changes";

  SetBalance(50);
  balances.clear();
  StepUntil([&] { return zone->paidCash > 7; }, 1.0f);
  EXPECT_EQ(zone->paidCash, 9) << "money arriving during the visit is paid at the lowered step";
  EXPECT_EQ(balances, (std::vector<int64_t>{48}));

  Leave();
  const int32_t before = zone->paidCash;
  StandAt({0, 0, 0});
  StepUntil([&] { return zone->paidCash > before; }, 1.0f);
  EXPECT_EQ(zone->payRate, 5) << "a new entry computes 5% again";
  EXPECT_EQ(zone->paidCash - before, 5 * int(balances.size() - 1));
  EXPECT_EQ(Balance(), 48 - (zone->paidCash - before));
  Economy::onBalanceUpdated.Remove(token);
}

// What leaves the balance for a zone is its price, whatever the steps were, and the one spending record of the
// purchase says the same: the analytics records of a long run must add up to the balance. A step lowered by a short
// balance (2 of 100 here) and a price the step does not divide (130 by 6) used to overshoot by part of a step.
TEST_F(UnlockTest, AZoneTakesExactlyItsPriceAndTheSpendingRecordSaysWhatLeftTheBalance) {
  struct Case {
    const char* item;
    int64_t start;  // the balance on entry
    int64_t topUp;  // money arriving once the start is used up (0: none)
  };
  // Each item is bought once (ownership stays), so every case has its own.
  const Case cases[] = {
      {"zone_130", 1000, 0},   // steps of 6; the last takes the 4 left (was 132)
      {"zone_100", 7, 1000},   // 5, then 2 at the lowered step up to 99, then the 1 left (was 101)
      {"stand_zone", 14, 200}, // 5, 5, then 4 at the lowered step up to 98, then the 2 left (was 102)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} from {} then {}", c.item, c.start, c.topUp));
    fixtures::ResourceFlows flows;
    Nubra::Analytics::AnalyticsController::SubscribeAnalytics(flows);
    SetBalance(c.start);
    int64_t last = Balance(), charged = 0;
    auto token = Economy::onBalanceUpdated.Add([&](const auto& b) {
      if (b->Balance < last) charged += last - b->Balance;
      last = b->Balance;
    });
    auto* zone = MakeZone<M::UnlockEnvironmentZone>(c.item);
    StandAt({0, 0, 0});
    if (c.topUp > 0) {
      StepUntil([&] { return Balance() == 0; }, 2.0f);
      ASSERT_EQ(Balance(), 0);
      SetBalance(c.topUp);
    }
    StepUntil([&] { return Owned(c.item); }, 8.0f);
    ASSERT_TRUE(Owned(c.item));
    Frames(2);  // the unlock event runs and reports
    EXPECT_EQ(charged, zone->Price());
    EXPECT_EQ(zone->paidCash, zone->Price());
    EXPECT_EQ(Balance(), c.start + c.topUp - zone->Price());
    EXPECT_EQ(flows.lines, (std::vector<std::string>{fmt::format("spent inventory {} moneycurrency {}", c.item,
                                                                 zone->Price())}));
    Economy::onBalanceUpdated.Remove(token);
    Nubra::Analytics::AnalyticsController::UnSubscribeAnalytics(flows);
    Leave();
    world.Destroy(&zone->transform().parent()->gameObject());
    Frame();
  }
}

TEST_F(UnlockTest, WalkingThroughWithoutStoppingPaysNothingAndLeavingKeepsWhatWasPaid) {
  SetBalance(1000);
  auto* zone = MakeZone<M::UnlockEnvironmentZone>("zone_100");
  player->transform().SetPosition({-4, 0, 0});
  body->SetVelocity({3, 0, 0});
  StepUntil([&] { return player->transform().position().x > 4.0f; }, 5.0f);
  EXPECT_EQ(zone->paidCash, 0);
  EXPECT_EQ(Balance(), 1000);

  StandAt({0, 0, 0});
  RunFor(0.15f);
  const int32_t paid = zone->paidCash;
  EXPECT_GT(paid, 0);
  Leave();
  RunFor(0.5f);
  EXPECT_EQ(zone->paidCash, paid) << "the routine stopped with the leave; what was paid stays";
  EXPECT_EQ(Balance(), 1000 - paid);
}

// ---- saved state ----

TEST_F(UnlockTest, AfterARestartAHalfPaidZoneShowsWhatIsLeftAndABoughtStandIsMadeAgainWithItsCustomers) {
  SetBalance(1000);
  auto* half = MakeZone<M::UnlockEnvironmentZone>("zone_100", {-6, 0, 0});
  auto* bought = MakeZone<M::CircleStandUnlockZone>("stand_zone", {6, 0, 0}, 90.0f, [&](M::CircleStandUnlockZone& z) {
    z.shop = shop;
    z.standType = StandType::Circle;
    z.boxType = BoxType::Toy;
    z.addCustomerCount = 3;
    z.useTutorial = true;
  });
  StandAt({-6, 0, 0});
  StepUntil([&] { return half->paidCash >= 40; }, 2.0f);
  Leave();
  ASSERT_EQ(half->paidCash, 40);
  StandAt({6, 0, 0});
  StepUntil([&] { return Owned("stand_zone"); }, 5.0f);
  ASSERT_TRUE(Owned("stand_zone"));
  Leave();
  EXPECT_EQ(spawner->total, 3);
  EXPECT_EQ(tutorial->ended, 1);
  EXPECT_EQ(world.FindObjectsOfType<M::Stand>().size(), 1u);

  Restart();
  spawner->total = 0;  // the spawner's total is not saved
  half = MakeZone<M::UnlockEnvironmentZone>("zone_100", {-6, 0, 0});
  EXPECT_EQ(half->paidCash, 40);
  EXPECT_EQ(Label(*half), "60 $");
  RunFor(M::UnlockZoneView::kFillSeconds);
  EXPECT_FLOAT_EQ(Ring(*half), 0.4f);
  EXPECT_FALSE(Hidden(*half));

  int unlocks = 0;
  auto unlockToken = G::UnlockNewItem::OnExecute.Add([&](G::UnlockNewItem&) { ++unlocks; });
  bought = MakeZone<M::CircleStandUnlockZone>("stand_zone", {6, 0, 0}, 90.0f, [&](M::CircleStandUnlockZone& z) {
    z.shop = shop;
    z.standType = StandType::Circle;
    z.boxType = BoxType::Toy;
    z.addCustomerCount = 3;
    z.useTutorial = true;
  });
  EXPECT_TRUE(Hidden(*bought)) << "an owned zone hides at once";
  EXPECT_EQ(spawner->total, 3) << "an owned stand still adds its customers";
  EXPECT_EQ(tutorial->ended, 1) << "re-creating ends no hint";
  std::vector<M::Stand*> stands = world.FindObjectsOfType<M::Stand>();
  ASSERT_EQ(stands.size(), 1u);
  EXPECT_EQ(stands[0]->_shop.Get(), shop);
  ExpectVec(stands[0]->transform().position(), {6, 0, 0});
  Frame();
  EXPECT_EQ(unlocks, 0) << "no unlock event at start-up";
  G::UnlockNewItem::OnExecute.Remove(unlockToken);

  // Paying the rest of the half-paid zone takes 12 steps of 5.
  int steps = 0;
  auto token = Economy::onBalanceUpdated.Add([&](const auto&) { ++steps; });
  StandAt({-6, 0, 0});
  StepUntil([&] { return Owned("zone_100"); }, 3.0f);
  EXPECT_EQ(steps, 12);
  Economy::onBalanceUpdated.Remove(token);
}

TEST_F(UnlockTest, AZoneWhosePaidKeyAlreadyReachesThePriceCompletesOnTheNextEntryEvenWhileMoving) {
  engine::Preferences::Instance().SetInt("zone_100Paid", 100);
  SetBalance(0);
  auto* zone = MakeZone<M::UnlockEnvironmentZone>("zone_100");
  EXPECT_EQ(Label(*zone), "0 $");
  player->transform().SetPosition({-2.5f, 0, 0});
  body->SetVelocity({2, 0, 0});
  StepUntil([&] { return Owned("zone_100"); }, 3.0f);
  EXPECT_TRUE(Owned("zone_100"));
  EXPECT_TRUE(Hidden(*zone));
}

TEST_F(UnlockTest, TheSavedPaymentIsShownAtStartAndANegativeOneIsReportedAndStartsFromNothing) {
  struct Case {
    int saved;
    const char* label;
    bool error;
  };
  const Case cases[] = {{40, "60 $", false}, {130, "-30 $", false}, {-30, "100 $", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    engine::Preferences::Instance().SetInt("zone_100Paid", c.saved);
    engine::LogCapture log;
    auto* zone = MakeZone<M::UnlockEnvironmentZone>("zone_100");
    EXPECT_EQ(Label(*zone), c.label);
    EXPECT_EQ(log.Contains(R"(the saved payment "zone_100Paid" is -30, below 0)", engine::LogLevel::Error), c.error);
    world.Destroy(&zone->transform().parent()->gameObject());
    Frame();
  }
}

// ---- failures ----

TEST_F(UnlockTest, AFailedPurchaseLeavesTheZoneVisibleAndPaidAndTheNextEntryTriesAgain) {
  // An item without a definition: the economy refuses to add it to the inventory.
  auto broken = std::make_shared<Nubra::Economy::Model::PlayerInventoryItem>();
  broken->Id = "broken";
  broken->Price = Configuration::Load().GetPlayerInventoryItem("zone_100")->Price;
  engine::Preferences::Instance().SetInt("brokenPaid", 100);
  auto* zone = MakeZone<M::UnlockEnvironmentZone>("zone_100", {0, 0, 0}, 0.0f,
                                                  [&](M::UnlockEnvironmentZone& z) { z.inventoryItem = broken; });
  engine::LogCapture log;
  StandAt({0, 0, 0});
  RunFor(0.2f);
  EXPECT_FALSE(Hidden(*zone));
  EXPECT_FALSE(log.Contains("XXXXXXXXXXXXXXXXXXXXXXXXXXX"));
  EXPECT_EQ(engine::Preferences::Instance().GetInt("brokenPaid"), 100);
  // Once the item is whole, walking in again buys it.
  broken->ItemDeifnition = Configuration::Load().GetPlayerInventoryItem("zone_100")->ItemDeifnition;
  RunFor(0.2f);
  EXPECT_FALSE(Hidden(*zone)) << "the routine ended with the failed purchase";
  Leave();
  StandAt({0, 0, 0});
  EXPECT_TRUE(Hidden(*zone));
  EXPECT_TRUE(log.Contains("XXXXXXXXXXXXXXXXXXXXXXXXXXX"));
}

TEST_F(UnlockTest, AnItemPricedBelowOneIsReportedAndTakesNoMoney) {
  auto free = std::make_shared<Nubra::Economy::Model::PlayerInventoryItem>(
      *Configuration::Load().GetPlayerInventoryItem("zone_100"));
  free->Id = "free";
  free->Price = std::make_shared<Nubra::Economy::Model::CurrencyExchangeItem>(*free->Price);
  free->Price->Amount = 0;
  SetBalance(1000);
  engine::LogCapture log;
  auto* zone = MakeZone<M::UnlockEnvironmentZone>("zone_100", {0, 0, 0}, 0.0f,
                                                  [&](M::UnlockEnvironmentZone& z) { z.inventoryItem = free; });
  EXPECT_TRUE(log.Contains(R"(Unlock zone "zone zone_100": item "free" costs 0; a price must be at least 1)",
                           engine::LogLevel::Error));
  StandAt({0, 0, 0});
  RunFor(0.3f);
  EXPECT_EQ(Balance(), 1000);
  EXPECT_FALSE(Hidden(*zone));
}

// ---- the shop's barrier ----

TEST_F(UnlockTest, UnlockingTheShopSetsItUpAtOnceThenTheBarrierRisesAndSwitchesOff) {
  auto upgrades = std::make_shared<FakeShopUpgrades>();
  engine::SceneObject* shoeRoot = Object("shoe shop");
  Shop* shoes = shoeRoot->AddComponent<Shop>();
  shoes->upgradeSystem = upgrades;
  shoeRoot->SetActive(false);
  auto* juc = Object("barrier", {0, 0.5f, 8})->AddComponent<M::UnlockAreaJuc>();
  juc->yEndPos = 4.0f;
  juc->duraion = 1.5f;
  SetBalance(1000);
  auto* zone = MakeZone<M::ShopUnlockZone>("shop_zone", {0, 0, 0}, 0.0f, [&](M::ShopUnlockZone& z) {
    z.shop = shoes;
    z.juc = juc;
    z.useTutorial = true;
  });
  StandAt({0, 0, 0});
  StepUntil([&] { return Owned("shop_zone"); }, 3.0f);
  ASSERT_TRUE(Owned("shop_zone"));
  EXPECT_TRUE(shoeRoot->activeSelf()) << "the shop is set up before the barrier moves";
  EXPECT_EQ(upgrades->initialized, 1);
  EXPECT_NEAR(juc->transform().position().y, 0.5f, 1e-4f);
  EXPECT_EQ(tutorial->ended, 1);
  EXPECT_TRUE(Hidden(*zone));
  RunFor(juc->duraion * 0.5f);
  EXPECT_GT(juc->transform().position().y, 0.5f);
  EXPECT_TRUE(juc->gameObject().activeSelf());
  RunFor(juc->duraion * 0.5f + 0.05f);
  EXPECT_NEAR(juc->transform().position().y, 4.0f, 1e-4f);
  EXPECT_FALSE(juc->gameObject().activeSelf()) << "switched off once it is up";

  // At the next start the barrier is off at once and the shop is set up again.
  Leave();
  Restart();
  juc->gameObject().SetActive(true);
  shoeRoot->SetActive(false);
  zone = MakeZone<M::ShopUnlockZone>("shop_zone", {0, 0, 0}, 0.0f, [&](M::ShopUnlockZone& z) {
    z.shop = shoes;
    z.juc = juc;
    z.useTutorial = true;
  });
  EXPECT_TRUE(Hidden(*zone));
  EXPECT_TRUE(shoeRoot->activeSelf());
  EXPECT_EQ(upgrades->initialized, 2);
  EXPECT_FALSE(juc->gameObject().activeSelf());
  EXPECT_EQ(tutorial->ended, 1);
}

// ---- what each zone creates ----

class UnlockZoneKinds : public UnlockTest {
 public:
  template <class Z>
  M::StandUnlockZone* Make(bool useTutorial = false) {
    return MakeZone<Z>("stand_zone", {3, 0, -2}, 90.0f, [&](Z& z) {
      z.shop = shop;
      z.standType = StandType::StraightZMode;
      z.boxType = BoxType::GirlShoe;
      z.addCustomerCount = 2;
      if constexpr (requires { z.useTutorial; }) z.useTutorial = useTutorial;
    });
  }
};

struct StandCase {
  const char* name;
  std::function<M::StandUnlockZone*(UnlockZoneKinds&)> make;
  bool copiesTurn;
  bool endsTutorial;
};

TEST_F(UnlockZoneKinds, EachStandZoneMakesItsStandAddsItsCustomersEveryTimeAndEndsAHintOnlyWhenUnlocking) {
  const StandCase cases[] = {
      {"circle", [](UnlockZoneKinds& t) { return t.Make<M::CircleStandUnlockZone>(true); }, true, true},
      {"cross", [](UnlockZoneKinds& t) { return t.Make<M::CrossStandUnlockZone>(); }, false, false},
      {"straight", [](UnlockZoneKinds& t) { return t.Make<M::StraightStandUnlockZone>(); }, true, false},
      {"girl", [](UnlockZoneKinds& t) { return t.Make<M::StraightGirlShowStandUnlockZone>(); }, true, false},
      {"boy", [](UnlockZoneKinds& t) { return t.Make<M::StraightBoyShowStandUnlockZone1>(); }, true, false},
  };
  for (const StandCase& c : cases) {
    SCOPED_TRACE(c.name);
    spawner->total = 0;
    tutorial->ended = 0;
    M::StandUnlockZone* zone = c.make(*this);
    for (bool unlockTime : {true, false}) {
      engine::SceneObject* made = zone->InstantiateItem(unlockTime);
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->name(), c.name) << "made by the zone's own factory";
      auto* stand = made->GetComponent<M::Stand>();
      EXPECT_EQ(stand->_shop.Get(), shop);
      EXPECT_EQ(stand->_standType, StandType::StraightZMode);
      EXPECT_EQ(stand->_boxType, BoxType::GirlShoe);
      ExpectVec(made->transform().position(), {3, 0, -2});
      const float yaw = glm::degrees(glm::angle(made->transform().rotation()));
      EXPECT_NEAR(yaw, c.copiesTurn ? 90.0f : 30.0f, 0.01f) << "the zone's turn, or the template's";
      world.Destroy(made);
    }
    EXPECT_EQ(spawner->total, 4) << "customers are added at unlock time and at start-up";
    EXPECT_EQ(tutorial->ended, c.endsTutorial ? 1 : 0);
    world.Destroy(&zone->transform().parent()->gameObject());
    Frame();
  }
}

TEST_F(UnlockZoneKinds, CashierZonesSetUpTheCounterAndItsWorkerAndTheRoomGetsItsBox) {
  auto* cashierZone = MakeZone<M::CashierUnlockZone>("stand_zone", {-3, 0, 1}, 45.0f, [&](M::CashierUnlockZone& z) {
    z.shop = shop;
    z.useTutorial = true;
  });
  engine::SceneObject* counterObj = cashierZone->InstantiateItem(true);
  ASSERT_NE(counterObj, nullptr);
  auto* counter = counterObj->GetComponent<FakeCounter>();
  EXPECT_EQ(counter->initialized, 1);
  EXPECT_EQ(counter->shop, shop);
  ExpectVec(counterObj->transform().position(), {-3, 0, 1});
  EXPECT_NEAR(glm::degrees(glm::angle(counterObj->transform().rotation())), 45.0f, 0.01f);
  EXPECT_EQ(tutorial->ended, 1);
  EXPECT_NE(cashierZone->InstantiateItem(false), nullptr);
  EXPECT_EQ(tutorial->ended, 1) << "no hint ends at start-up";

  shop->cashier = counterObj->GetComponent<M::Cashier>();
  auto* workerZone = MakeZone<M::CashierWorkerUnlockZone>("zone_100", {0, 0, 0}, 0.0f,
                                                          [&](M::CashierWorkerUnlockZone& z) { z.shop = shop; });
  EXPECT_EQ(workerZone->InstantiateItem(true), nullptr);
  EXPECT_EQ(workerZone->InstantiateItem(false), nullptr);
  EXPECT_EQ(counter->workers, 2);
  EXPECT_EQ(tutorial->ended, 1) << "this one is not marked for the tutorial";

  engine::SceneObject* spot = Object("room spot", {-15, 0, 10});
  auto* room = MakeZone<M::ManagerRoomUnlockZone>("zone_130", {-12, 0, 8}, 0.0f,
                                                  [&](M::ManagerRoomUnlockZone& z) { z.unlockItemPosition = spot; });
  engine::SceneObject* box = room->InstantiateItem(true);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(box->GetComponent<M::BoxInstance>(), nullptr);
  ExpectVec(box->transform().position(), {-15, 0, 10});

  auto* scenery = MakeZone<M::UnlockEnvironmentZone>("zone_10");
  EXPECT_EQ(scenery->InstantiateItem(true), nullptr);
}

// ---- the unlock event ----

TEST_F(UnlockTest, TheUnlockEventCarriesTheZoneAndWhatItMadeThrowsConfettiAndIsForwardedWhileTheCallbackIsOn) {
  Tovaro::Presentation::RegisterConfettiTemplate();
  engine::SceneObject* audioObj = Object("audio");
  auto* audio = audioObj->AddComponent<AudioManager>();
  audio->soundEffectAudioSource = audioObj->AddComponent<engine::AudioSource>();
  audio->sounds = {{AudioType::Unlock, engine::Synth::Get("unlock")}};
  auto* forward = Object("callback")->AddComponent<M::UnlockNewItemCallback>();
  std::vector<G::UnlockNewItem*> heard;
  forward->onItemUnlocked.Add([&](G::UnlockNewItem& e) { heard.push_back(&e); });
  engine::SceneObject* pushTo = Object("push point", {6, 0, -3});
  auto* zone = MakeZone<M::CircleStandUnlockZone>("stand_zone", {6, 0, 0}, 0.0f, [&](M::CircleStandUnlockZone& z) {
    z.shop = shop;
    z.pushPlayerToPosition = pushTo;
  });
  SetBalance(1000);
  engine::LogCapture log;
  const G::UnlockNewItem* event = nullptr;
  auto token = G::UnlockNewItem::OnExecute.Add([&](G::UnlockNewItem& e) {
    event = &e;
    EXPECT_EQ(e.unlockZone.Get(), zone);
    EXPECT_EQ(e.pushPlayerToPosition.Get(), pushTo);
    EXPECT_EQ(e.item, zone->inventoryItem);
    ExpectVec(e.position, {6, 0, 0});
    ASSERT_TRUE(e.itemUnlocked);
    EXPECT_NE(e.itemUnlocked->GetComponent<M::Stand>(), nullptr) << "what the zone made";
    EXPECT_TRUE(log.Contains("XXXXXXXXXXXXXXXXXXXXXXXXXXX")) << "traced at the purchase, before the event runs";
  });
  StandAt({6, 0, 0});
  StepUntil([&] { return event != nullptr; }, 3.0f);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_TRUE(log.Contains("YYYYYYYYYYYYYYYYYYYYYY"));
  const auto& records = engine::Audio::BuiltInNullMixer().records;
  EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const auto& r) {
    return r.call == engine::NullMixer::Call::PlayEffect && r.clip == "unlock";
  }));

  engine::SceneObject* confetti = world.Find(G::UnlockNewItem::kConfettiTemplate);
  ASSERT_NE(confetti, nullptr) << "the registered template was copied";
  ExpectVec(confetti->transform().position(), {6, 0, 0});
  Frame();
  auto* burst = confetti->GetComponentInChildren<engine::ParticleBurst>();
  ASSERT_NE(burst, nullptr);
  EXPECT_FALSE(burst->particles().empty()) << "pieces fly";
  engine::Ref<engine::SceneObject> gone(confetti);
  RunFor(G::UnlockNewItem::kConfettiSeconds + 0.05f);
  EXPECT_FALSE(gone) << "destroyed two seconds later";
  G::UnlockNewItem::OnExecute.Remove(token);

  // Switched off, the callback forwards nothing.
  forward->SetEnabled(false);
  auto* again = Simulation::Schedule<G::UnlockNewItem>(0.0f);
  again->item = zone->inventoryItem;
  Frame();
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
