/*
 * Turns a shop and the scene's market model into six filled upgrade rows, and turns each click on
 * those rows into one upgrade. Every handler goes through Staff or Player, which store the result,
 * run the chosen member function on a system looked up at that moment, and end in AfterPurchase.
 * That calls FillUpgradeItem again with the saved shop, so FillUpgradeItem must have run once
 * before a click can reach the right staff. The smaller player dialog shares none of this: its
 * buttons store a choice and close.
 */
#include "game/ui/upgrade_popup.h"

#include <memory>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "game/core/gameplay_events.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/mechanics/stations.h"
#include "game/progression/upgrade_system.h"
#include "game/ui/ad_controller.h"
#include "game/ui/upgrade_item.h"

namespace Tovaro::UI {

using Core::Simulation;

namespace {

// Gives null for a null shop, and also when the shop's upgrade system is absent or of another
// kind, so callers have one test for every case. The shared pointer keeps the system alive while
// an upgrade runs on it.
std::shared_ptr<WorkerUpgradeSystem> StaffSystemOf(Shop* shop) {
  return shop ? std::dynamic_pointer_cast<WorkerUpgradeSystem>(shop->upgradeSystem) : nullptr;
}

std::shared_ptr<UpgradeSystem> PlayerSystem() {
  Model::MarketModel* market = Simulation::GetModel<Model::MarketModel>();
  return market ? market->upgradeSystem : nullptr;
}

void SetActive(const engine::Ref<engine::SceneObject>& o, bool on) {
  if (engine::SceneObject* s = o.Get()) s->SetActive(on);
}

}  // namespace

void UpgradePopup::FillUpgradeItem(Shop* shop) {
  _shop = shop;
  // Rows are indexed without a bounds check below, so both lists are measured first. One short
  // list stops the whole fill: with 3 staff rows and 2 player rows, no row of either tab is
  // touched. The shop is already stored by then.
  if (staffItem.size() < kRowsPerTab || playerItem.size() < kRowsPerTab) {
    engine::Log::Error("UpgradePopup: each tab needs {} rows (staff has {}, player {}); the dialog is not filled",
                       kRowsPerTab, staffItem.size(), playerItem.size());
    return;
  }
  std::shared_ptr<WorkerUpgradeSystem> staff = StaffSystemOf(shop);
  if (!staff) engine::Log::Error("UpgradePopup: no shop with staff upgrades to show; the staff rows are left");
  // An empty model skips its rows without stopping the others. The worker model also feeds the
  // third row of the player tab, so without it that cashier row is left as it was too.
  std::optional<WorkerModel> worker = staff ? staff->GetWorkerModel() : std::nullopt;
  std::shared_ptr<UpgradeSystem> players = PlayerSystem();
  if (!players) engine::Log::Error("UpgradePopup: the scene model has no upgrade system; the player rows are left");
  std::optional<ManagerModel> player = players ? players->GetManagerModel() : std::nullopt;

  // The rows keep these callbacks, so they hold a reference that is tested at each click instead
  // of a bare this. A click that arrives after the dialog is gone does nothing.
  engine::Ref<UpgradePopup> self(this);
  auto bind = [self](void (UpgradePopup::*handler)()) {
    return [self, handler] {
      if (UpgradePopup* p = self.Get()) (p->*handler)();
    };
  };
  auto row = [](const std::vector<engine::Ref<UpgradeItem>>& list, size_t i) { return list[i].Get(); };

  if (worker) {
    if (UpgradeItem* r = row(staffItem, 2))
      r->Initialized(*worker->Hr, bind(&UpgradePopup::HireWithCurrencyButtonClicked),
                     bind(&UpgradePopup::HireWithAdButtonClicked));
    if (UpgradeItem* r = row(staffItem, 1))
      r->Initialized(*worker->Speed, bind(&UpgradePopup::SpeedWithCurrencyButtonClicked),
                     bind(&UpgradePopup::SpeedWithAdButtonClicked));
    if (UpgradeItem* r = row(staffItem, 0))
      r->Initialized(*worker->Capacity, bind(&UpgradePopup::CapacityWithCurrencyButtonClicked),
                     bind(&UpgradePopup::CapacityWithAdButtonClicked));
  }
  if (player) {
    if (UpgradeItem* r = row(playerItem, 0))
      r->Initialized(*player->Capacity, bind(&UpgradePopup::PlayerCapacityWithCurrencyButtonClicked),
                     bind(&UpgradePopup::PlayerCapacityWithAdButtonClicked));
    if (UpgradeItem* r = row(playerItem, 1))
      r->Initialized(*player->Speed, bind(&UpgradePopup::PlayerSpeedWithCurrencyButtonClicked),
                     bind(&UpgradePopup::PlayerSpeedWithAdButtonClicked));
  }
  if (worker) {
    if (UpgradeItem* r = row(playerItem, 2))
      r->Initialized(*worker->CashierSpeed, bind(&UpgradePopup::WorkerSpeedWithCurrencyButtonClicked),
                     bind(&UpgradePopup::WorkerSpeedWithAdButtonClicked));
  }
}

// The result is stored before the upgrade is attempted, so it records which button was pressed,
// not that a level was gained. The shop is read through its reference because it may have gone
// since the rows were filled.
void UpgradePopup::Staff(Result result, bool withMoney, void (WorkerUpgradeSystem::*upgrade)(bool)) {
  SetResultData(result);
  if (std::shared_ptr<WorkerUpgradeSystem> staff = StaffSystemOf(_shop.Get()))
    (staff.get()->*upgrade)(withMoney);
  else
    engine::Log::Error("UpgradePopup: the dialog's shop is gone or has no staff upgrades; nothing bought");
  AfterPurchase(withMoney);
}

void UpgradePopup::Player(Result result, bool withMoney, void (UpgradeSystem::*upgrade)(bool)) {
  SetResultData(result);
  if (std::shared_ptr<UpgradeSystem> players = PlayerSystem())
    (players.get()->*upgrade)(withMoney);
  else
    engine::Log::Error("UpgradePopup: the scene model has no upgrade system; nothing bought");
  AfterPurchase(withMoney);
}

// The cool-down restarts before the refill because each row sets its bonus button from the clock
// while being built. All rows are rebuilt, not just the clicked one, since they share one balance:
// with 100 in hand, buying at 70 leaves 30, and another row priced at 40 must lose its price
// button. The upgrade systems do not check the charge, so that button state is what prevents
// overspending.
void UpgradePopup::AfterPurchase(bool withMoney) {
  if (!withMoney) {
    if (AdController* clock = AdController::Instance()) clock->SetTimer();
  }
  FillUpgradeItem(_shop.Get());
}

void UpgradePopup::HireWithCurrencyButtonClicked() {
  Staff(Result::HireWithCurrency, true, &WorkerUpgradeSystem::UpgradeWorkerHire);
}
// Passing false makes this the bonus path: the same upgrade call as the paid one, followed by a
// cool-down restart.
void UpgradePopup::HireWithAdButtonClicked() {
  Staff(Result::HireWithAd, false, &WorkerUpgradeSystem::UpgradeWorkerHire);
}
void UpgradePopup::SpeedWithCurrencyButtonClicked() {
  Staff(Result::SpeedWithCurrency, true, &WorkerUpgradeSystem::UpgradeWorkerSpeed);
}
void UpgradePopup::SpeedWithAdButtonClicked() {
  Staff(Result::SpeedWithAd, false, &WorkerUpgradeSystem::UpgradeWorkerSpeed);
}
void UpgradePopup::CapacityWithCurrencyButtonClicked() {
  Staff(Result::CapacityWithCurrency, true, &WorkerUpgradeSystem::UpgradeWorkerCapacity);
}
void UpgradePopup::CapacityWithAdButtonClicked() {
  Staff(Result::CapacityWithAd, false, &WorkerUpgradeSystem::UpgradeWorkerCapacity);
}
// Reports the same result value as the workers' speed button, so a reader of the result cannot
// tell the two apart.
void UpgradePopup::PlayerSpeedWithCurrencyButtonClicked() {
  Player(Result::SpeedWithCurrency, true, &UpgradeSystem::UpgradeManagerSpeed);
}
void UpgradePopup::PlayerSpeedWithAdButtonClicked() {
  Player(Result::SpeedWithAd, false, &UpgradeSystem::UpgradeManagerSpeed);
}
void UpgradePopup::PlayerCapacityWithCurrencyButtonClicked() {
  Player(Result::CapacityWithCurrency, true, &UpgradeSystem::UpgradeManagerCapacity);
}
void UpgradePopup::PlayerCapacityWithAdButtonClicked() {
  Player(Result::CapacityWithAd, false, &UpgradeSystem::UpgradeManagerCapacity);
}
// This row sits on the player tab, but its upgrade belongs to the shop's staff system, hence Staff
// and not Player.
void UpgradePopup::WorkerSpeedWithCurrencyButtonClicked() {
  Staff(Result::WorkerSpeedWithCurrency, true, &WorkerUpgradeSystem::UpgradeCashierSpeed);
}
void UpgradePopup::WorkerSpeedWithAdButtonClicked() {
  Staff(Result::WorkerSpeedWithAd, false, &WorkerUpgradeSystem::UpgradeCashierSpeed);
}

// The input event is scheduled with a delay of 0, so it does not wait for the length of a hide
// animation.
void UpgradePopup::ClosePopup() {
  Close();
  Simulation::Schedule<Gameplay::EnablePlayerInput>(0.0f);
}

// Only the pages are switched. FillUpgradeItem fills the rows of both tabs whichever is visible,
// so no refill is needed here.
void UpgradePopup::PlayerTab() {
  SetActive(playerPart, true);
  SetActive(staffPart, false);
}

void UpgradePopup::StaffTab() {
  SetActive(playerPart, false);
  SetActive(staffPart, true);
}

// The result has to be stored before Close, which reports whatever was stored last.
void UpgradePlayerPopup::SpeedButtonClicked() {
  SetResultData(Result::Speed);
  Close();
}

void UpgradePlayerPopup::SuiteButtonClicked() {
  SetResultData(Result::Suite);
  Close();
}

// The switch has no default, which lets a compiler warn when a new enumerator lacks a name. The
// empty string is reached only by a number cast to the enum.
std::string_view ToString(UpgradePopup::Result r) {
  using R = UpgradePopup::Result;
  switch (r) {
    case R::Close: return "Close";
    case R::HireWithAd: return "HireWithAd";
    case R::HireWithCurrency: return "HireWithCurrency";
    case R::SpeedWithAd: return "SpeedWithAd";
    case R::SpeedWithCurrency: return "SpeedWithCurrency";
    case R::CapacityWithAd: return "CapacityWithAd";
    case R::CapacityWithCurrency: return "CapacityWithCurrency";
    case R::WorkerSpeedWithAd: return "WorkerSpeedWithAd";
    case R::WorkerSpeedWithCurrency: return "WorkerSpeedWithCurrency";
  }
  return "";
}

std::string_view ToString(UpgradePlayerPopup::Result r) {
  using R = UpgradePlayerPopup::Result;
  switch (r) {
    case R::None: return "None";
    case R::Speed: return "Speed";
    case R::Suite: return "Suite";
  }
  return "";
}

}  // namespace Tovaro::UI
