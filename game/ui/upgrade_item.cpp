/*
 * Fills one row of the upgrade dialog from a model and keeps its bonus button's recharge bar
 * current. Each Initialized overload ends in Fill, which sets the texts, the level pips and either
 * the max marker or the click handlers. Between fills, Update drives only the bonus bar, from the
 * scene's AdController, and it stays idle before the first Fill and once the row is complete.
 */
#include "game/ui/upgrade_item.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/widgets.h"
#include "game/core/strings.h"
#include "game/economy/economy.h"
#include "game/presentation/arrow_animation.h"
#include "game/ui/ad_controller.h"
#include "game/ui/my_button.h"
#include "game/ui/ui_extension.h"

namespace Tovaro::UI {

using Nubra::UI::Example::UIExtension;

namespace {

void SetActive(const engine::Ref<engine::SceneObject>& o, bool on) {
  if (engine::SceneObject* s = o.Get()) s->SetActive(on);
}

bool BonusReady() {
  if (AdController* c = AdController::Instance()) return c->IsAdReady();
  engine::Log::Error("UpgradeItem: no AdController in the scene; the bonus buttons stay off");
  return false;
}

}  // namespace

template <class Model>
void UpgradeItem::Fill(const Model& model, Click withCurrency, Click withAd, bool isHire) {
  built_ = true;
  UIExtension::SetText(nameTxt.Get(), std::string_view(model.Name));
  UIExtension::SetImage(icon.Get(), model.Icon);
  Nubra::UI::MyButton* paid = price.Get();
  Nubra::UI::MyButton* bonus = ad.Get();
  if (!paid || !bonus) engine::Log::Error("UpgradeItem '{}': the row has no price or bonus button", model.Name);

  // Level runs one past MaxLevel: with a maximum of 5, level 5 still has a step to sell and level
  // 6 is complete.
  complete_ = model.Level > model.MaxLevel;
  if (complete_) {
    if (paid) paid->Initialized(static_cast<float>(model.NextPrice));
    if (bonus) bonus->Initialized(std::string_view(model.AdTxt));
    SetActive(maxObj, true);
    SetLevel(model.Level, model.MaxLevel);
    return;
  }

  // One listener per button that runs the handler and then the arrow: the handler rebuilds the dialog, which
  // replaces this row's listeners, and a listener removed during a click is not called, so a second listener for
  // the arrow would never play.
  engine::Ref<UpgradeItem> self(this);
  // The click keeps its own copy of the handler, since Fill's arguments are gone by the time of a
  // press. The row is looked up through the Ref only after the handler has run, because the
  // handler may have rebuilt or removed it.
  auto then = [self](const Click& handler) {
    return [self, handler] {
      if (handler) handler();
      if (UpgradeItem* row = self.Get()) row->ShowUpgradeAnim();
    };
  };
  if (paid) {
    // A hire priced 0 shows the free text and is passed true without a look at the balance; in
    // other rows a price of 0 is shown as a number and still goes through HasMoney.
    if (isHire && model.NextPrice == 0)
      paid->Initialized(std::string_view(kFreeText), model.Currency, then(withCurrency), {}, true, false);
    else
      paid->Initialized(static_cast<float>(model.NextPrice), model.Currency, then(withCurrency), {},
                        HasMoney(model.NextPrice), false);
  }
  // Readiness is read once here; Update follows it from then on.
  if (bonus) bonus->Initialized(std::string_view(model.AdTxt), model.AdSp, then(withAd), {}, BonusReady(), true);
  SetActive(maxObj, false);
  SetLevel(model.Level, model.MaxLevel);
}

void UpgradeItem::Initialized(const ManagerSpeedModel& model, Click withCurrency, Click withAd) {
  Fill(model, std::move(withCurrency), std::move(withAd), false);
}
void UpgradeItem::Initialized(const ManagerCapacityModel& model, Click withCurrency, Click withAd) {
  Fill(model, std::move(withCurrency), std::move(withAd), false);
}
void UpgradeItem::Initialized(const CashierSpeedModel& model, Click withCurrency, Click withAd) {
  Fill(model, std::move(withCurrency), std::move(withAd), false);
}
void UpgradeItem::Initialized(const WorkerHRModel& model, Click withCurrency, Click withAd) {
  Fill(model, std::move(withCurrency), std::move(withAd), true);
}
void UpgradeItem::Initialized(const WprkerSpeedyModel& model, Click withCurrency, Click withAd) {
  Fill(model, std::move(withCurrency), std::move(withAd), false);
}
void UpgradeItem::Initialized(const WorkerCapacityModel& model, Click withCurrency, Click withAd) {
  Fill(model, std::move(withCurrency), std::move(withAd), false);
}

// A pip lights for each level already bought, and level 1 has none: lvl 3 of max 5 shows five pips
// with the first two lit. Past max only the empty pip is switched off; its fill goes with it
// because the row template makes the fill its child.
void UpgradeItem::SetLevel(int lvl, int max) {
  for (size_t i = 0; i < fillImgList.size(); ++i) {
    const int step = static_cast<int>(i);
    engine::SceneObject* empty = i < emptyImgList.size() ? emptyImgList[i].Get() : nullptr;
    if (step < max) {
      if (empty) empty->SetActive(true);
      SetActive(fillImgList[i], step < lvl - 1);
    } else if (empty) {
      empty->SetActive(false);
    }
  }
}

// An exact match is enough: 100 buys a price of 100. A missing balance or an exception counts as
// not enough money, so the row is still filled, with its price button off.
bool UpgradeItem::HasMoney(int nextPrice) {
  try {
    Nubra::Economy::Model::CurrencyBalancePtr balance =
        Nubra::Economy::Economy::GetPlayerBalance(STRINGS::MONEY_CURRENCY);
    if (!balance) {
      engine::Log::Error("UpgradeItem: there is no \"{}\" balance", STRINGS::MONEY_CURRENCY);
      return false;
    }
    engine::Log::Info("{}-----{}", balance->Balance, nextPrice);
    return balance->Balance >= nextPrice;
  } catch (const std::exception& e) {
    engine::Log::Error("UpgradeItem: the money balance cannot be read: {}", e.what());
    return false;
  }
}

void UpgradeItem::ShowUpgradeAnim() {
  if (ArrowAnimation* a = arrowAnim.Get()) a->ShowAnim();
}

void UpgradeItem::Update() {
  if (!built_ || complete_) return;
  Nubra::UI::MyButton* bonus = ad.Get();
  AdController* clock = AdController::Instance();
  if (!bonus || !clock) return;
  if (!clock->IsAdReady()) {
    bonus->FillBtn(clock->GetReadyPercent());
    return;
  }
  // Ready, but the fill never hit exactly 1 (a frame longer than the cool-down's last second, the app in the
  // background): finish it, so the button does not stay unusable until the dialog is rebuilt.
  engine::Image* fill = bonus->_filledImg.Get();
  // An active bar means the recharge is still on show; once it is off, a ready bonus needs no more
  // calls.
  if (fill && fill->gameObject().activeSelf()) bonus->FillBtn(1.0f);
}

}  // namespace Tovaro::UI
