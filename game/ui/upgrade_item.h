#pragma once
// One row of the shop upgrade dialog: the upgrade's name and icon, its level pips, a price button that pays in
// money and a bonus button that grants the next level free once the cool-down (AdController) has run out.
//
// Initialized(model, withCurrency, withAd) builds the row from a freshly looked-up model:
// - fully upgraded (Level above MaxLevel): both buttons hidden, the max marker shown;
// - otherwise the price button shows NextPrice and the currency picture and is usable only while the money balance
//   covers NextPrice (the upgrade systems do not check the charge); the bonus button shows AdTxt and AdSp and is
//   usable while the cool-down is over, its fill shown while it is not; the max marker hidden;
// - a hire whose next price is 0 shows "FREE" on the price button, always usable (it charges nothing);
// - then the pips (SetLevel). A click runs the handler and then plays the arrow.
// Every frame while the cool-down runs, the bonus button's fill follows AdController::GetReadyPercent(); the
// button becomes usable when the fill reaches 1.
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/progression/level_tables.h"

class ArrowAnimation;

namespace Nubra::UI {
class MyButton;
}

namespace Tovaro::UI {

class UpgradeItem : public engine::Component {
 public:
  static constexpr const char* kFreeText = "FREE";  // the price button of a hire that costs nothing

  engine::Ref<engine::SceneObject> nameTxt;  // holder of the name's label
  engine::Ref<engine::SceneObject> icon;     // holder of the icon's image
  engine::Ref<Nubra::UI::MyButton> price;
  engine::Ref<Nubra::UI::MyButton> ad;
  std::vector<engine::Ref<engine::SceneObject>> emptyImgList;  // one empty pip per level step
  std::vector<engine::Ref<engine::SceneObject>> fillImgList;   // one filled pip per level step (no more than empty)
  engine::Ref<engine::SceneObject> maxObj;                     // shown once the upgrade is complete
  engine::Ref<ArrowAnimation> arrowAnim;                       // played after a purchase click

  using Click = std::function<void()>;
  void Initialized(const ManagerSpeedModel& model, Click withCurrency, Click withAd);
  void Initialized(const ManagerCapacityModel& model, Click withCurrency, Click withAd);
  void Initialized(const CashierSpeedModel& model, Click withCurrency, Click withAd);
  void Initialized(const WorkerHRModel& model, Click withCurrency, Click withAd);
  void Initialized(const WprkerSpeedyModel& model, Click withCurrency, Click withAd);
  void Initialized(const WorkerCapacityModel& model, Click withCurrency, Click withAd);

  // For each filled pip i: below `max`, the empty pip i is shown and the filled one exactly when i < lvl - 1 (level
  // 1 fills none, level max + 1 fills max); at or above `max`, the empty pip i is hidden and the filled one left.
  void SetLevel(int lvl, int max);
  // Logs "<balance>-----<nextPrice>" and tells whether the "moneycurrency" balance is at least nextPrice.
  bool HasMoney(int nextPrice);
  void ShowUpgradeAnim();

  // The bonus button's cool-down fill.
  void Update() override;

  // The row shows the max state (set by the last Initialized).
  bool IsComplete() const { return complete_; }

 private:
  template <class Model>
  void Fill(const Model& model, Click withCurrency, Click withAd, bool isHire);

  bool complete_ = false;
  bool built_ = false;  // Initialized ran: the bonus button is the row's
};

}  // namespace Tovaro::UI
