/*
 * Both components listen only between OnEnable and OnDisable; their handlers capture this, so the
 * subscriptions must be dropped on disable. The counter is not polled: Start reads the balance
 * once, later events carry the new one, and both paths end in Show.
 */
#include "game/ui/main_panel.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "game/core/strings.h"
#include "game/economy/economy.h"
#include "game/mechanics/holders.h"
#include "game/ui/ui_extension.h"

namespace Tovaro::UI {

using Nubra::Economy::Economy;
using Nubra::UI::Example::UIExtension;

// ---- MainPanel ----

void MainPanel::OnEnable() {
  balance_ =
      Economy::onBalanceUpdated.Subscribe([this](Nubra::Economy::Model::CurrencyBalancePtr b) { OnBalanceUpdated(b); });
}

void MainPanel::OnDisable() { balance_.Reset(); }

void MainPanel::Start() {
  // A broken catalogue must not take the HUD down: the counter then reads 0 and the error is in the log.
  try {
    auto balance = Economy::GetPlayerBalance(STRINGS::MONEY_CURRENCY);
    Show(balance ? balance->Balance : 0);
  } catch (const std::exception& e) {
    engine::Log::Error("MainPanel: no money balance: {}", e.what());
    Show(0);
  }
}

// A float holds whole numbers exactly only up to 16,777,216, so 16,777,217 arrives as 16,777,216.
void MainPanel::Show(long long balance) { UIExtension::SetText(moneyTxt.Get(), float(balance)); }

void MainPanel::OnBalanceUpdated(const Nubra::Economy::Model::CurrencyBalancePtr& balance) {
  // The null tests come first because the Id is read through both pointers.
  if (!balance || !balance->CurrencyDefinition || balance->CurrencyDefinition->Id != STRINGS::MONEY_CURRENCY) return;
  Show(balance->Balance);
}

// ---- TableUI ----

void TableUI::OnEnable() {
  Mechanics::Table* t = table.Get();
  // Without a table both subscriptions stay empty, and paperUi keeps its current state.
  if (!t) return;
  start_ = t->OnStartConverting.Subscribe([this] {
    if (engine::SceneObject* o = paperUi.Get()) o->SetActive(false);
  });
  stop_ = t->OnStopConverting.Subscribe([this] {
    if (engine::SceneObject* o = paperUi.Get()) o->SetActive(true);
  });
}

void TableUI::OnDisable() {
  start_.Reset();
  stop_.Reset();
}

}  // namespace Tovaro::UI
