// The game's tutorial flow over a real chain, saved game and economy: starts, restarts, money gates, ending hints.
#include <gtest/gtest.h>

#include "engine/physics/collider.h"
#include "game/indicators/offscreen_indicator.h"
#include "tutorial_fixture.h"

namespace tutorial_testing {
namespace {

using Tovaro::Indicators::OffScreenTarget;

const std::vector<HintDef> kFiveHints = {
    {"a", 0.5f}, {"b", 0.5f}, {"c", 0.5f}, {"d", 1.0f}, {"e", 0.5f}};

TEST_F(TutorialTest, FirstStartHidesHintObjectsAndShowsTheFirstHintAfterItsDelay) {
  Build(kFiveHints);
  Start();
  EXPECT_EQ(Step(), 0);
  for (size_t i = 0; i < justObjects.size(); ++i) {
    EXPECT_FALSE(justObjects[i]->activeSelf()) << i;
    EXPECT_FALSE(afterObjects[i]->activeSelf()) << i;
  }
  RunFor(0.4f);
  EXPECT_EQ(ShowingIndex(), -1) << "shown before its delay";
  RunFor(0.2f);
  EXPECT_EQ(ShowingIndex(), 0);
  EXPECT_TRUE(Hint(0)->IsShown());
  EXPECT_TRUE(justObjects[0]->activeSelf());
  EXPECT_TRUE(afterObjects[0]->activeSelf());
  EXPECT_NE(Hint(0)->gameObject().GetComponent<OffScreenTarget>(), nullptr) << "the edge arrow has no target";
  EXPECT_EQ(Hint(0)->_point->_text->text, "text a");
  // The marker stands at the point; the camera rig glances at it for _timer seconds, then lets go.
  EXPECT_EQ(Hint(0)->_point->transform().position(), glm::vec3(0.0f, 0.0f, 5.0f));
  EXPECT_TRUE(Hint(0)->_cameraBlender->activeSelf());
  RunFor(1.05f);
  EXPECT_FALSE(Hint(0)->_cameraBlender->activeSelf());
  EXPECT_EQ(CountLines("text a is started"), 1u);
  EXPECT_TRUE(log.Contains("TutorialStep 0"));
}

TEST_F(TutorialTest, RestartAtStepThreeResumesThere) {
  DataManager::Set(DataName::TutorialStep, 3);
  Build(kFiveHints);
  Start();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(afterObjects[size_t(i)]->activeSelf(), i < 3) << i;
    EXPECT_FALSE(justObjects[size_t(i)]->activeSelf()) << i;
  }
  RunFor(0.9f);
  EXPECT_EQ(ShowingIndex(), -1);
  RunFor(0.2f);
  EXPECT_EQ(ShowingIndex(), 3);
  EXPECT_FALSE(Hint(0)->IsShown());
}

TEST_F(TutorialTest, EndTutorialHidesAdvancesSavesAndLogsOncePerHint) {
  Build(kFiveHints);
  Start();
  RunFor(0.6f);
  ASSERT_EQ(ShowingIndex(), 0);
  manager->EndTutorial();
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(ShowingIndex(), -1);
  EXPECT_FALSE(Hint(0)->_cameraBlender->activeSelf());
  EXPECT_EQ(Hint(0)->gameObject().GetComponent<OffScreenTarget>(), nullptr) << "the arrow still points at it";
  EXPECT_TRUE(justObjects[0]->activeSelf()) << "nothing switches a hint's own objects off when it ends";
  Frame();
  EXPECT_EQ(CountLines("text a is finished"), 1u);
  EXPECT_EQ(Hint(0)->gameObject().GetComponent<OffScreenTarget>(), nullptr);
  RunFor(0.6f);
  EXPECT_EQ(ShowingIndex(), 1);
  // The saved step is the whole truth: a fresh store reads it back.
  DataManager::ResetForTests();
  DataManager::Initialized();
  EXPECT_EQ(Step(), 1);
}

// Doing a step before its hint appeared ends that hint, not the one already ended: each call raises the step by
// exactly one and the right hint shows next.
TEST_F(TutorialTest, EndDuringTheNextHintsDelayEndsThatHintOnly) {
  Build(kFiveHints);
  Start();
  RunFor(0.6f);
  manager->EndTutorial();  // a ends; b waits its delay
  RunFor(0.2f);
  manager->EndTutorial();  // b done early: it never shows
  EXPECT_EQ(Step(), 2);
  RunFor(0.6f);
  EXPECT_EQ(ShowingIndex(), 2);
  EXPECT_FALSE(Hint(1)->IsShown());
  Frame();
  EXPECT_EQ(CountLines("text c is started"), 1u);
  EXPECT_EQ(CountLines("text b is started"), 0u);
  EXPECT_EQ(CountLines("text a is finished"), 1u) << "the ended hint must not be hidden (and logged) again";
}

TEST_F(TutorialTest, EndTutorialByIdIgnoresOtherHintsAndTheOverTutorialStops) {
  Build({{"a", 0.0f}, {"b", 0.0f}});
  Start();
  Frames(2);
  EXPECT_FALSE(manager->EndTutorial("b"));
  EXPECT_EQ(Step(), 0);
  EXPECT_TRUE(manager->EndTutorial("a"));
  Frames(2);
  manager->EndTutorial();
  EXPECT_EQ(Step(), 2);
  manager->EndTutorial();  // over: nothing runs
  Frames(3);
  EXPECT_EQ(Step(), 2);
  EXPECT_EQ(ShowingIndex(), -1);
}

TEST_F(TutorialTest, AHintWithoutAPointCountsDoneUnseenAndTheNextWaitsForADecision) {
  Build({{"a", 0.0f, false}, {"b", 0.0f}});
  Start();
  Frames(3);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(ShowingIndex(), -1) << "the next hint starts only at the next decision";
  EXPECT_FALSE(log.Contains("is started"));
  EXPECT_FALSE(log.Contains("is finished"));
  manager->MakeDesision();
  Frames(2);
  EXPECT_EQ(ShowingIndex(), 1);
}

// ---- the money-gated hints ----

struct GateCase {
  const char* name;
  const char* id;
  int64_t balance;
  bool shoeShopOwned;
  bool shows;
};

TEST_F(TutorialTest, MoneyGatesOpenAtExactlyThePrice) {
  const GateCase cases[] = {
      {"worker short by one", "unlock_cashier_worker", kCashierWorkerPrice - 1, false, false},
      {"worker at price", "unlock_cashier_worker", kCashierWorkerPrice, false, true},
      {"upgrade short by one", "upgrade", kHirePrice - 1, false, false},
      {"upgrade at the level-1 hire price", "upgrade", kHirePrice, false, true},
      {"shoe shop at price", "unlock_shoe_shop", kShoeShopPrice, false, true},
      {"shoe shop owned", "unlock_shoe_shop", kShoeShopPrice * 2, true, false},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Build({{c.id, 0.2f}});
    if (c.shoeShopOwned) {
      SetBalance(kShoeShopPrice);
      std::string outcome;
      Economy::BuyInventoryItem("shoeshopzone", [&](Economy::Result, const std::string& m) { outcome = m; });
      ASSERT_EQ(Economy::PlayerInventories().size(), 1u) << outcome;
    }
    SetBalance(c.balance);
    Start();
    RunFor(0.3f);
    EXPECT_EQ(Showing(0), c.shows);
    EXPECT_EQ(Step(), 0) << "a gated hint never advances by itself";
    // Tear this case down: a fresh step, no manager, no money, nothing owned.
    world.Destroy(&creator->gameObject());
    Frame();
    DataManager::Set(DataName::TutorialStep, 0);
    for (const auto& item : Economy::PlayerInventories()) engine::Preferences::Instance().SetInt(item->Id, 0);
    Economy::ResetForTests();
    SetBalance(0);
    justObjects.clear();
    afterObjects.clear();
  }
}

TEST_F(TutorialTest, BalanceUpdatesOpenAGateOnceAndNeverRestartTheHint) {
  Build({{"a", 0.0f}, {"unlock_cashier_worker", 0.5f}});
  Start();
  Frames(2);
  manager->EndTutorial();
  SetBalance(kCashierWorkerPrice - 1);
  RunFor(1.0f);
  EXPECT_EQ(ShowingIndex(), -1);
  SetBalance(kCashierWorkerPrice);  // opens: its routine waits 0.5 s
  RunFor(0.2f);
  SetBalance(kCashierWorkerPrice + 50);  // while waiting: no second routine
  RunFor(0.5f);
  EXPECT_EQ(ShowingIndex(), 1);
  SetBalance(kCashierWorkerPrice + 100);  // while showing: no restart
  RunFor(0.7f);
  EXPECT_EQ(CountLines("text unlock_cashier_worker is started"), 1u);
  EXPECT_EQ(ShowingIndex(), 1);
}

// ---- areas and checks ----

TEST_F(TutorialTest, AnAreaEndsOneHintForThePlayerOnly) {
  Build({{"a", 0.0f}, {"b", 0.0f}, {"c", 0.0f}});
  Start();
  Frames(2);
  engine::SceneObject* areaObject = world.CreateObject("Area");
  auto* area = areaObject->AddComponent<Tovaro::Tutorial::TutorialArea>();
  engine::SceneObject* player = world.CreateObject("Player");
  auto* body = player->AddComponent<engine::BoxCollider>();
  engine::SceneObject* customer = world.CreateObject("Customer");
  auto* other = customer->AddComponent<engine::BoxCollider>();
  player->SetLayer(Tovaro::Tutorial::kPlayerLayer);

  area->OnTriggerEnter(*other);
  EXPECT_EQ(Step(), 0) << "only the player's layer counts";
  area->OnTriggerEnter(*body);
  EXPECT_EQ(Step(), 1);
  Frames(2);
  area->OnTriggerEnter(*body);  // the second entry
  EXPECT_EQ(Step(), 1);
  EXPECT_FALSE(area->canUse);

  // An area that belongs to a later hint stays ready when the player walks through it early.
  auto* later = world.CreateObject("LaterArea")->AddComponent<Tovaro::Tutorial::TutorialArea>();
  later->hintId = "c";
  later->OnTriggerEnter(*body);
  EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(later->canUse);
  manager->EndTutorial();
  later->OnTriggerEnter(*body);
  EXPECT_EQ(Step(), 3);
  EXPECT_FALSE(later->canUse);
}

// The unlock zones reach the tutorial through what they find in the world; a zone paid while a hint that its own
// place ends is showing leaves that hint up, and ends the hints that are the zones' own.
TEST_F(TutorialTest, AZonePaidOutOfTurnLeavesAHintOwnedByAnotherPlace) {
  Build({{"zone_hint", 0.0f}, {"area_hint", 0.0f}, {"next_zone_hint", 0.0f}});
  auto* steps = world.CreateObject("Steps")->AddComponent<Tovaro::Tutorial::UnlockTutorialSteps>();
  steps->ownedHints = {"area_hint"};
  Start();
  Frames(2);
  ITutorialSteps* found = world.FindObjectOfType<ITutorialSteps>();
  ASSERT_EQ(found, steps) << "what the zones find";
  found->EndTutorial();
  EXPECT_EQ(Step(), 1);
  Frames(2);
  ASSERT_EQ(ShowingIndex(), 1);
  found->EndTutorial();  // bought out of turn
  Frames(2);
  EXPECT_EQ(Step(), 1);
  EXPECT_EQ(ShowingIndex(), 1) << "still asking for its own place";
  EXPECT_TRUE(manager->EndTutorial("area_hint"));
  Frames(2);
  found->EndTutorial();
  EXPECT_EQ(Step(), 3);
}

// A hint that asks the player to buy something is passed over when its turn comes after the thing was bought out
// of turn; the next hint follows. Unbought, it shows as usual.
TEST_F(TutorialTest, AHintWhoseItemIsOwnedAlreadyIsPassedOver) {
  const struct {
    const char* name;
    bool owned;
    int stepAfter;
    int showing;
  } cases[] = {
      {"bought before its turn", true, 2, 2},
      {"not bought", false, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Build({{"a", 0.0f}, {"buy_shop", 0.2f}, {"c", 0.2f}});
    manager->hintItems = {{"buy_shop", "shoeshopzone"}};
    if (c.owned) {
      SetBalance(kShoeShopPrice);
      std::string outcome;
      Economy::BuyInventoryItem("shoeshopzone", [&](Economy::Result, const std::string& m) { outcome = m; });
      ASSERT_EQ(Economy::PlayerInventories().size(), 1u) << outcome;
    }
    Start();
    Frames(2);
    manager->EndTutorial();
    RunFor(0.7f);
    EXPECT_EQ(Step(), c.stepAfter);
    EXPECT_EQ(ShowingIndex(), c.showing);
    EXPECT_EQ(CountLines("text buy_shop is started"), c.owned ? 0u : 1u) << "never shown when owned";
    // Tear this case down: a fresh step, no manager, nothing owned.
    world.Destroy(&creator->gameObject());
    Frame();
    DataManager::Set(DataName::TutorialStep, 0);
    for (const auto& item : Economy::PlayerInventories()) engine::Preferences::Instance().SetInt(item->Id, 0);
    Economy::ResetForTests();
    SetBalance(0);
    justObjects.clear();
    afterObjects.clear();
    log.Clear();
  }
}

TEST_F(TutorialTest, TutorialCheckSwitchesItsObjectOffOnlyWhenTheKeyIsAboveOne) {
  for (int value : {0, 1, 2}) {
    SCOPED_TRACE(value);
    engine::Preferences::Instance().SetInt("tut_done", value);
    engine::SceneObject* host = world.CreateObject("Checked");
    auto* c = host->AddComponent<TutorialCreator>();
    c->tutorialID = "tut_done";
    host->AddComponent<Tovaro::Tutorial::TutorialCheck>();
    Frame();
    EXPECT_EQ(host->activeSelf(), value <= 1);
  }
}

}  // namespace
}  // namespace tutorial_testing

namespace tutorial_testing {
namespace {

// Money changes before the start-up decision (the economy loads first) have no chain to show from: they must
// neither show nor skip anything.
TEST_F(TutorialTest, BalanceChangesBeforeTheStartChangeNothing) {
  Build({{"unlock_cashier_worker", 0.1f}, {"b", 0.0f}});
  SetBalance(kCashierWorkerPrice);
  manager->EndTutorial();
  RunFor(0.3f);
  EXPECT_EQ(Step(), 0);
  Start();
  RunFor(0.2f);
  EXPECT_EQ(ShowingIndex(), 0);
  EXPECT_EQ(Step(), 0);
}

// Spending the money during the hint's delay closes the gate again: the hint waits for the next balance change.
TEST_F(TutorialTest, AGateThatClosesDuringTheDelayKeepsTheHintWaiting) {
  Build({{"unlock_cashier_worker", 0.5f}});
  Start();
  SetBalance(kCashierWorkerPrice);
  RunFor(0.2f);
  SetBalance(10);
  RunFor(0.5f);
  EXPECT_EQ(ShowingIndex(), -1);
  SetBalance(kCashierWorkerPrice);
  RunFor(0.6f);
  EXPECT_EQ(ShowingIndex(), 0);
}

}  // namespace
}  // namespace tutorial_testing
