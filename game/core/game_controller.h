#pragma once
// The single component that boots the game scene and drives the event scheduler.
//
// When made (Awake), in this order: target 60 frames per second; register itself as the controller (unless a live
// one is registered already, in which case it destroys its own object but still runs the rest); initialise the
// saved game; apply the saved player levels (the upgrade system's SetAllData(1)); schedule
// FirstInteractionOfTheGame on the very first start ever (and record that in the preferences); schedule
// PlayerSpawn; start the tutorial. At scene start (Start) the last two schedulings run again, so every start
// schedules PlayerSpawn twice. Every frame the current controller runs Simulation::Tick().
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/core/forward.h"
#include "game/core/market_model.h"
#include "game/core/simulation.h"

namespace Tovaro::Core {

class GameController : public engine::Component {
 public:
  static constexpr int kTargetFrameRate = 60;  // frames per second

  // The controller that drives the frame tick, or null.
  static GameController* Instance();

  // The registry's MarketModel, bound when the component is made; the level fills that same instance.
  Model::MarketModel* model = Simulation::GetModel<Model::MarketModel>();
  engine::Ref<Shop> _shop;  // set by the level; not read here

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  void ScheduleOpeningEvents();
};

}  // namespace Tovaro::Core
