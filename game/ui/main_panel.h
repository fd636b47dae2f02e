#pragma once
// Heads-up display pieces: the money counter (MainPanel) and the indicator of a converting table (TableUI).
#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/economy/model.h"

namespace engine {
class SceneObject;
}

namespace Tovaro::Mechanics {
class Table;
}

namespace Tovaro::UI {

// Shows the "moneycurrency" balance in the interface's number form (999, 1.5K, 2.0M) on moneyTxt: before its first
// frame, then on every balance event of that currency while enabled. Events of other currencies are ignored.
class MainPanel : public engine::Component {
 public:
  engine::Ref<engine::SceneObject> moneyTxt;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  void Show(long long balance);
  void OnBalanceUpdated(const Nubra::Economy::Model::CurrencyBalancePtr& balance);
  engine::Subscription balance_;
};

// Hides paperUi while its table converts and shows it again when it stops.
class TableUI : public engine::Component {
 public:
  engine::Ref<Mechanics::Table> table;
  engine::Ref<engine::SceneObject> paperUi;

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Subscription start_, stop_;
};

}  // namespace Tovaro::UI
