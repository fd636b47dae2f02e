#pragma once
// The two upgrade dialogs.
//
// UpgradePopup, the shop's dialog (template "Upgrade"): two tabs of three rows. The staff tab sells the shop's
// worker capacity, worker speed and worker hire; the player tab the player's capacity and speed and the shop's
// cashier speed. FillUpgradeItem(shop) builds every row from models freshly looked up at the saved levels; each of
// the twelve button handlers stores its result value, runs its upgrade (paid or bonus), restarts the cool-down
// after a bonus, and builds the dialog again, which stays open. The result reported on close is the one stored
// last, or Close when no button was pressed in this dialog.
//
// UpgradePlayerPopup, the player zone's dialog (template "UpgradePlayer"): two choice buttons that store their
// result and close; nothing is bought through it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/scene/object.h"
#include "game/progression/level_tables.h"
#include "game/ui/window_with_result.h"

class Shop;
class UpgradeSystem;
class WorkerUpgradeSystem;

namespace Tovaro::UI {

class UpgradeItem;

namespace UpgradeResults {
enum class UpgradeResult : int32_t {
  Close = 0,
  HireWithAd = 1,
  HireWithCurrency = 2,
  SpeedWithAd = 3,  // the workers' or the player's speed
  SpeedWithCurrency = 4,
  CapacityWithAd = 5,  // the workers' or the player's capacity
  CapacityWithCurrency = 6,
  WorkerSpeedWithAd = 7,  // the cashier's speed
  WorkerSpeedWithCurrency = 8,
};
enum class UpgradePlayerResult : int32_t { None = 0, Speed = 1, Suite = 2 };
}  // namespace UpgradeResults

class UpgradePopup : public Nubra::UI::WindowWithResult<UpgradeResults::UpgradeResult> {
 public:
  using Result = UpgradeResults::UpgradeResult;
  static constexpr size_t kRowsPerTab = 3;

  engine::Ref<Shop> _shop;                      // the shop whose staff the dialog upgrades
  std::vector<engine::Ref<UpgradeItem>> playerItem;  // player capacity, player speed, cashier speed
  std::vector<engine::Ref<UpgradeItem>> staffItem;   // worker capacity, worker speed, worker hire
  std::optional<ManagerModel> _data;                 // not used
  engine::Ref<engine::SceneObject> playerPart;       // the player tab's page
  engine::Ref<engine::SceneObject> staffPart;        // the staff tab's page

  // Rows in this order: hire, worker speed, worker capacity, player capacity, player speed, cashier speed. A shop
  // without staff upgrades (or a tab with fewer than three rows) is reported as an error and those rows are left.
  void FillUpgradeItem(Shop* shop);
  void SetResultData(Result data) override { resultData = data; }

  void HireWithCurrencyButtonClicked();
  void HireWithAdButtonClicked();
  void SpeedWithCurrencyButtonClicked();
  void SpeedWithAdButtonClicked();
  void CapacityWithCurrencyButtonClicked();
  void CapacityWithAdButtonClicked();
  void PlayerSpeedWithCurrencyButtonClicked();
  void PlayerSpeedWithAdButtonClicked();
  void PlayerCapacityWithCurrencyButtonClicked();
  void PlayerCapacityWithAdButtonClicked();
  void WorkerSpeedWithCurrencyButtonClicked();
  void WorkerSpeedWithAdButtonClicked();

  // Closes (reporting the result) and schedules EnablePlayerInput.
  void ClosePopup();
  // Show one tab's page and hide the other's.
  void PlayerTab();
  void StaffTab();

 private:
  void Staff(Result result, bool withMoney, void (WorkerUpgradeSystem::*upgrade)(bool));
  void Player(Result result, bool withMoney, void (UpgradeSystem::*upgrade)(bool));
  void AfterPurchase(bool withMoney);
};

class UpgradePlayerPopup : public Nubra::UI::WindowWithResult<UpgradeResults::UpgradePlayerResult> {
 public:
  using Result = UpgradeResults::UpgradePlayerResult;
  void SetResultData(Result data) override { resultData = data; }
  void SpeedButtonClicked();
  void SuiteButtonClicked();
};

// Member names ("HireWithCurrency", "Suite"); "" for a value that names no member.
std::string_view ToString(UpgradePopup::Result r);
std::string_view ToString(UpgradePlayerPopup::Result r);

}  // namespace Tovaro::UI
