#pragma once
// The player character: joystick movement (PlayerMovementController), carrying and handing over boxes (Player),
// and the keyboard mover used while trying things out (Movement). Its current speed and carrying capacity are the
// upgrade system's PlayerData, re-read at start and after every manager upgrade.
//
// Axes: the joystick's vertical axis drives world forward (+z) and its horizontal axis world right (+x); the level
// puts the follow camera behind the player looking toward +z so that this feels right.
#include <memory>

#include <glm/glm.hpp>

#include "engine/core/event.h"
#include "engine/scene/component.h"
#include "engine/scene/object.h"
#include "game/core/gameplay_events.h"
#include "game/mechanics/holders.h"
#include "game/mechanics/interfaces.h"
#include "game/mechanics/zones.h"

namespace engine {
class Joystick;
class Rigidbody;
}  // namespace engine

struct PlayerData;
class AnimationController;
class PlayerMaxLabel;
class Progress;

// Joystick input and the physical movement of the player's body.
class PlayerMovementController : public engine::Component {
 public:
  // The body is considered still below this speed (scene units per second).
  static constexpr float kStoppedSpeed = 0.05f;

  // Speed factor, overwritten from PlayerData.speed. The velocity is axes x speed x moveIndicator x the physics
  // step length (0.02 s), so a speed of 250 moves 5 scene units per second at full tilt; >= 0.
  float speed = 0.0f;
  engine::Ref<engine::Joystick> variableJoystick;  // horizontal and vertical axes, direction
  engine::Ref<engine::Rigidbody> rb;               // the body that moves (a dynamic body on the player)
  engine::Event<> OnStop;       // the touch was released
  engine::Event<> OnMove;       // every frame while touching
  engine::Event<> OnStartMove;  // a touch began
  bool isStop = true;           // between a release and the next touch
  int moveIndicator = 1;        // velocity multiplier; nothing changes it

  // The body's speed is below kStoppedSpeed (true without a body).
  bool Stopped() const;

  void OnEnable() override { isStop = true; }
  void Update() override;
  void FixedUpdate() override;

 private:
  glm::vec3 Axes() const;  // world forward x vertical + world right x horizontal
};

// Keyboard mover for trying the level out: W and S move along world Z (W toward -z), D and A along the object's
// own right and left. Units: `speed` scene units per second.
class Movement : public engine::Component {
 public:
  int speed = 0;
  void Update() override;
};

namespace Tovaro::Mechanics {

class Player : public engine::Component,
               public ITransporter<BoxInstance, BoxHolder>,
               public IUpgradable,
               public ICashier {
 public:
  static constexpr float kDestroyCarriedSeconds = 2.0f;  // outside the shop, carried boxes go after this long

  engine::Ref<BoxHolder> boxHolder;  // the carried stack; the player's Holder
  engine::Ref<PlayerMovementController> _playerMovementController;
  engine::Ref<AnimationController> _animationController;
  engine::Ref<engine::Component> _moveStackJuci;  // a stack-wobble effect; not used
  engine::Ref<PlayerMaxLabel> _maxLabel;          // the "full" label
  bool _transporting = false;                     // not used
  Model::MarketModel* model = Core::Simulation::GetModel<Model::MarketModel>();
  std::shared_ptr<PlayerData> _data;              // the data in force
  engine::Ref<Progress> progress;                 // the ring over the player

  BoxHolder* Holder() override { return boxHolder.Get(); }
  bool Stopped() const;

  // _data = the upgrade system's player data; its speed and capacity go to the controller and the stack.
  void SetData();
  // Drops one carried box into a stand's box holder, only while standing still and while the stand has room.
  void Transport(BoxHolder* newBoxHolder) override;
  // With boxes on the back, starts the 2-second ring after which they are destroyed.
  void ExitShopZone();
  // Hides the ring, which cancels a pending destruction.
  void EnterShopZone();
  void DestroyBox();
  void MakeHoldeNone();
  void PlayPushSfx();
  void OnUpgradeCapacity(Gameplay::ManagerUpgradeCapacity& e);
  void OnUpgradeSpeed(Gameplay::ManagerUpgradeSpeed& e);
  // Moves the player out of a newly built object, when the unlock names a point.
  void RetransformPlayerPosition(Gameplay::UnlockNewItem& itemUnlocked);
  void DeactiveBoxHolder();
  void ActiveBoxHolder();
  void PaperMove() {}
  void PaperStop() {}

  // Subscribes to the upgrades, its stack and its controller; Start subscribes again when the level wired those
  // fields only after the component woke.
  void OnEnable() override { Subscribe(); }
  void OnDisable() override { Unsubscribe(); }
  void Start() override;
  void Update() override;

 private:
  void Subscribe();
  void Unsubscribe();
  // What Subscribe subscribed to, so that Start can tell whether the level rewired it.
  engine::Ref<BoxHolder> subscribedHolder_;
  engine::Ref<PlayerMovementController> subscribedController_;
  engine::Ref<PlayerMaxLabel> subscribedLabel_;
  engine::Subscription capacity_, speed_;
  engine::Subscription push_, endPop_, full_;
  engine::Subscription move_, stop_;
};

// Carried boxes are thrown away here: entering starts the player's 2-second ring (if it carries boxes), leaving
// before it is full keeps them.
class TrashZone : public Zone {
 public:
  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};

}  // namespace Tovaro::Mechanics
