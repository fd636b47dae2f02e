/*
 * Takes the player's money in steps while they stand still in a trigger area, then buys the area's
 * item and builds what it unlocks. Entering starts one routine that charges through the economy,
 * saves each payment in the preferences and buys once the price is met; leaving stops it but keeps
 * what was paid. A successful purchase deletes the saved payment, schedules an UnlockNewItem
 * event, calls the concrete zone's InstantiateItem with true and hides the zone. At start-up an
 * item already owned goes through InstantiateItem with false, so a concrete zone must cope with
 * both.
 */
#include "game/progression/unlock_zones.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/routine/routines.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "engine/tween/tween.h"
#include "engine/ui/widgets.h"
#include "game/actors/cashier.h"
#include "game/core/factories.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/mechanics/items.h"
#include "game/mechanics/player.h"

namespace Tovaro::Mechanics {

using Core::Simulation;
using Nubra::Economy::Economy;
using Result = Nubra::Economy::Economy::Result;

namespace {

const std::string& ZoneName(const engine::Component& zone) { return zone.gameObject().name(); }

Model::MarketModel* Market() { return Simulation::GetModel<Model::MarketModel>(); }

}  // namespace

// ---- UnlockZoneView ----

void UnlockZoneView::UpdateCostVisual(int32_t paidAmount, int32_t price) {
  // In 64 bits: an overpaid zone shows the negative remainder, and nothing wraps.
  if (engine::WorldLabel* label = _costText.Get())
    label->text = fmt::format("{0} $", int64_t(price) - int64_t(paidAmount));
  if (engine::Image* ring = _borderFiller.Get()) {
    // A zone with 50 paid of 200 fills to 0.25. A price of 0 or less counts as full, which also
    // avoids a division by zero.
    const float share = price > 0 ? float(paidAmount) / float(price) : 1.0f;
    engine::Tweens::Kill(*ring);  // a newer share replaces one still filling
    engine::Tweens::Fill(ring->fillAmount, *ring, share, kFillSeconds);
  }
}

// ---- UnlockAreaJuc ----

void UnlockAreaJuc::ShowAnim(std::function<void()> ensAnimAction) {
  _endAnimAction = std::move(ensAnimAction);
  // Runs the action at once, before the move begins; the end of the move only switches this object
  // off.
  if (_endAnimAction) _endAnimAction();
  engine::Ref<UnlockAreaJuc> self(this);
  engine::Tweens::MoveY(transform(), yEndPos, std::max(0.0f, duraion)).OnComplete([self] {
    if (UnlockAreaJuc* juc = self.Get()) juc->Deactive();
  });
}

void UnlockAreaJuc::Deactive() { gameObject().SetActive(false); }

// ---- UnlockNewItemCallback ----

void UnlockNewItemCallback::OnEnable() {
  // The subscription captures this, so its handle must be kept and dropped in OnDisable; while the
  // component is disabled nothing is forwarded.
  unlocked_ = Gameplay::UnlockNewItem::OnExecute.Subscribe([this](Gameplay::UnlockNewItem& e) {
    engine::Log::Info("YYYYYYYYYYYYYYYYYYYYYY");
    onItemUnlocked.Invoke(e);
  });
}

void UnlockNewItemCallback::OnDisable() { unlocked_.Reset(); }

// ---- Unlockzone ----

int32_t Unlockzone::Price() const {
  return (inventoryItem && inventoryItem->Price) ? inventoryItem->Price->Amount : 0;
}

// Without an item the price is 0 and this is true from the start, so callers must first rule out a
// missing item or a price below 1.
bool Unlockzone::Paid() const { return paidCash >= Price(); }

// Keyed by item, not by zone, so two zones selling the same item share one saved payment.
std::string Unlockzone::PaidKey() const { return (inventoryItem ? inventoryItem->Id : std::string()) + kPaidKeySuffix; }

int32_t Unlockzone::StepFor(int32_t price, float payPercent) {
  const float step = std::trunc(payPercent * float(price));
  if (!(step >= 1.0f)) return 1;  // a price below 1 / payPercent (and a bad share) still moves the zone on
  // The bound is 2 to the power 31, because a float cannot hold the largest int32_t exactly;
  // converting a float this large to int32_t would be undefined.
  if (step >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return int32_t(step);
}

bool Unlockzone::IsUnlocked() const {
  if (!inventoryItem) return false;
  for (const auto& owned : Economy::PlayerInventories())
    if (owned && owned->Id == inventoryItem->Id) return true;
  return false;
}

void Unlockzone::OnEnable() {
  // Set-up runs once per zone: switching the object off and on again must not build a second item.
  if (initialized_) return;
  initialized_ = true;
  Initialize();
}

void Unlockzone::Initialize() {
  if (!inventoryItem) {
    engine::Log::Error("Unlock zone \"{}\" has no inventory item: it sells nothing", ZoneName(*this));
    return;
  }
  if (IsUnlocked()) {
    InstantiateItem(false);
    HideZone();
    return;
  }
  if (Price() < 1)
    engine::Log::Error(
        "Unlock zone \"{}\": item \"{}\" costs {}; a price must be at least 1, so the zone takes no money",
        ZoneName(*this), inventoryItem->Id, Price());
  paidCash = engine::Preferences::Instance().GetInt(PaidKey(), 0);
  if (paidCash < 0) {
    engine::Log::Error("Unlock zone \"{}\": the saved payment \"{}\" is {}, below 0; the zone starts from 0 paid",
                       ZoneName(*this), PaidKey(), paidCash);
    paidCash = 0;
  }
  if (UnlockZoneView* v = view.Get()) v->UpdateCostVisual(paidCash, Price());
}

// Hides the parent when there is one, so that whatever is grouped with the trigger disappears
// along with it.
void Unlockzone::HideZone() {
  engine::Transform* parent = transform().parent();
  engine::SceneObject& marking = parent ? parent->gameObject() : gameObject();
  marking.SetActive(false);
}

void Unlockzone::OnTriggerEnter(engine::Collider& other) {
  Player* player = other.gameObject().GetComponent<Player>();
  if (!player) return;
  // One routine per zone: a second entry without a leave (a second collider) must not pay twice as fast.
  StopRoutine(unlockroueine);
  unlockroueine = StartRoutine(UnlockingRoutine(engine::Ref<Player>(player)));
}

void Unlockzone::OnTriggerExit(engine::Collider& other) {
  if (!other.gameObject().GetComponent<Player>()) return;
  // Payments made so far stay in paidCash and in the preferences, so the next visit goes on from
  // there.
  StopRoutine(unlockroueine);
}

// For a player who stands still with enough money, a price of 100 and a payPercent of 0.25 give a
// rate of 25: four payments, kStepSeconds apart, then a fifth pass finds the price met and buys.
engine::Routine Unlockzone::UnlockingRoutine(engine::Ref<Player> player) {
  const int32_t price = Price();
  // A price of 1 or more implies that inventoryItem->Price is set, so the last test must come
  // after the second.
  if (!inventoryItem || price < 1 || !inventoryItem->Price->CurrenncyItem) co_return;  // reported at start-up
  payRate = StepFor(price, payPercent);
  step_ = Economy::CreateCurrencyInstance(inventoryItem->Price->CurrenncyItem, payRate);
  const std::string currency = inventoryItem->Price->CurrenncyItem->Id;
  while (true) {
    // Tested before the player's state, so a zone already paid in full, for instance after a
    // failed purchase, tries to buy as soon as it is entered.
    if (Paid()) {
      // The money is already in: add the item without charging again.
      Economy::BuyInventoryItem(
          inventoryItem, [this](Result r, const std::string& s) { OnUnlockingItem(r, s); }, false);
      co_return;
    }
    Player* p = player.Get();
    if (!p) co_return;
    if (p->Stopped()) {
      auto balance = Economy::GetPlayerBalance(currency);
      // An empty balance must not lower the rate, which would then be 0 for the rest of the visit
      // even if money came in. A balance of 7 does lower a rate of 25 to 7.
      if (balance && balance->Balance > 0) {
        const int32_t balance32 =
            int32_t(std::min<int64_t>(balance->Balance, std::numeric_limits<int32_t>::max()));
        if (balance32 < payRate) payRate = balance32;  // for the rest of this visit
      }
      // Never more than is left of the price: the zone takes its price exactly, so the balance and the spending
      // reported at the purchase (the price) agree. Paid() is false here, so what is left is at least 1.
      step_->Amount = std::min(payRate, price - paidCash);
      // Also with an empty balance: the economy refuses, and nothing changes.
      Economy::DecrementBalance(step_, [this](Result r, const std::string& s) { OnPayToObject(r, s); });
    }
    // Sits outside the test for standing still, so a walking player is checked again after each
    // interval; without it the loop would never give control back.
    co_await engine::WaitSeconds(kStepSeconds);
  }
}

// Must run before the next step overwrites step_->Amount, since it reads the charge from there.
// Saving after each payment means that a game closed halfway resumes with the amount paid.
void Unlockzone::OnPayToObject(Result result, const std::string&) {
  if (result != Result::Successful) return;
  // What this step charged, which the last step of a zone cuts below the rate.
  const int64_t charged = step_ ? step_->Amount : payRate;
  paidCash = int32_t(std::min<int64_t>(int64_t(paidCash) + charged, std::numeric_limits<int32_t>::max()));
  if (UnlockZoneView* v = view.Get()) v->UpdateCostVisual(paidCash, Price());
  engine::Preferences::Instance().SetInt(PaidKey(), paidCash);
}

// On failure the saved payment remains, but the routine has already ended, so the next attempt
// comes when the player enters again.
void Unlockzone::OnUnlockingItem(Result result, const std::string&) {
  if (result != Result::Successful) return;
  engine::Preferences::Instance().DeleteKey(PaidKey());
  engine::Log::Info("XXXXXXXXXXXXXXXXXXXXXXXXXXX");
  // The event is filled in after it is scheduled, so Schedule must not run it on the spot, even
  // with a delay of 0. Its itemUnlocked is null for zones that make no object.
  auto* ev = Simulation::Schedule<Gameplay::UnlockNewItem>(0.0f);
  ev->position = transform().position();
  ev->itemUnlocked = InstantiateItem(true);
  ev->unlockZone = this;
  ev->pushPlayerToPosition = pushPlayerToPosition;
  ev->item = inventoryItem;
  HideZone();
}

void Unlockzone::EndTutorialStep(bool isUnlockTime, bool useTutorial) {
  if (!isUnlockTime || !useTutorial) return;
  engine::World* world = engine::World::CurrentOrNull();
  ITutorialSteps* tutorial = world ? world->FindObjectOfType<ITutorialSteps>() : nullptr;
  if (tutorial)
    tutorial->EndTutorial();
  else
    engine::Log::Info("Unlock zone: no tutorial manager in the scene; no hint to end");
}

// ---- the concrete zones ----

engine::SceneObject* ShopUnlockZone::InstantiateItem(bool isUnlockTime) {
  Shop* s = shop.Get();
  UnlockAreaJuc* barrier = juc.Get();
  if (!s) engine::Log::Error("ShopUnlockZone \"{}\" has no shop", ZoneName(*this));
  if (isUnlockTime) {
    engine::Ref<Shop> target = shop;
    auto setUp = [target] {
      if (Shop* opened = target.Get()) opened->Initialized();
    };
    if (barrier)
      barrier->ShowAnim(setUp);
    else
      setUp();
    EndTutorialStep(isUnlockTime, useTutorial);
  } else {
    if (s) s->Initialized();
    if (barrier) barrier->Deactive();
  }
  return nullptr;
}

engine::SceneObject* CashierUnlockZone::InstantiateItem(bool isUnlockTime) {
  EndTutorialStep(isUnlockTime, useTutorial);
  Model::MarketModel* market = Market();
  Factory::CashierFactory* made = factory ? factory.get() : market ? market->cashierFactory.get() : nullptr;
  if (!made) {
    engine::Log::Error("CashierUnlockZone \"{}\": MarketModel.cashierFactory is not set; no cashier is made",
                       ZoneName(*this));
    return nullptr;
  }
  Cashier* cashier = made->Create();
  if (!cashier) return nullptr;  // the factory said why
  // A counter component of its own sets the counter up (a stand-in in tests); else the cashier does.
  if (ICashierCounter* counter = cashier->gameObject().GetComponent<ICashierCounter>())
    counter->Initialized(shop.Get());
  else
    cashier->Initialized(shop.Get());
  cashier->transform().SetPositionAndRotation(transform().position(), transform().rotation());
  return &cashier->gameObject();
}

// Makes no object: it switches on a worker at the shop's existing cashier, so at start-up too that
// cashier must have been set before this runs.
engine::SceneObject* CashierWorkerUnlockZone::InstantiateItem(bool isUnlockTime) {
  EndTutorialStep(isUnlockTime, useTutorial);
  Shop* s = shop.Get();
  Cashier* cashier = s ? s->cashier.Get() : nullptr;
  ICashierCounter* counter = cashier ? cashier->gameObject().GetComponent<ICashierCounter>() : nullptr;
  if (counter)
    counter->AddCashierWorker();
  else if (cashier)
    cashier->AddCashierWorker();
  else
    engine::Log::Error("CashierWorkerUnlockZone \"{}\": its shop has no cashier; no cashier worker is switched on",
                       ZoneName(*this));
  return nullptr;
}

engine::SceneObject* StandUnlockZone::MakeStand(bool isUnlockTime, bool useTutorial, Factory::StandFactory* factory,
                                                const char* factoryName, bool copyRotation) {
  Shop* s = shop.Get();
  if (!s) {
    engine::Log::Error("{} \"{}\" has no shop; no stand is made", factoryName, ZoneName(*this));
    return nullptr;
  }
  // Happens at purchase and at start-up alike, so owned stands build the customer total up again.
  // It comes before the factory check, so the customers are added even when no stand can be made.
  if (ICustomerSpawner* spawner = s->customerSpawner.Get()) spawner->AddTotalCustomer(addCustomerCount);
  EndTutorialStep(isUnlockTime, useTutorial);
  if (!factory) {
    engine::Log::Error("Unlock zone \"{}\": MarketModel.{} is not set; no stand is made", ZoneName(*this), factoryName);
    return nullptr;
  }
  Stand* stand = factory->Create();
  if (!stand) return nullptr;  // the factory said why
  stand->Initialized(s, standType, boxType);
  if (copyRotation)
    stand->transform().SetPositionAndRotation(transform().position(), transform().rotation());
  else
    stand->transform().SetPosition(transform().position());
  return &stand->gameObject();
}

namespace {
// Gives null both without a market and with an unset factory; MakeStand reports either case under
// the factory name passed beside it.
template <class F>
Factory::StandFactory* Of(F member) {
  Model::MarketModel* market = Market();
  return market ? (market->*member).get() : nullptr;
}
}  // namespace

engine::SceneObject* CircleStandUnlockZone::InstantiateItem(bool isUnlockTime) {
  // Alone among the stand zones this one passes on its own useTutorial; the others pass false and
  // so never end a hint.
  return MakeStand(isUnlockTime, useTutorial, Of(&Model::MarketModel::circleStandFactory), "circleStandFactory", true);
}

engine::SceneObject* CrossStandUnlockZone::InstantiateItem(bool isUnlockTime) {
  return MakeStand(isUnlockTime, false, Of(&Model::MarketModel::crossStandFactory), "crossStandFactory", false);
}

engine::SceneObject* StraightStandUnlockZone::InstantiateItem(bool isUnlockTime) {
  return MakeStand(isUnlockTime, false, Of(&Model::MarketModel::straightStandFactory), "straightStandFactory", true);
}

engine::SceneObject* StraightBoyShowStandUnlockZone1::InstantiateItem(bool isUnlockTime) {
  return MakeStand(isUnlockTime, false, Of(&Model::MarketModel::straightBoyShoeStandFactory),
                   "straightBoyShoeStandFactory", true);
}

engine::SceneObject* StraightGirlShowStandUnlockZone::InstantiateItem(bool isUnlockTime) {
  return MakeStand(isUnlockTime, false, Of(&Model::MarketModel::straightGirlShoeStandFactory),
                   "straightGirlShoeStandFactory", true);
}

// The flag is ignored: a box is made at each start-up once the item is owned, as well as at the
// purchase.
engine::SceneObject* ManagerRoomUnlockZone::InstantiateItem(bool) {
  Model::MarketModel* market = Market();
  if (!market || !market->boxFactory) {
    engine::Log::Error("ManagerRoomUnlockZone \"{}\": MarketModel.boxFactory is not set; no box is made",
                       ZoneName(*this));
    return nullptr;
  }
  BoxInstance* box = market->boxFactory->Create();
  if (!box) return nullptr;
  engine::SceneObject* place = unlockItemPosition.Get();
  if (!place)
    engine::Log::Error("ManagerRoomUnlockZone \"{}\" has no unlockItemPosition; the box is put at the zone",
                       ZoneName(*this));
  box->transform().SetPosition(place ? place->transform().position() : transform().position());
  return &box->gameObject();
}

}  // namespace Tovaro::Mechanics
