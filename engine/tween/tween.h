#pragma once
// Tweens: timed changes of a value toward an end value, stepped by the World once per frame (after routines,
// before LateUpdate).
//
//   Tweens::MoveY(barrier.transform(), 4.0f, 1.5f).OnComplete([&] { barrier.SetActive(false); });
//   Tweens::Fill(ring.fillAmount, ring, 0.5f, 0.5f);
//   Tweens::Kill(box);  // every tween of the box stops where it is
//
// What callers rely on:
// - Time is the world clock. A tween made at clock time T with delay d starts in the first frame whose clock is at
//   or past T + d: only then does it read its start value (so a queued tween starts from where the object is by
//   then). It reaches its end value, and calls OnComplete once, in the first frame whose clock is at or past
//   T + d + duration x loops. A tween made inside the tween phase (from an OnComplete) is first stepped next frame.
// - Default easing: out-quad (punch and shake: linear; their oscillation has its own shape).
// - Kill(false) leaves the value where it is and calls nothing; Kill(true) jumps to the end value and calls
//   OnComplete. For an infinite loop, "the end" is the end of the pass that is running.
// - Every tween belongs to a target Object (a scene object for transform tweens; the owner passed in for plain
//   values). When the target is destroyed the tween ends quietly: the value is not touched again and nothing is
//   called. The referenced value must live inside its owner (a member of the component or object).
// - Tweens::Kill(target) ends every tween of that target; IsTweening(target) tells whether one is still running.
// Handles are weak: they read as inactive once their tween has ended, and every call on such a handle does nothing.
#include "engine/core/time.h"
#include "engine/tween/ease.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Object;
class Transform;
struct Tween;

enum class LoopType {
  Restart,  // every pass runs from the start value to the end value
  Yoyo,     // odd passes run back from the end value to the start value
};

class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<Tween> t) : t_(std::move(t)) {}

  // The setters take effect when given before the tween starts (right after making it, as a rule).
  // Seconds of waiting before the start, >= 0, counted from when the tween was made.
  TweenHandle& SetDelay(float seconds);
  TweenHandle& SetEase(Ease ease);
  // loops: number of passes, >= 1, or -1 for endless (OnComplete then runs only through Kill(true)).
  TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
  // Called once when the tween reaches its end (or is killed with complete); never for a destroyed target.
  TweenHandle& OnComplete(std::function<void()> fn);
  // The end value is an offset from the start value (a rotation composed after it) instead of an absolute value.
  TweenHandle& SetRelative(bool relative = true);

  void Kill(bool complete = false);
  void Complete() { Kill(true); }
  // The tween is waiting or running (not ended, killed or dropped with its target).
  bool IsActive() const;
  explicit operator bool() const { return IsActive(); }

 private:
  std::shared_ptr<Tween> Lock() const;
  std::weak_ptr<Tween> t_;
};

class Tweens {
 public:
  explicit Tweens(const Clock& clock);
  ~Tweens();
  Tweens(const Tweens&) = delete;
  Tweens& operator=(const Tweens&) = delete;

  // The frame's tween phase: advances every live tween to the clock's time (dt is the clock's own step).
  void Step(float dt);

  // ---- Making tweens (on the current world's tweens). Durations are seconds, >= 0 (0 ends in the first step).
  // Positions: world, local, or one axis (the other axes are left to whoever else moves the object).
  static TweenHandle Move(Transform& t, const glm::vec3& to, float duration);
  static TweenHandle MoveLocal(Transform& t, const glm::vec3& to, float duration);
  static TweenHandle MoveX(Transform& t, float to, float duration) { return MoveAxis(t, 0, to, duration, false); }
  static TweenHandle MoveY(Transform& t, float to, float duration) { return MoveAxis(t, 1, to, duration, false); }
  static TweenHandle MoveZ(Transform& t, float to, float duration) { return MoveAxis(t, 2, to, duration, false); }
  static TweenHandle LocalMoveX(Transform& t, float to, float duration) { return MoveAxis(t, 0, to, duration, true); }
  static TweenHandle LocalMoveY(Transform& t, float to, float duration) { return MoveAxis(t, 1, to, duration, true); }
  static TweenHandle LocalMoveZ(Transform& t, float to, float duration) { return MoveAxis(t, 2, to, duration, true); }
  // A world-space jump to `to`: `numJumps` (>= 1) hops, each peaking `jumpPower` units above the straight line.
  static TweenHandle Jump(Transform& t, const glm::vec3& to, float jumpPower, int numJumps, float duration);
  // Local scale.
  static TweenHandle Scale(Transform& t, const glm::vec3& to, float duration);
  static TweenHandle Scale(Transform& t, float to, float duration) { return Scale(t, glm::vec3(to), duration); }
  // Rotation to Euler angles in degrees. shortest: the short way round (a quaternion path, whatever the numbers);
  // otherwise the Euler numbers themselves are interpolated, so (0, 720, 0) spins twice.
  static TweenHandle Rotate(Transform& t, const glm::vec3& eulerDegrees, float duration, bool shortest = true);
  static TweenHandle RotateLocal(Transform& t, const glm::vec3& eulerDegrees, float duration, bool shortest = true);
  static TweenHandle Rotate(Transform& t, const glm::quat& to, float duration);
  static TweenHandle RotateLocal(Transform& t, const glm::quat& to, float duration);
  // Punches: a decaying vibration of the local value toward +punch and back, returning exactly to the start.
  // vibrato: vibrations per second (>= 1 overall vibration is always made); elasticity 0..1: how far each swing
  // back goes past the start (0: never past it, 1: as far as the swing out).
  static TweenHandle PunchPosition(Transform& t, const glm::vec3& punch, float duration, int vibrato = 10,
                                   float elasticity = 1.0f);
  static TweenHandle PunchScale(Transform& t, const glm::vec3& punch, float duration, int vibrato = 10,
                                float elasticity = 1.0f);
  // punch in Euler degrees, on the local rotation.
  static TweenHandle PunchRotation(Transform& t, const glm::vec3& punch, float duration, int vibrato = 10,
                                   float elasticity = 1.0f);
  // A random shake of the local rotation (strength in degrees per axis), returning exactly to the start. vibrato:
  // shakes per second; randomness 0..180 degrees: how far each shake's direction strays from straight back;
  // fadeOut: the shakes shrink to nothing over the duration. Directions come from engine::Random (seeded runs repeat).
  static TweenHandle ShakeRotation(Transform& t, float duration, const glm::vec3& strength, int vibrato = 10,
                                   float randomness = 90.0f, bool fadeOut = true);
  // Plain values owned by `owner` (a UI element, a material holder...).
  static TweenHandle FadeAlpha(glm::vec4& colour, Object& owner, float to, float duration);
  static TweenHandle Fill(float& amount, Object& owner, float to, float duration);
  static TweenHandle Float(float& value, Object& owner, float to, float duration);
  static TweenHandle AnchoredPosition(glm::vec2& position, Object& owner, const glm::vec2& to, float duration);
  // A value behind a getter and a setter (for owners that must hear of changes).
  static TweenHandle To(Object& owner, std::function<float()> get, std::function<void(float)> set, float to,
                        float duration);
  // A call after `seconds`: a tween with no value. With an owner it is dropped if the owner is destroyed first.
  static TweenHandle Delay(float seconds, std::function<void()> fn);
  static TweenHandle Delay(Object& owner, float seconds, std::function<void()> fn);

  // ---- By target (the scene object of a transform, or the owner of a value). Return how many were ended.
  static int Kill(const Object& target, bool complete = false);
  static int Kill(const Transform& target, bool complete = false);
  static bool IsTweening(const Object& target);
  static bool IsTweening(const Transform& target);

  // The same on this instance.
  int KillTarget(const Object* target, bool complete);
  bool HasTarget(const Object* target) const;
  // Tweens waiting or running.
  size_t activeCount() const;

  TweenHandle Add(std::shared_ptr<Tween> tween);

 private:
  static TweenHandle MoveAxis(Transform& t, int axis, float to, float duration, bool local);
  static Tweens& Current();

  const Clock& clock_;
  // In start order; ended ones are erased by Step. The target sits beside each tween so that a kill by target scans
  // a flat array instead of visiting every tween.
  struct Entry {
    const Object* target;
    std::shared_ptr<Tween> tween;
  };
  std::vector<Entry> list_;
};

}  // namespace engine
