#include "game/tutorial/tutorial_flow.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "engine/storage/preferences.h"
#include "game/core/data_manager.h"
#include "game/core/gameplay_events.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"
#include "game/economy/economy.h"
#include "game/indicators/offscreen_indicator.h"
#include "game/progression/level_tables.h"

namespace Tovaro::Tutorial {

namespace {

using Nubra::Economy::Economy;
using Nubra::Tutorial::Tutorial;
using Tovaro::Core::Simulation;

engine::Ref<TutorialManager>& CurrentManager() {
  static engine::Ref<TutorialManager> manager;
  return manager;
}

void SetAll(const std::vector<engine::Ref<engine::SceneObject>>& objects, bool on) {
  for (const auto& o : objects)
    if (engine::SceneObject* obj = o.Get()) obj->SetActive(on);
}

}  // namespace

bool IsMoneyGated(std::string_view id) {
  return id == kUnlockCashierWorkerHint || id == kUpgradeHint || id == kUnlockShoeShopHint;
}

// ---- TutorialCreator ----

int TutorialCreator::Step() { return std::max(DataManager::GetInt(DataName::TutorialStep), 0); }

const TutorialModel* TutorialCreator::StepModel() const {
  const int s = Step();
  return s < Count() ? &tutorialModels[size_t(s)] : nullptr;
}

void TutorialCreator::Initialized() {
  auto* model = Simulation::GetModel<Model::MarketModel>();
  if (!model || !model->tutorialChainFactory) {
    engine::Log::Error("TutorialCreator: the scene model has no tutorial chain factory; no hints this run");
  } else if (auto* chain = model->tutorialChainFactory->Create()) {
    tutorialChain = chain->Fill(tutorialModels);
  }
  InitModelList();
}

void TutorialCreator::InitModelList() {
  const int done = Step();
  for (int i = 0; i < Count(); ++i) {
    SetJustTutorialModelList(false, i);
    SetAfetrTutorialModelList(i < done, i);
  }
}

void TutorialCreator::SetCurrentTutorial() {
  const int s = Step();
  Nubra::Tutorial::TutorialChain* chain = tutorialChain.Get();
  Tutorial* hint = chain && s < int(chain->Count()) ? chain->Current(s) : nullptr;
  currentTutorial = hint;
  currentIsStep_ = true;
  if (s < Count()) {
    SetJustTutorialModelList(true, s);
    SetAfetrTutorialModelList(true, s);
  }
  if (!hint) return;
  // Bare Add: these handlers belong to the hint's own events and reach only the hint, so they live exactly as long
  // as the events they are on.
  engine::Ref<Tutorial> ref(hint);
  hint->OnStart.Add([ref] {
    if (Tutorial* h = ref.Get())
      if (!h->gameObject().GetComponent<Indicators::OffScreenTarget>())
        h->gameObject().AddComponent<Indicators::OffScreenTarget>();
  });
  hint->OnFinish.Add([ref] {
    if (Tutorial* h = ref.Get())
      if (auto* target = h->gameObject().GetComponent<Indicators::OffScreenTarget>()) {
        target->SetEnabled(false);  // the arrow lets go at once; the component goes at the frame's end
        h->world().Destroy(target);
      }
  });
}

engine::Routine TutorialCreator::waitbeforeTutorial() {
  const TutorialModel* model = StepModel();
  const float delay = model ? std::max(model->befourTutWaitTime, 0.0f) : 0.0f;
  co_await engine::WaitSeconds(delay);
  waiting_ = {};  // no longer waiting: from here on the hint is current, and ending it stops nothing running
  const TutorialModel* now = StepModel();
  if (!now) co_return;  // ended meanwhile by the last hint's end
  // A money gate that closed during the wait (money spent, the shoe shop bought) keeps the hint waiting for the
  // next balance change rather than pointing at something the player cannot or need not buy.
  if (IsMoneyGated(now->Id))
    if (const TutorialManager* manager = TutorialManager::Instance(); manager && !manager->GateOpen(now->Id)) co_return;
  SetCurrentTutorial();
  Tutorial* hint = currentTutorial.Get();
  if (!hint) {
    // A chain that could not be built is a fault of the scene, not progress: the step stays where it is.
    engine::Log::Error("TutorialCreator: no hint object for step {} (\"{}\"); the tutorial waits", Step(), now->Id);
    co_return;
  }
  if (TutorialManager* manager = TutorialManager::Instance(); manager && manager->ItemOwned(now->Id)) {
    // Bought before its turn: pointing at an unlock that is gone would leave the player nothing to do.
    engine::Log::Info("TutorialCreator: \"{}\" is passed over, what it asks for is owned already", now->Id);
    HideTutorial();
    manager->MakeDesision();
    co_return;
  }
  if (!hint->GetModel().tutorialPoint) {
    // Nothing to point at: the step counts as done unseen; the next hint waits for the next decision.
    HideTutorial();
    co_return;
  }
  // Bare Add: these handlers belong to the hint's own events and reach only the hint, so they live exactly as long
  // as the events they are on.
  engine::Ref<Tutorial> ref(hint);
  hint->OnStart.Add([ref] {
    if (Tutorial* h = ref.Get()) {
      auto* ev = Simulation::Schedule<Gameplay::TutorialStart>(0.0f);
      ev->tutorialData = &h->GetModel();
    }
  });
  hint->OnFinish.Add([ref] {
    if (Tutorial* h = ref.Get()) {
      auto* ev = Simulation::Schedule<Gameplay::TutorialFinish>(0.0f);
      ev->tutorialData = &h->GetModel();
    }
  });
  hint->Show();
}

bool TutorialCreator::StartWaitBeforeTutorial() {
  if (IsWaiting()) return false;
  if (!gameObject().activeInHierarchy()) {
    engine::Log::Error("TutorialCreator: switched off; the hint at step {} cannot start", Step());
    return false;
  }
  waiting_ = StartRoutine(waitbeforeTutorial());
  return true;
}

bool TutorialCreator::IsWaiting() const { return world().routines().IsRunning(waiting_); }

void TutorialCreator::HideTutorial() {
  StopRoutine(waiting_);
  if (Tutorial* hint = currentTutorial.Get(); hint && currentIsStep_) hint->Hide();
  currentIsStep_ = false;
  DataManager::Set(DataName::TutorialStep, Step() + 1);
}

void TutorialCreator::Hide() {
  StopRoutine(waiting_);
  if (Tutorial* hint = currentTutorial.Get()) hint->Hide();
  currentTutorial.Reset();
  currentIsStep_ = false;
  gameObject().SetActive(false);
}

void TutorialCreator::SetJustTutorialModelList(bool isActive, int index) {
  if (index >= 0 && index < Count()) SetAll(tutorialModels[size_t(index)].ShowJustInThisTutorialObj, isActive);
}

void TutorialCreator::SetAfetrTutorialModelList(bool isActive, int index) {
  if (index >= 0 && index < Count()) SetAll(tutorialModels[size_t(index)].ShowAfterThisTutorial, isActive);
}

bool TutorialCreator::tutorialComplete() const {
  return engine::Preferences::Instance().GetInt(tutorialID, 0) > 1;
}

void TutorialCreator::OnEnable() {
  // Subscribed once for the creator's life (not once per enabling, which would log every line twice), and let go
  // when it is destroyed, so that no callback outlives it.
  if (!startLog_.Active())
    startLog_ = Gameplay::TutorialStart::OnExecute.Subscribe([](Gameplay::TutorialStart& ev) {
      if (ev.tutorialData) engine::Log::Info("{} is started", ev.tutorialData->tutorialText);
    });
  if (!finishLog_.Active())
    finishLog_ = Gameplay::TutorialFinish::OnExecute.Subscribe([](Gameplay::TutorialFinish& ev) {
      if (ev.tutorialData) engine::Log::Info("{} is finished", ev.tutorialData->tutorialText);
    });
}

void TutorialCreator::OnDestroy() {
  startLog_.Reset();
  finishLog_.Reset();
}

// ---- TutorialManager ----

TutorialManager* TutorialManager::Instance() { return CurrentManager().Get(); }

void TutorialManager::Awake() { CurrentManager() = engine::Ref<TutorialManager>(this); }

void TutorialManager::OnDestroy() {
  if (CurrentManager().Get() == this) CurrentManager().Reset();
}

void TutorialManager::OnEnable() {
  if (!balance_.Active())
    balance_ = Economy::onBalanceUpdated.Subscribe(
        [this](const Nubra::Economy::Model::CurrencyBalancePtr& b) { CheckBalance(b); });
}

void TutorialManager::OnDisable() { balance_.Reset(); }

void TutorialManager::Initialized() {
  started_ = true;
  if (auto* creator = TutorialCreator.Get()) creator->Initialized();
  MakeDesision();
}

void TutorialManager::MakeDesision() {
  Tovaro::Tutorial::TutorialCreator* creator = TutorialCreator.Get();
  const int s = Tovaro::Tutorial::TutorialCreator::Step();
  engine::Log::Info("TutorialStep {}", s);
  if (!creator || s >= creator->Count()) return;
  const std::string& id = creator->tutorialModels[size_t(s)].Id;
  if (IsMoneyGated(id))
    CheckMoneyBaseTut();
  else
    creator->StartWaitBeforeTutorial();
}

void TutorialManager::CheckBalance(const Nubra::Economy::Model::CurrencyBalancePtr&) {
  // Before the start-up decision there is no chain to show from: the first decision checks the balance anyway.
  if (!started_) return;
  const Tovaro::Tutorial::TutorialCreator* creator = TutorialCreator.Get();
  if (creator && Tovaro::Tutorial::TutorialCreator::Step() < creator->Count()) CheckMoneyBaseTut();
}

bool TutorialManager::ItemOwned(std::string_view hintId) const {
  for (const auto& [hint, item] : hintItems) {
    if (hint != hintId || item.empty()) continue;
    for (const auto& owned : Economy::PlayerInventories())
      if (owned && owned->Id == item) return true;
  }
  return false;
}

bool TutorialManager::GateOpen(std::string_view id) const {
  if (!cashierWorker || !cashierWorker->Price || !cashierWorker->Price->CurrenncyItem) {
    engine::Log::Error("TutorialManager: the cashier worker item has no price; money-gated hints wait");
    return false;
  }
  const auto entry = Economy::GetPlayerBalance(cashierWorker->Price->CurrenncyItem->Id);
  const int64_t balance = entry ? entry->Balance : 0;
  if (id == kUnlockCashierWorkerHint) return balance >= cashierWorker->Price->Amount;
  if (id == kUpgradeHint) {
    if (!toyShopHireTable) {
      engine::Log::Error("TutorialManager: no toy shop hire table; the \"upgrade\" hint waits");
      return false;
    }
    const int price = toyShopHireTable->GetHrPrice(1);
    engine::Log::Info("{}---{}", price, balance);
    return price >= 0 && balance >= price;  // a missing row (-1) is no gate that anything opens
  }
  if (id == kUnlockShoeShopHint) {
    for (const auto& item : Economy::PlayerInventories())
      if (item && item->Id == kShoeShopItem) return false;
    if (!shoeShop || !shoeShop->Price) {
      engine::Log::Error("TutorialManager: the shoe shop item has no price; the \"unlock_shoe_shop\" hint waits");
      return false;
    }
    return balance >= shoeShop->Price->Amount;
  }
  return false;
}

void TutorialManager::CheckMoneyBaseTut() {
  Tovaro::Tutorial::TutorialCreator* creator = TutorialCreator.Get();
  if (!creator) return;
  const int s = Tovaro::Tutorial::TutorialCreator::Step();
  engine::Log::Info("{}----{}", s, creator->Count());
  const TutorialModel* model = creator->StepModel();
  if (!model || !GateOpen(model->Id)) return;
  // Already current or on its way: a balance change must not show it a second time.
  if (creator->IsWaiting()) return;
  if (const auto* current = creator->currentTutorial.Get(); current && current->GetModel().Id == model->Id) return;
  creator->StartWaitBeforeTutorial();
}

void TutorialManager::EndTutorial() {
  Tovaro::Tutorial::TutorialCreator* creator = TutorialCreator.Get();
  if (!started_ || !creator || Tovaro::Tutorial::TutorialCreator::Step() >= creator->Count()) return;
  creator->HideTutorial();
  MakeDesision();
}

bool TutorialManager::EndTutorial(std::string_view hintId) {
  const Tovaro::Tutorial::TutorialCreator* creator = TutorialCreator.Get();
  const TutorialModel* model = creator ? creator->StepModel() : nullptr;
  if (!model || model->Id != hintId) return false;
  EndTutorial();
  return true;
}

std::optional<glm::vec3> TutorialManager::CurrentHintPoint() const {
  const Tovaro::Tutorial::TutorialCreator* creator = TutorialCreator.Get();
  const Tutorial* hint = creator ? creator->currentTutorial.Get() : nullptr;
  if (!hint || !hint->_point || !hint->_point->gameObject().activeInHierarchy()) return std::nullopt;
  const engine::SceneObject* at = hint->_point->pointTransform.Get();
  if (!at) return std::nullopt;
  return at->transform().position();
}

void UnlockTutorialSteps::EndTutorial() {
  TutorialManager* manager = TutorialManager::Instance();
  if (!manager) return;
  const Tovaro::Tutorial::TutorialCreator* creator = manager->TutorialCreator.Get();
  const TutorialModel* model = creator ? creator->StepModel() : nullptr;
  if (model && std::find(ownedHints.begin(), ownedHints.end(), model->Id) != ownedHints.end()) {
    engine::Log::Info("an unlock zone was paid while the hint \"{}\" shows: that hint waits for its own place",
                      model->Id);
    return;
  }
  manager->EndTutorial();
}

engine::Routine TutorialManager::waitEndTutorial() { co_await engine::WaitSeconds(1.0f); }

void StartTutorial() {
  if (TutorialManager* manager = TutorialManager::Instance())
    manager->Initialized();
  else
    engine::Log::Error("TutorialManager: none in the scene; the tutorial does not start");
}

// ---- TutorialCheck, TutorialArea ----

void TutorialCheck::Start() {
  if (!_creator) _creator = gameObject().GetComponent<Tovaro::Tutorial::TutorialCreator>();
  if (const auto* creator = _creator.Get(); creator && creator->tutorialComplete()) gameObject().SetActive(false);
}

void TutorialArea::OnTriggerEnter(engine::Collider& other) {
  if (!canUse || other.gameObject().layer() != kPlayerLayer) return;
  TutorialManager* manager = TutorialManager::Instance();
  if (!manager) return;
  if (hintId.empty()) {
    manager->EndTutorial();
    canUse = false;
  } else if (manager->EndTutorial(hintId)) {
    canUse = false;  // an early visit, before this area's hint, leaves the area ready for it
  }
}

}  // namespace Tovaro::Tutorial
