/*
 * Turns joystick touches into movement of the player's body and hands carried boxes over to
 * stands. The movement controller reads input and turns the character each frame, but sets the
 * velocity in the physics step; Player asks it whether the body is still, which gates handovers
 * and helps pick the animation. Upgrades, stack changes and touches reach Player through
 * subscriptions made on enable, which Start renews if the wiring has changed since. The trash zone
 * drives the progress ring that destroys the carried boxes once it fills.
 */
#include "game/mechanics/player.h"

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/joystick.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "game/presentation/animation_controller.h"
#include "game/presentation/audio_manager.h"
#include "game/presentation/progress.h"
#include "game/progression/upgrade_system.h"

// ---- PlayerMovementController ----

glm::vec3 PlayerMovementController::Axes() const {
  const engine::Joystick* j = variableJoystick.Get();
  // With no joystick the axes are zero, so FixedUpdate brings the body to rest instead of leaving
  // its last velocity.
  if (!j) return glm::vec3(0.0f);
  const glm::vec3 worldForward(0.0f, 0.0f, 1.0f), worldRight(1.0f, 0.0f, 0.0f);
  return worldForward * j->Vertical() + worldRight * j->Horizontal();
}

bool PlayerMovementController::Stopped() const {
  const engine::Rigidbody* body = rb.Get();
  // The length takes in all three axes, so a body falling at 1 unit per second does not count as
  // stopped.
  return !body || glm::length(body->velocity()) < kStoppedSpeed;
}

// At most one of the three events fires per frame. A touch that begins in frame 10 gives
// OnStartMove there and, while held, OnMove from frame 11 on; isStop keeps OnMove silent before
// the first touch and after a release.
void PlayerMovementController::Update() {
  if (engine::Input::GetPointerDown()) {
    isStop = false;
    OnStartMove.Invoke();
  } else if (engine::Input::GetPointerUp()) {
    isStop = true;
    OnStop.Invoke();
  } else if (!isStop) {
    OnMove.Invoke();
  }
  // With the joystick centred the character keeps its last facing.
  if (const engine::Joystick* j = variableJoystick.Get(); j && glm::length(j->Direction()) > 0.0f) {
    const glm::vec3 f = Axes();
    // A zero vector cannot be normalized, so the axes are tested themselves and not just the
    // joystick's direction.
    if (glm::dot(f, f) > 0.0f) transform().SetRotation(engine::LookRotation(glm::normalize(f)));
  }
}

void PlayerMovementController::FixedUpdate() {
  engine::Rigidbody* body = rb.Get();
  if (!body) return;
  // Replaces the whole velocity at each physics step, with y at 0 because the axes have no y part.
  // At speed 250, half tilt forward and a 0.02 s step, 0.5 x 250 x 1 x 0.02 gives 2.5 units per
  // second along +z.
  body->SetVelocity(Axes() * speed * float(moveIndicator) * world().clock().fixedDeltaTime);
}

// ---- Movement ----

void Movement::Update() {
  // Scaling by the frame time keeps the pace independent of the frame rate: speed 3 in a 0.02 s
  // frame gives a step of 0.06 units.
  const float step = float(speed) * world().clock().deltaTime;
  engine::Transform& t = transform();
  if (engine::Input::GetKey(engine::Key::W)) t.SetPosition(t.position() + glm::vec3(0.0f, 0.0f, -step));
  if (engine::Input::GetKey(engine::Key::S)) t.SetPosition(t.position() + glm::vec3(0.0f, 0.0f, step));
  if (engine::Input::GetKey(engine::Key::D)) t.Translate(t.right() * step);
  if (engine::Input::GetKey(engine::Key::A)) t.Translate(-t.right() * step);
}

namespace Tovaro::Mechanics {

using namespace Gameplay;
using Core::Simulation;

// ---- Player ----

bool Player::Stopped() const {
  const PlayerMovementController* c = _playerMovementController.Get();
  // A missing controller counts as standing still, so handovers stay possible without one.
  return !c || c->Stopped();
}

// Runs at start and after either upgrade event, and writes both values each time, so the handlers
// need not know which one changed. The check comes before the first write, so missing data changes
// nothing.
void Player::SetData() {
  UpgradeSystem* upgrades = model ? model->upgradeSystem.get() : nullptr;
  if (!upgrades || !upgrades->playerData) {
    engine::Log::Error("Player: MarketModel.upgradeSystem has no playerData; speed and capacity stay as they are");
    return;
  }
  _data = upgrades->playerData;
  if (PlayerMovementController* c = _playerMovementController.Get()) c->speed = _data->speed;
  if (BoxHolder* h = boxHolder.Get()) h->capacity = _data->capacity;
}

void Player::Transport(BoxHolder* newBoxHolder) {
  if (!Stopped()) return;
  BoxHolder* own = boxHolder.Get();
  if (!own || !newBoxHolder) return;
  // Room and stock are tested before Pop, so a box leaves the stack only when the stand can take
  // it.
  if (newBoxHolder->ReachMaxBox() || !own->HasBox()) return;
  BoxInstance* box = own->Pop();
  if (!box) return;
  // The fields are filled in after Schedule returns, so the event has to run later than this
  // method. By then the box is in the stand's holder, where Stand::CreateToy looks for it.
  auto* ev = Simulation::Schedule<BoxTransportToHolderStart>(0.0f);
  ev->paper = box;
  ev->FromBoxHolder = own;
  ev->ToBoxHolder = newBoxHolder;
  AudioManager* audio = AudioManager::Instance();
  ev->clip = audio ? audio->GetClip(AudioType::PutPaper) : nullptr;
  // The box stays hidden in the stand's holder until the stand unpacks it.
  box->gameObject().SetActive(false);
  newBoxHolder->Push(box);
  own->popAction.Invoke();
  newBoxHolder->pushAction.Invoke();
  Simulation::Schedule<PlayerTransportingPaper>(0.0f);
}

// Reached both by leaving a ShopZone and by entering a TrashZone. An empty stack starts no ring.
void Player::ExitShopZone() {
  BoxHolder* own = boxHolder.Get();
  Progress* ring = progress.Get();
  if (!own || !own->HasBox()) return;
  if (!ring) {
    engine::Log::Error("Player: no progress ring; carried boxes are kept");
    return;
  }
  // The ring may finish after the player is gone, so the callback holds a Ref and checks it
  // instead of using this.
  engine::Ref<Player> self(this);
  ring->SetProgress(kDestroyCarriedSeconds, [self] {
    if (Player* p = self.Get()) p->DestroyBox();
  });
}

void Player::EnterShopZone() {
  if (Progress* ring = progress.Get()) ring->Hide();
}

// The loop ends only because each Destroy call takes a box off the stack.
void Player::DestroyBox() {
  BoxHolder* own = boxHolder.Get();
  if (!own) return;
  while (own->HasBox()) own->Destroy();
}

void Player::MakeHoldeNone() {
  if (BoxHolder* own = boxHolder.Get()) own->boxType = BoxType::None;
}

void Player::PlayPushSfx() {
  if (AudioManager* audio = AudioManager::Instance()) audio->PlaySoundEffect(AudioType::CollectPaper);
}

void Player::OnUpgradeCapacity(ManagerUpgradeCapacity&) { SetData(); }
void Player::OnUpgradeSpeed(ManagerUpgradeSpeed&) { SetData(); }

// Takes over only the point's position; the player's rotation stays as it was.
void Player::RetransformPlayerPosition(UnlockNewItem& itemUnlocked) {
  if (engine::SceneObject* to = itemUnlocked.pushPlayerToPosition.Get()) transform().SetPosition(to->transform().position());
}

void Player::DeactiveBoxHolder() {
  if (BoxHolder* own = boxHolder.Get()) own->gameObject().SetActive(false);
}

void Player::ActiveBoxHolder() {
  if (BoxHolder* own = boxHolder.Get()) own->gameObject().SetActive(true);
}

void Player::Subscribe() {
  capacity_ = ManagerUpgradeCapacity::OnExecute.Subscribe([this](ManagerUpgradeCapacity& e) { OnUpgradeCapacity(e); });
  speed_ = ManagerUpgradeSpeed::OnExecute.Subscribe([this](ManagerUpgradeSpeed& e) { OnUpgradeSpeed(e); });
  // Recorded even when empty, so that Start notices a holder that was set after this call.
  subscribedHolder_ = boxHolder;
  if (BoxHolder* own = boxHolder.Get()) {
    push_ = own->OnPushBox.Subscribe([this] { PlayPushSfx(); });
    endPop_ = own->OnEndPop.Subscribe([this] { MakeHoldeNone(); });
    subscribedLabel_ = _maxLabel;
    if (PlayerMaxLabel* label = _maxLabel.Get()) {
      // The label is captured as a Ref because it can be destroyed while the holder's event still
      // has this subscriber.
      engine::Ref<PlayerMaxLabel> l(label);
      full_ = own->OnReachMaximumCapacity.Subscribe([l] {
        if (PlayerMaxLabel* p = l.Get()) p->Show();
      });
    }
  }
  subscribedController_ = _playerMovementController;
  if (PlayerMovementController* c = _playerMovementController.Get()) {
    move_ = c->OnMove.Subscribe([this] { PaperMove(); });
    stop_ = c->OnStop.Subscribe([this] { PaperStop(); });
  }
}

void Player::Unsubscribe() {
  // A holder or controller destroyed meanwhile took its events along; their handles then end nothing.
  for (engine::Subscription* s : {&capacity_, &speed_, &push_, &endPop_, &full_, &move_, &stop_}) s->Reset();
  subscribedHolder_.Reset();
  subscribedController_.Reset();
  subscribedLabel_.Reset();
}

void Player::Start() {
  if (subscribedHolder_.Get() != boxHolder.Get() || subscribedLabel_.Get() != _maxLabel.Get() ||
      subscribedController_.Get() != _playerMovementController.Get()) {
    // Subscribe assigns only the handles whose source is set, so without this step a handle to a
    // replaced holder or controller could stay active.
    Unsubscribe();
    Subscribe();
  }
  SetData();
  if (Progress* ring = progress.Get()) ring->Hide();
}

void Player::Update() {
  AnimationController* anim = _animationController.Get();
  if (!anim) return;
  // Movement and load together choose the animation: standing with a box gives Collect, moving
  // with an empty stack gives Walk. A missing stack counts as empty.
  const bool still = Stopped();
  const BoxHolder* own = boxHolder.Get();
  const bool carries = own && own->HasBox();
  using Type = AnimationController::AnimationType;
  anim->SetAnimation(still ? (carries ? Type::Collect : Type::Idle) : (carries ? Type::WalkWithBag : Type::Walk));
}

// ---- TrashZone ----

void TrashZone::OnTriggerEnter(engine::Collider& other) {
  if (Player* player = other.gameObject().GetComponent<Player>()) player->ExitShopZone();
}

// Hiding the ring here does the same as Player::EnterShopZone; if the ring has already filled, the
// boxes are gone and only the display changes.
void TrashZone::OnTriggerExit(engine::Collider& other) {
  if (Player* player = other.gameObject().GetComponent<Player>())
    if (Progress* ring = player->progress.Get()) ring->Hide();
}

}  // namespace Tovaro::Mechanics
