// The upgrade operations: the charge, the saved level, the refreshed record, the event and the analytics report of
// each of the six upgrades, paid and free; a staff upgrade in one shop leaving the other alone; the saved levels
// across a restart; a refused charge; a complete upgrade refused.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "engine/core/log.h"
#include "fixtures/world_fixture.h"
#include "tests/game/upgrades_fixture.h"

namespace {

using upgrades_testing::Strings;

// Everything an upgrade may change: the saved levels and the records the actors read.
struct ShopState {
  int hire, workerSpeed, workerCapacity, cashierSpeed;  // saved levels of the office
  int hired;                                            // WorkerUpgradeSystem::HiredCount
  float moveSpeed;                                      // WorkerData
  int capacity;
  float cashier;  // CashierData::speed
  bool operator==(const ShopState&) const = default;
};
struct State {
  int speedLevel, capacityLevel;
  float speed;  // PlayerData
  int capacity;
  ShopState toy, shoe;
  bool operator==(const State&) const = default;
};
std::ostream& operator<<(std::ostream& o, const ShopState& s) {
  return o << fmt::format("levels {}/{}/{}/{} hired {} worker {}/{} cashier {}", s.hire, s.workerSpeed,
                          s.workerCapacity, s.cashierSpeed, s.hired, s.moveSpeed, s.capacity, s.cashier);
}
std::ostream& operator<<(std::ostream& o, const State& s) {
  return o << fmt::format("player levels {}/{} values {}/{}", s.speedLevel, s.capacityLevel, s.speed, s.capacity)
           << " | toy " << s.toy << " | shoe " << s.shoe;
}

// One fresh game per use (a table of cases makes one per case).
struct UpgradesTest : testing_support::WorldRig, upgrades_testing::UpgradeData {
  UpgradesTest() { engine::Log::SetStderr(false); }
  ~UpgradesTest() override { engine::Log::SetStderr(true); }

  ShopState Shop(int office, const WorkerUpgradeSystem& s) const {
    auto level = [office](MarketDataName k) { return DataManager::GetOfficeInt(office, k); };
    return {level(MarketDataName::HelperHireLevel), level(MarketDataName::HelperMoveSpeedLevel),
            level(MarketDataName::HelperCapacityLevel), level(MarketDataName::WorkerSpeedLevel), s.HiredCount,
            s.workerData->moveSpeed, s.workerData->capacity, s.cashierData->speed};
  }
  State Now() const {
    return {DataManager::GetInt(DataName::PlayerSpeedLevel), DataManager::GetInt(DataName::PlayerCapacityLevel),
            player->playerData->speed, player->playerData->capacity, Shop(0, *toy), Shop(1, *shoe)};
  }
  const WorkerModelSO& Staff() const { return *assets.Get<WorkerModelSO>("WorkerModel"); }
  const ManagerModelSO& Players() const { return *assets.Get<ManagerModelSO>("ManagerModel"); }
};

// One upgrade operation: what it is called, how to run it, its price at level 1, its analytics id and event, and
// how it changes the state (from everything at level 1).
struct Operation {
  const char* name;
  std::function<void(UpgradesTest&, bool withMoney)> run;
  std::function<int(UpgradesTest&)> price;
  const char* itemId;
  const char* event;
  std::function<void(UpgradesTest&, State&)> change;
};

const Operation kOperations[] = {
    {"player speed", [](UpgradesTest& t, bool m) { t.player->UpgradeManagerSpeed(m); },
     [](UpgradesTest& t) { return t.Players().managerSpeedModelSO->GetSpeedPrice(1); }, "ManagerMoveSpeedLevel",
     "ManagerUpgradeSpeed",
     [](UpgradesTest& t, State& s) {
       s.speedLevel = 2;
       s.speed = t.Players().managerSpeedModelSO->GetDataInList(2)->Speed;
     }},
    {"player capacity", [](UpgradesTest& t, bool m) { t.player->UpgradeManagerCapacity(m); },
     [](UpgradesTest& t) { return t.Players().managerCapacityModelSO->GetCapacityPrice(1); }, "ManagerCapacityLevel",
     "ManagerUpgradeCapacity",
     [](UpgradesTest& t, State& s) {
       s.capacityLevel = 2;
       s.capacity = t.Players().managerCapacityModelSO->GetDataInList(2)->Capacity;
     }},
    {"shoe worker speed", [](UpgradesTest& t, bool m) { t.shoe->UpgradeWorkerSpeed(m); },
     [](UpgradesTest& t) { return t.Staff().workerSpeedModelSo->GetSpeedPrice(1); }, "HelperMoveSpeedLevel",
     "WorkerUpgradeSpeed 1",
     [](UpgradesTest& t, State& s) {
       s.shoe.workerSpeed = 2;
       s.shoe.moveSpeed = t.Staff().workerSpeedModelSo->GetDataInList(2)->Speed;
     }},
    {"shoe worker capacity", [](UpgradesTest& t, bool m) { t.shoe->UpgradeWorkerCapacity(m); },
     [](UpgradesTest& t) { return t.Staff().workerCapacityModelSo->GetCapacityPrice(1); }, "HelperCapacityLevel",
     "WorkerUpgradeCapacity 1",
     [](UpgradesTest& t, State& s) {
       s.shoe.workerCapacity = 2;
       s.shoe.capacity = t.Staff().workerCapacityModelSo->GetDataInList(2)->Capacity;
     }},
    // The hire changes the hired count only; the workers' record stays.
    {"shoe hire", [](UpgradesTest& t, bool m) { t.shoe->UpgradeWorkerHire(m); },
     [](UpgradesTest& t) { return t.Staff().workerHrModelSo->GetHrPrice(1); }, "HelperHireLevel",
     "WorkerUpgradeHire 1",
     [](UpgradesTest& t, State& s) {
       s.shoe.hire = 2;
       s.shoe.hired = t.Staff().workerHrModelSo->GetDataInList(2)->HrCount;
     }},
    // The cashier's speed changes cashierData.speed only.
    {"shoe cashier speed", [](UpgradesTest& t, bool m) { t.shoe->UpgradeCashierSpeed(m); },
     [](UpgradesTest& t) { return t.Staff().workerSpeedModelSO->GetSpeedPrice(1); }, "WorkerSpeedLevel",
     "CashierUpgradeSpeed 1",
     [](UpgradesTest& t, State& s) {
       s.shoe.cashierSpeed = 2;
       s.shoe.cashier = t.Staff().workerSpeedModelSO->GetDataInList(2)->Speed;
     }},
    {"toy hire", [](UpgradesTest& t, bool m) { t.toy->UpgradeWorkerHire(m); },
     [](UpgradesTest& t) { return t.Staff().workerHrModelSo->GetHrPrice(1); }, "HelperHireLevel",
     "WorkerUpgradeHire 0",
     [](UpgradesTest& t, State& s) {
       s.toy.hire = 2;
       s.toy.hired = t.Staff().workerHrModelSo->GetDataInList(2)->HrCount;
     }},
};

// Paid: the price leaves the balance, the level rises and is saved, the record follows, the event runs (with its
// shop) and analytics hear the price. Free: the same without the charge, reported as 0. Nothing else changes: the
// other shop, the other records, the other levels.
TEST(Upgrades, EachOperationPaidAndFree) {
  for (const Operation& op : kOperations) {
    for (const bool withMoney : {true, false}) {
      SCOPED_TRACE(fmt::format("{} {}", op.name, withMoney ? "paid" : "free"));
      UpgradesTest t;
      const int price = op.price(t);
      ASSERT_GT(price, 0);
      t.SetMoney(price + 55);
      State expected = t.Now();
      op.change(t, expected);

      op.run(t, withMoney);
      EXPECT_EQ(t.Money(), withMoney ? 55 : price + 55);
      EXPECT_EQ(t.Now(), expected);
      EXPECT_EQ(t.flows.lines,
                Strings{fmt::format("spent upgrade {} moneycurrency {}", op.itemId, withMoney ? price : 0)});
      EXPECT_TRUE(t.events.lines.empty());  // scheduled, not yet run
      t.RunEvents();
      EXPECT_EQ(t.events.lines, Strings{op.event});
    }
  }
}

TEST(Upgrades, LevelsClimbTheTableAndSurviveARestart) {
  UpgradesTest t;
  t.SetMoney(100000);
  const auto& speed = *t.Staff().workerSpeedModelSo;
  int charged = 0;
  for (int level = 1; level <= 3; ++level) {
    charged += speed.GetSpeedPrice(level);  // buying level L + 1 costs row L's price
    t.toy->UpgradeWorkerSpeed(true);
  }
  EXPECT_EQ(t.Money(), 100000 - charged);
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::HelperMoveSpeedLevel), 4);
  EXPECT_EQ(t.toy->workerData->moveSpeed, speed.GetDataInList(4)->Speed);
  t.player->UpgradeManagerCapacity(false);

  // A new run reads the file: the levels are there, and setting the systems up gives the upgraded values.
  DataManager::ResetForTests();
  DataManager::Initialized();
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::HelperMoveSpeedLevel), 4);
  EXPECT_EQ(DataManager::GetOfficeInt(1, MarketDataName::HelperMoveSpeedLevel), 1);
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerCapacityLevel), 2);
  const UpgradeAssets fresh = UpgradeAssets::Load();
  auto toy = WorkerUpgradeSystem::FromAssets(fresh, ShopType::Toy);
  toy->Initialized();
  EXPECT_EQ(toy->workerData->moveSpeed, speed.GetDataInList(4)->Speed);
  auto players = fresh.Get<UpgradeSystem>("UpgradeSystem");
  players->SetAllData(1);
  EXPECT_EQ(players->playerData->capacity, t.Players().managerCapacityModelSO->GetDataInList(2)->Capacity);
}

// The systems do not check the charge: the dialog offers a paid upgrade only while the balance covers it. What a
// refused charge reports spent is what left the balance, nothing, so that the records still add up to it.
TEST(Upgrades, ARefusedChargeStillUpgradesAndReportsNothingSpent) {
  UpgradesTest t;
  t.SetMoney(50);
  ASSERT_GT(t.Players().managerSpeedModelSO->GetSpeedPrice(1), 50);
  ASSERT_GT(t.Staff().workerHrModelSo->GetHrPrice(1), 50);
  t.player->UpgradeManagerSpeed(true);
  t.toy->UpgradeWorkerHire(true);
  EXPECT_EQ(t.Money(), 50);
  EXPECT_EQ(DataManager::GetInt(DataName::PlayerSpeedLevel), 2);
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::HelperHireLevel), 2);
  EXPECT_EQ(t.flows.lines, (Strings{"spent upgrade ManagerMoveSpeedLevel moneycurrency 0",
                                    "spent upgrade HelperHireLevel moneycurrency 0"}));
}

// Past the max level there is no row to refresh from and no price: the upgrade is refused, with an error.
TEST(Upgrades, ACompleteUpgradeIsRefused) {
  UpgradesTest t;
  t.SetMoney(100000);
  const int max = t.Staff().workerHrModelSo->MxLevel;
  for (int i = 0; i < max; ++i) t.toy->UpgradeWorkerHire(i % 2 == 0);
  EXPECT_EQ(DataManager::GetOfficeInt(0, MarketDataName::HelperHireLevel), max + 1);
  EXPECT_EQ(t.toy->HiredCount, t.Staff().workerHrModelSo->GetDataInList(max + 1)->HrCount);
  t.RunEvents();
  const State before = t.Now();
  const int64_t money = t.Money();
  const size_t reports = t.flows.lines.size();
  const size_t events = t.events.lines.size();

  engine::LogCapture log;
  t.toy->UpgradeWorkerHire(true);
  t.toy->UpgradeWorkerHire(false);
  t.RunEvents();
  EXPECT_EQ(t.Now(), before);
  EXPECT_EQ(t.Money(), money);
  EXPECT_EQ(t.flows.lines.size(), reports);
  EXPECT_EQ(t.events.lines.size(), events);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains("complete"));
}

// A save that lost a level (-1) has no row: refreshing keeps the values in force rather than writing -1.
TEST(Upgrades, AStaffLevelWithoutARowKeepsTheValues) {
  UpgradesTest t;
  const State before = t.Now();
  DataManager::SetOffice(MarketData(0, 0, 0, 0, 0, 1));
  engine::LogCapture log;
  t.toy->Initialized();
  State expected = before;
  expected.toy.hire = expected.toy.workerSpeed = expected.toy.workerCapacity = expected.toy.cashierSpeed = 0;
  EXPECT_EQ(t.Now(), expected);
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 4u);
  EXPECT_TRUE(log.Contains("office 0"));
}

}  // namespace
