/*
 * Starts the tweens for punches, shakes and door swings, and advances a constant spin in Update.
 * The punch and shake components hold one tween handle each and kill its tween before starting
 * another, so their own rounds never overlap. Loops restart from the completion callback, except
 * the rotation punch, which the tween system repeats. Door keeps a list of the colliders inside
 * and swings only when its open state changes.
 */
#include "game/presentation/feedback_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/collider.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "game/presentation/audio_manager.h"

namespace Tovaro::Utility {

void DoPunchJuciy::ShowAnim(bool isLoop) {
  _isLoop = isLoop;
  if (type == PunchType::Position) PunchPosition();
  else if (type == PunchType::Rotation) PunchRotation();
}

void DoPunchJuciy::PunchPosition() {
  tween_.Kill();
  tween_ = engine::Tweens::PunchPosition(transform(), punch, duration, vibrato, 1.0f);
  if (_isLoop) {
    engine::Ref<DoPunchJuciy> self(this);
    tween_.OnComplete([self] {
      // Tested at the end of each round, so a cleared flag, a destroyed component or an inactive
      // object ends the chain there.
      if (DoPunchJuciy* p = self.Get(); p && p->_isLoop && p->gameObject().activeInHierarchy()) p->PunchPosition();
    });
  }
}

void DoPunchJuciy::PunchRotation() {
  tween_.Kill();
  if (_isLoop)
    tween_ = engine::Tweens::PunchRotation(transform(), punch, duration, vibrato, 1.0f)
                 .SetLoops(-1, engine::LoopType::Yoyo);
  else
    tween_ = engine::Tweens::ShakeRotation(transform(), duration, punch, vibrato, 90.0f, true);
}

// Completed rather than dropped: a punch or shake ends where it began, so an object switched off mid-way comes
// back undisturbed; the loop is let go first so that completing does not start the next round.
void DoPunchJuciy::OnDisable() {
  _isLoop = false;
  tween_.Kill(true);
}

void DoShakeJuciy::ShowAnim(bool isLoop) {
  _isLoop = isLoop;
  if (type == ShakeType::Rotation) ShakeRotation();
}

void DoShakeJuciy::ShakeRotation() {
  tween_.Kill();
  tween_ = engine::Tweens::ShakeRotation(transform(), duration, strenght, vibrato, 90.0f, true);
  if (_isLoop) {
    engine::Ref<DoShakeJuciy> self(this);
    tween_.OnComplete([self] {
      if (DoShakeJuciy* s = self.Get(); s && s->_isLoop && s->gameObject().activeInHierarchy()) s->ShakeRotation();
    });
  }
}

void DoShakeJuciy::OnDisable() {
  // Must come before the completing kill, whose callback would otherwise find the flag set.
  _isLoop = false;
  tween_.Kill(true);
}

void Rotation_Juci::Update() {
  // fmod keeps the sign of the dividend: from -350 at speed 90 and a 0.2 second frame, -368
  // becomes -8, the same orientation.
  t = std::fmod(t - speed * world().clock().deltaTime, 360.0f);
  glm::vec3 euler(0.0f);
  // The enumerator's value is the axis index: Ypos, 1, writes euler.y.
  euler[int(direction)] = t;
  transform().SetEulerAngles(euler);
}

void ArrowAnimation::ShowAnim() { gameObject().SetActive(true); }
void ArrowAnimation::EndAnim() { gameObject().SetActive(false); }

void Door::OnTriggerEnter(engine::Collider& other) {
  // References to colliders that no longer exist are dropped first, so that they do not count as
  // visitors.
  std::erase_if(inside_, [](const engine::Ref<engine::Collider>& r) { return !r; });
  // A collider is listed once even if its entry is reported twice, so a single exit removes it.
  if (std::find(inside_.begin(), inside_.end(), &other) == inside_.end()) inside_.emplace_back(&other);
  if (!open_) Swing(true);
}

void Door::OnTriggerExit(engine::Collider& other) {
  std::erase_if(inside_, [&other](const engine::Ref<engine::Collider>& r) { return !r || r.Get() == &other; });
  if (open_ && inside_.empty()) Swing(false);
}

void Door::Swing(bool open) {
  // Set even when there is no leaf, so the open state and the sound work without one.
  open_ = open;
  if (engine::SceneObject* leaf = obj.Get()) {
    // Ends a swing still under way, so that two tweens do not pull the leaf toward different
    // angles.
    engine::Tweens::Kill(leaf->transform());
    engine::Tweens::RotateLocal(leaf->transform(), open ? endOpenValue : endCloseValue, duration, true);
  }
  if (AudioManager* audio = AudioManager::Instance())
    audio->PlaySoundEffect(open ? AudioType::OpenDoor : AudioType::CloseDoor);
}

}  // namespace Tovaro::Utility
